import { afterEach, describe, expect, it } from 'vitest';
import { fakeJwt } from '../testing/linkFakes';
import { installNative, removeNative } from '../testing/nativeStub';
import { fromUtf8, utf8 } from './bytes';
import {
  credentialKey,
  encryptedCredential,
  pageDecrypt,
  stripPadding,
  webCryptoDecrypt,
} from './turnCredentials';

const subtle = globalThis.crypto.subtle;
const hex = (b: Uint8Array) => [...b].map((x) => x.toString(16).padStart(2, '0')).join('');
const iv = Uint8Array.from({ length: 16 }, (_, i) => i * 7);
const jti = 'Zq3XbN0pL7sT1vWc9yE4uA6mK2hR8dGf-and-more';
const key = utf8(jti.slice(0, 32));

// What the cloud sends: IV and ciphertext in hex. Unpadded plaintexts (a whole number of
// blocks) are sealed by dropping the padding block the platform always adds.
async function seal(plain: Uint8Array, padded = true): Promise<string> {
  const k = await subtle.importKey('raw', new Uint8Array(key), 'AES-CBC', false, ['encrypt']);
  const out = new Uint8Array(
    await subtle.encrypt({ name: 'AES-CBC', iv }, k, new Uint8Array(plain)),
  );
  return `${hex(iv)}:${hex(padded ? out : out.slice(0, out.length - 16))}`;
}

afterEach(() => removeNative());

describe('credential key', () => {
  it.each([
    ['a long jti', fakeJwt({ jti }), jti.slice(0, 32)],
    ['a jti of exactly 32 bytes', fakeJwt({ jti: 'x'.repeat(32) }), 'x'.repeat(32)],
    ['a jti of 20 characters', fakeJwt({ jti: 'y'.repeat(20) }), null],
    ['no jti', fakeJwt({ sub: 'ann' }), null],
    ['a token that is no JWT', 'opaque', null],
  ])('from %s', (_, token, expected) => {
    const k = credentialKey(token);
    expect(k === null ? null : fromUtf8(k)).toBe(expected);
  });

  it('counts bytes, not characters', () => {
    expect(credentialKey(fakeJwt({ jti: 'é'.repeat(16) }))?.length).toBe(32);
    expect(credentialKey(fakeJwt({ jti: 'é'.repeat(15) }))).toBe(null);
  });
});

describe('encrypted form', () => {
  it.each([
    ['0'.repeat(32) + ':' + 'a'.repeat(32), true],
    ['0'.repeat(32) + ':' + 'AbCdEf'.repeat(16), true],
    ['0'.repeat(32) + ':' + 'a'.repeat(48), false],
    ['0'.repeat(30) + ':' + 'a'.repeat(32), false],
    ['0'.repeat(32) + ':' + 'g'.repeat(32), false],
    ['plain-password', false],
  ])('%s → %s', (text, sealed) => {
    expect(encryptedCredential.test(text)).toBe(sealed);
  });
});

describe('padding', () => {
  it.each([
    [
      [65, 66, 3, 3, 3],
      [65, 66],
    ],
    [
      [65, 66, 1, 2, 3],
      [65, 66, 1, 2, 3],
    ],
    [
      [65, 0],
      [65, 0],
    ],
    [Array(16).fill(16), Array(16).fill(16)],
    [
      [...Array(15).fill(65), 17],
      [...Array(15).fill(65), 17],
    ],
  ])('%j → %j', (input, output) => {
    expect([...stripPadding(Uint8Array.from(input))]).toEqual(output);
  });
});

describe('decryption without the native binding', () => {
  const decrypt = webCryptoDecrypt(subtle);

  it('opens a padded credential', async () => {
    expect(await decrypt(await seal(utf8('p@ss wörd')), key)).toBe('p@ss wörd');
  });

  it('opens credentials the sender did not pad, removing only well-formed padding', async () => {
    expect(await decrypt(await seal(utf8('0123456789abcdef'), false), key)).toBe(
      '0123456789abcdef',
    );
    const tail = Uint8Array.from([...utf8('abcdefghijklm'), 3, 3, 3]);
    expect(await decrypt(await seal(tail, false), key)).toBe('abcdefghijklm');
  });

  it('refuses text that is not in the encrypted form', async () => {
    await expect(decrypt('nothex:00', key)).rejects.toThrow('invalid data format');
  });
});

describe('decryption through the native binding', () => {
  it('hands the key over as text and returns what the binding opened', async () => {
    const calls: string[][] = [];
    installNative({
      AesCbcDecrypt: async (data: string, k: string) => {
        calls.push([data, k]);
        return 'opened';
      },
    });
    const sealed = await seal(utf8('x'));
    expect(await pageDecrypt(sealed, key)).toBe('opened');
    expect(calls).toEqual([[sealed, jti.slice(0, 32)]]);
  });

  it('falls back to the platform when the binding is missing', async () => {
    installNative({});
    expect(await pageDecrypt(await seal(utf8('user-1')), key)).toBe('user-1');
  });
});
