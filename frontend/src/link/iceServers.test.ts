import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeJwt, loggedSince, logMark } from '../testing/linkFakes';
import {
  ICE_CACHE_MS,
  IceServerList,
  iceServersFromEntries,
  type IceServerListDeps,
} from './iceServers';
import type { CredentialDecrypt } from './turnCredentials';

const stun0 = 'stun:stun.default.test:19302';
const longJti = fakeJwt({ sub: 'ann', jti: 'j'.repeat(36) });
const sealed = (word: string) => `${'0'.repeat(32)}:${word.padEnd(32, '0')}`;
// Stands in for AES: the "ciphertext" spells the plaintext; a key must be handed over.
const fakeDecrypt: CredentialDecrypt = async (text, key) => {
  if (key.length !== 32) throw new Error('bad key');
  return text.split(':')[1]!.replace(/0+$/, '');
};

let mark = 0;
const logged = (key: string) => loggedSince(mark, key);
beforeEach(() => {
  mark = logMark();
});

describe('building the list', () => {
  it('puts the default STUN server first, then STUN, then TURN over UDP and TCP', async () => {
    const { servers, counts } = await iceServersFromEntries(
      [
        { url: 'turn.test', port: 3478, server_type: 2, username: 'u', password: 'p' },
        { url: 'stun.test', port: 3478, server_type: 1 },
        { url: 'stun2.test', serverType: '1' },
        {
          url: 'turn2.test',
          port: '5349',
          serverType: 2,
          username: sealed('ab'),
          password: sealed('cd'),
        },
        { url: 'other.test', server_type: 3 },
        { port: 3478, server_type: 1 },
        null,
      ],
      longJti,
      fakeDecrypt,
      stun0,
    );
    expect(servers).toEqual([
      { urls: stun0 },
      { urls: 'stun:stun.test:3478' },
      { urls: 'stun:stun2.test' },
      {
        urls: ['turn:turn.test:3478', 'turn:turn.test:3478?transport=tcp'],
        username: 'u',
        credential: 'p',
      },
      {
        urls: ['turn:turn2.test:5349', 'turn:turn2.test:5349?transport=tcp'],
        username: 'ab',
        credential: 'cd',
      },
    ]);
    expect(counts).toEqual({ stun: 3, turn: 2, decrypted: 1, plain: 1, failed: 0 });
  });

  it('uses credentials as they are unless both are in the encrypted form', async () => {
    const { servers } = await iceServersFromEntries(
      [{ url: 't', server_type: 2, username: sealed('ab'), password: 'plain' }],
      longJti,
      fakeDecrypt,
      stun0,
    );
    expect(servers[1]).toMatchObject({ username: sealed('ab'), credential: 'plain' });
  });

  it.each([
    [
      'the token jti is too short',
      fakeJwt({ jti: 'j'.repeat(20) }),
      fakeDecrypt,
      'TURN credential decrypt skipped — token jti too short/missing',
    ],
    [
      'the token has no jti',
      fakeJwt({ sub: 'ann' }),
      fakeDecrypt,
      'TURN credential decrypt skipped — token jti too short/missing',
    ],
    [
      'decryption fails',
      longJti,
      (async () => {
        throw new Error('failed to decode iv: odd length');
      }) as CredentialDecrypt,
      'TURN credential decrypt failed',
    ],
  ])('skips a sealed TURN server when %s, keeping the rest', async (_, token, decrypt, log) => {
    const { servers, counts } = await iceServersFromEntries(
      [
        { url: 'stun.test', server_type: 1 },
        {
          url: 'turn.test',
          port: 3478,
          server_type: 2,
          username: sealed('ab'),
          password: sealed('cd'),
        },
      ],
      token,
      decrypt,
      stun0,
    );
    expect(servers).toEqual([{ urls: stun0 }, { urls: 'stun:stun.test' }]);
    expect(counts).toEqual({ stun: 2, turn: 0, decrypted: 0, plain: 0, failed: 1 });
    expect(logged(log)).toHaveLength(1);
  });
});

function list(o: Partial<IceServerListDeps> & { answers?: (() => Promise<unknown>)[] } = {}) {
  const clock = { now: 1_000_000 };
  let turnOn = true;
  const fetches: number[] = [];
  const answers = o.answers ?? [];
  const deps: IceServerListDeps = {
    fetchEntries: () => {
      fetches.push(clock.now);
      const next = answers.shift();
      return next
        ? next()
        : Promise.resolve([
            { url: 'stun.test', server_type: 1 },
            { url: 'turn.test', port: 3478, server_type: 2, username: 'u', password: 'p' },
          ]);
    },
    accessToken: async () => longJti,
    decrypt: fakeDecrypt,
    defaultStun: stun0,
    turnEnabled: () => turnOn,
    now: () => clock.now,
    ...o,
  };
  return {
    ice: new IceServerList(deps),
    clock,
    fetches,
    setTurn: (on: boolean) => {
      turnOn = on;
    },
  };
}

const turnUrls = ['turn:turn.test:3478', 'turn:turn.test:3478?transport=tcp'];

describe('the page-wide list', () => {
  it('serves one load to concurrent callers and keeps it for ten minutes', async () => {
    const { ice, clock, fetches } = list();
    const [a, b] = await Promise.all([ice.get(), ice.get()]);
    expect(fetches).toHaveLength(1);
    expect(a).toEqual(b);
    expect(a.map((s) => s.urls)).toEqual([stun0, 'stun:stun.test', turnUrls]);
    expect(logged('ICE servers loaded')).toEqual([
      { stun: 2, turn: 1, decrypted: 0, plain: 1, failed: 0, turnEnabled: true },
    ]);
    clock.now += ICE_CACHE_MS - 1;
    await ice.get();
    expect(fetches).toHaveLength(1);
    clock.now += 1;
    await ice.get();
    expect(fetches).toHaveLength(2);
  });

  it('hands out no TURN server while TURN is off, without reloading when it is back on', async () => {
    const { ice, fetches, setTurn } = list();
    setTurn(false);
    expect((await ice.get()).map((s) => s.urls)).toEqual([stun0, 'stun:stun.test']);
    setTurn(true);
    expect((await ice.get()).map((s) => s.urls)).toEqual([stun0, 'stun:stun.test', turnUrls]);
    expect(fetches).toHaveLength(1);
  });

  it('falls back to STUN only, then to the last good list, and tries again next time', async () => {
    const refused = () => Promise.reject(new Error('Request failed with status code 500'));
    const { ice, clock, fetches } = list({
      answers: [refused, refused, async () => ({ detail: 'not a list' })],
    });
    expect(await ice.get()).toEqual([{ urls: stun0 }]);
    expect(logged('ICE servers fetch failed — STUN-only fallback')).toEqual([
      'Request failed with status code 500',
    ]);
    const stunOnly = await ice.get();
    expect(stunOnly).toEqual([{ urls: stun0 }]);
    expect(fetches).toHaveLength(2);

    expect((await ice.get()).map((s) => s.urls)).toEqual([stun0]);
    expect((await ice.get()).map((s) => s.urls)).toEqual([stun0, 'stun:stun.test', turnUrls]);
    clock.now += ICE_CACHE_MS;
    const loaded = await ice.get();
    expect(loaded.map((s) => s.urls)).toEqual([stun0, 'stun:stun.test', turnUrls]);
    expect(fetches).toHaveLength(5);
  });

  it('answers every waiting caller when a load fails, and leaves nothing in flight', async () => {
    let fail: (e: Error) => void = () => undefined;
    const { ice, fetches } = list({
      answers: [() => new Promise((_, reject) => (fail = reject))],
    });
    const waiting = [ice.get(), ice.get(), ice.get()];
    await vi.waitFor(() => expect(fetches).toHaveLength(1));
    fail(new Error('network down'));
    expect(await Promise.all(waiting)).toEqual([
      [{ urls: stun0 }],
      [{ urls: stun0 }],
      [{ urls: stun0 }],
    ]);
    await ice.get();
    expect(fetches).toHaveLength(2);
  });

  it('serves the previous list when a reload after expiry fails', async () => {
    const answers: (() => Promise<unknown>)[] = [];
    const { ice, clock } = list({ answers });
    const first = await ice.get();
    clock.now += ICE_CACHE_MS;
    answers.push(() => Promise.reject(new Error('offline')));
    expect(await ice.get()).toEqual(first);
  });
});
