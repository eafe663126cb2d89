import { describe, expect, it } from 'vitest';
import { fromUtf8, utf8 } from './bytes';
import { imageDataUrl } from './imageBody';
import { buildMultipart, newBoundary } from './multipart';
import { composeEnv, builtinEnv } from './env';

describe('image bodies', () => {
  it.each([
    ['base64 letters are taken as text', utf8('abc'), 'data:image/jpeg;base64,abc'],
    [
      'base64 text with line breaks is trimmed',
      utf8(' /9j/4A==\r\n'),
      'data:image/jpeg;base64,/9j/4A==',
    ],
    ['binary is encoded', Uint8Array.of(0xff, 0xd8, 0xff), 'data:image/jpeg;base64,/9j/'],
    ['empty gives no image', new Uint8Array(0), null],
  ])('%s', (_n, body, expected) => {
    expect(imageDataUrl(body)).toBe(expected);
  });

  it('encodes large binary bodies across chunk boundaries', () => {
    const body = Uint8Array.from({ length: 100_000 }, (_, i) => (i * 31 + 7) & 255);
    body[0] = 0;
    const url = imageDataUrl(body)!;
    const back = Uint8Array.from(atob(url.slice('data:image/jpeg;base64,'.length)), (ch) =>
      ch.charCodeAt(0),
    );
    expect(back).toEqual(body);
  });
});

describe('multipart', () => {
  it('builds one file part with CRLF framing', () => {
    const m = buildMultipart('file', 'chime.wav', Uint8Array.of(1, 2, 3), '----DesktopFormabc');
    expect(m.contentType).toBe('multipart/form-data; boundary=----DesktopFormabc');
    const text = fromUtf8(m.body);
    expect(text).toBe(
      '------DesktopFormabc\r\n' +
        'Content-Disposition: form-data; name="file"; filename="chime.wav"\r\n' +
        'Content-Type: application/octet-stream\r\n\r\n' +
        '\x01\x02\x03\r\n------DesktopFormabc--\r\n',
    );
  });

  it('a file name cannot break out of its header', () => {
    const text = fromUtf8(buildMultipart('f', 'a"b\r\nX-Evil: 1.wav', new Uint8Array(0), 'B').body);
    expect(text.split('\r\n')[1]).toBe(
      'Content-Disposition: form-data; name="f"; filename="a\\"bX-Evil: 1.wav"',
    );
  });

  it('boundaries carry ten hex digits', () => {
    expect(newBoundary()).toMatch(/^----DesktopForm[0-9a-f]{10}$/);
  });
});

describe('environment configuration', () => {
  it('lays GetEnv over defaults and local overrides over both', () => {
    const defaults = {
      ...builtinEnv(),
      URL: 'https://default/',
      KEYCLOAK_REALM: 'def',
      WEBRTC_SOURCE_TYPE: 1,
    };
    const overrides: Record<string, string> = {
      'envOverride:URL': 'https://override/',
      'envOverride:KEYCLOAK_CLIENT_ID': '',
      'envOverride:WEBRTC_SOURCE_TYPE': 'abc',
    };
    const c = composeEnv(
      defaults,
      {
        URL: 'https://env/',
        KEYCLOAK_REALM: 'envrealm',
        KEYCLOAK_CLIENT_ID: 'env-client',
        URL_WSS: '',
      },
      (k) => overrides[k] ?? null,
    );
    expect(c.URL).toBe('https://override/');
    expect(c.KEYCLOAK_REALM).toBe('envrealm');
    expect(c.KEYCLOAK_CLIENT_ID).toBe('env-client');
    expect(c.URL_WSS).toBe(defaults.URL_WSS);
    expect(c.WEBRTC_SOURCE_TYPE).toBe(1);
    overrides['envOverride:WEBRTC_SOURCE_TYPE'] = '-1';
    expect(composeEnv(defaults, null, (k) => overrides[k] ?? null).WEBRTC_SOURCE_TYPE).toBe(-1);
  });
});
