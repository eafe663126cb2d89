import { describe, expect, it, vi } from 'vitest';
import {
  DataChannelReassembler,
  decodeFromDevice,
  decodeToDevice,
  encodeFromDevice,
  encodeToDevice,
  newMessageId,
  summarize,
  type FromDeviceMsg,
} from './protocol';

const bytesOf = (n: number, seed = 7) => Uint8Array.from({ length: n }, (_, i) => (i * seed) & 255);

function response(
  id: string,
  body: Uint8Array,
  part?: number,
  parts?: number,
  status = 200,
): FromDeviceMsg {
  return {
    type: 'http_response',
    message_id: id,
    api_response: { status, body, headers: { 'content-type': 'application/json' }, part, parts },
  };
}

describe('schema', () => {
  it('round-trips a request and leaves absent fields absent', () => {
    const bytes = encodeToDevice({
      type: 'http_request',
      message_id: 'abc',
      api_request: {
        method: 'GET',
        url: 'http://localhost/api/x/',
        headers: { A: 'b' },
        accept_parts: true,
      },
    });
    const back = decodeToDevice(bytes);
    expect(back).toEqual({
      type: 'http_request',
      message_id: 'abc',
      api_request: {
        method: 'GET',
        url: 'http://localhost/api/x/',
        headers: { A: 'b' },
        accept_parts: true,
      },
    });
    expect('body' in back.api_request!).toBe(false);
  });

  it('decodes 64-bit numbers as numbers and bytes as Uint8Array', () => {
    const msg = decodeFromDevice(
      encodeFromDevice(response('m', Uint8Array.of(1, 2, 3), 2, 5, 201)),
    );
    expect(msg.api_response?.status).toBe(201);
    expect(msg.api_response?.parts).toBe(5);
    expect(msg.api_response?.body).toBeInstanceOf(Uint8Array);
    expect(Array.from(msg.api_response!.body!)).toEqual([1, 2, 3]);
  });

  it('makes version-4 shaped ids', () => {
    for (let i = 0; i < 20; i++) {
      expect(newMessageId()).toMatch(
        /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
      );
    }
  });

  it('summaries carry sizes instead of payloads', () => {
    const s = summarize({
      type: 'mqtt_message',
      message_id: 'x',
      mqtt_message: { topic: 't', message: bytesOf(42) },
    });
    expect(s.mqtt_message).toEqual({ topic: 't', message_bytes: 42 });
    expect(JSON.stringify(summarize(response('y', bytesOf(9))))).toContain('"body_bytes":9');
  });
});

describe('piece reassembly', () => {
  it('decodes a 200 KiB message delivered as 64+64+64+8 KiB pieces once, at the fourth', () => {
    const log = vi.fn();
    const r = new DataChannelReassembler({ log });
    const whole = encodeFromDevice(response('big', bytesOf(200 * 1024 - 64)));
    const cuts = [65536, 65536, 65536];
    const pieces: Uint8Array[] = [];
    let at = 0;
    for (const c of cuts) {
      pieces.push(whole.slice(at, at + c));
      at += c;
    }
    pieces.push(whole.slice(at));
    expect(pieces[3].length).toBeLessThan(65536);
    const results = pieces.map((p) => r.decode(p));
    expect(results.slice(0, 3)).toEqual([null, null, null]);
    expect(results[3]?.api_response?.body?.length).toBe(200 * 1024 - 64);
    expect(log).toHaveBeenCalledTimes(1);
    expect(r.fragmenting).toBe(true);
    // a later whole message decodes directly
    expect(r.decode(encodeFromDevice(response('small', bytesOf(10))))?.message_id).toBe('small');
  });

  it('drops an undecodable run past 16 MiB', () => {
    const log = vi.fn();
    const r = new DataChannelReassembler({
      log,
      decodeBytes: () => {
        throw new Error('bad');
      },
    });
    const piece = new Uint8Array(4 * 1024 * 1024);
    for (let i = 0; i < 4; i++) expect(r.decode(piece)).toBeNull();
    expect(log).not.toHaveBeenCalled();
    expect(r.decode(new Uint8Array(1))).toBeNull();
    expect(log).toHaveBeenCalledWith({
      'DataChannel: dropping undecodable buffer': { bytes: 16 * 1024 * 1024 + 1 },
    });
  });
});

describe('parts reassembly', () => {
  it('joins parts 2, 0, 1 in part order, once, with the first arrival supplying status', () => {
    const r = new DataChannelReassembler({ log: () => undefined });
    const b = [Uint8Array.of(0, 0), Uint8Array.of(1), Uint8Array.of(2, 2, 2)];
    expect(r.decode(encodeFromDevice(response('p', b[2], 2, 3, 206)))).toBeNull();
    expect(r.decode(encodeFromDevice(response('p', b[0], 0, 3, 200)))).toBeNull();
    const done = r.decode(encodeFromDevice(response('p', b[1], 1, 3, 200)));
    expect(done?.api_response?.status).toBe(206);
    expect(Array.from(done!.api_response!.body!)).toEqual([0, 0, 1, 2, 2, 2]);
    expect(done!.api_response).not.toHaveProperty('part');
    expect(done!.api_response).not.toHaveProperty('parts');
    expect(r.partsInProgress).toBe(0);
  });

  it('a duplicated part does not complete early; out-of-range parts are ignored', () => {
    const r = new DataChannelReassembler({ log: () => undefined });
    expect(r.decode(encodeFromDevice(response('d', Uint8Array.of(1), 0, 2)))).toBeNull();
    expect(r.decode(encodeFromDevice(response('d', Uint8Array.of(9), 0, 2)))).toBeNull();
    expect(r.decode(encodeFromDevice(response('d', Uint8Array.of(9), 5, 2)))).toBeNull();
    const done = r.decode(encodeFromDevice(response('d', Uint8Array.of(2), 1, 2)));
    expect(Array.from(done!.api_response!.body!)).toEqual([1, 2]);
  });

  it('returns a single-part response at once without part fields', () => {
    const r = new DataChannelReassembler({ log: () => undefined });
    const done = r.decode(encodeFromDevice(response('s', Uint8Array.of(5), 0, 1)));
    expect(Array.from(done!.api_response!.body!)).toEqual([5]);
    expect(done!.api_response).not.toHaveProperty('parts');
  });

  it('purges entries older than 120 s only when another multi-part response starts', () => {
    let now = 0;
    const r = new DataChannelReassembler({ now: () => now, log: () => undefined });
    r.decode(encodeFromDevice(response('old', Uint8Array.of(1), 0, 2)));
    now = 120_001;
    r.decode(encodeFromDevice(response('whole', Uint8Array.of(1))));
    expect(r.partsInProgress).toBe(1);
    r.decode(encodeFromDevice(response('new', Uint8Array.of(1), 0, 2)));
    expect(r.partsInProgress).toBe(1);
    // the purged response's late part starts a fresh entry instead of completing
    expect(r.decode(encodeFromDevice(response('old', Uint8Array.of(2), 1, 2)))).toBeNull();
  });

  it('passes messages without parts or id through unchanged', () => {
    const r = new DataChannelReassembler({ log: () => undefined });
    const err = r.decode(
      encodeFromDevice({ type: 'error', message_id: 'e', error: { code: 3, description: 'x' } }),
    );
    expect(err).toEqual({ type: 'error', message_id: 'e', error: { code: 3, description: 'x' } });
  });
});
