import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SecureStore, memoryBackend, type SecureBackend } from '../core/storage';
import { fakeSecrets, installNative, removeNative } from '../testing/nativeStub';
import { base64ToBytes, bytesToBase64, fromUtf8, utf8 } from './bytes';
import { matchApplianceBySerial } from './lanDiscovery';
import { LanSessionStore, migrateAllSavedSessions } from './lanSessions';
import { createLink } from './link';
import {
  KEEPALIVE_MS,
  LocalConnection,
  REFRESH_AFTER_MS,
  type LocalProbe,
  type LocalTransport,
} from './localConnection';

interface Call {
  method: string;
  url: string;
  auth: string | undefined;
  body: Record<string, unknown> | null;
}

type Reply = { status: number; body?: unknown } | Error;

const FACTORY =
  'This appliance still uses its factory password. Set a new one first — add it via Appliances → Add appliance, or open its web interface.';

function harness(
  routes: Record<string, (c: Call) => Reply>,
  opts: { probe?: LocalProbe | null; backend?: SecureBackend } = {},
) {
  const calls: Call[] = [];
  const transport: LocalTransport = async (method, url, headers, bodyB64) => {
    const body = bodyB64 ? (JSON.parse(fromUtf8(base64ToBytes(bodyB64))) as Call['body']) : null;
    const call = { method, url, auth: headers.Authorization, body };
    calls.push(call);
    const path = new URL(url).pathname;
    const route = routes[path];
    const r: Reply = route ? route(call) : { status: 404 };
    if (r instanceof Error) throw r;
    const text =
      r.body === undefined ? '' : typeof r.body === 'string' ? r.body : JSON.stringify(r.body);
    return {
      status: r.status,
      bodyB64: text ? bytesToBase64(utf8(text)) : '',
      headers: { 'content-type': 'application/json' },
    };
  };
  const backend = opts.backend ?? memoryBackend();
  const sessions = new LanSessionStore(new SecureStore(backend));
  let clock = 1_000_000;
  const conn = new LocalConnection({
    transport,
    probe: opts.probe === undefined ? null : opts.probe,
    sessions,
    now: () => clock,
  });
  return {
    conn,
    calls,
    backend,
    sessions,
    advanceClock: (ms: number) => {
      clock += ms;
    },
    paths: () => calls.map((c) => `${c.method} ${c.url}`),
  };
}

const tokenOk =
  (access = 'A1', refresh = 'R1') =>
  () => ({
    status: 200,
    body: { access, refresh, need_to_change_password: false },
  });

beforeEach(() => {
  localStorage.clear();
});

afterEach(() => {
  vi.useRealTimers();
  removeNative();
});

describe('appliance login', () => {
  it.each([
    [
      'the appliance detail',
      { status: 401, body: { detail: 'No active account' } },
      'No active account',
    ],
    ['the appliance error', { status: 400, body: { error: 'locked' } }, 'locked'],
    ['the status', { status: 502, body: 'gateway' }, 'HTTP 502'],
    ['no access token', { status: 200, body: { refresh: 'R' } }, 'No access token returned'],
    ['a body that is not JSON', { status: 200, body: 'welcome' }, 'No access token returned'],
    [
      'the factory password',
      { status: 200, body: { access: 'A', refresh: 'R', need_to_change_password: true } },
      FACTORY,
    ],
    ['the proxy error', new Error('connection refused'), 'connection refused'],
  ])('fails with %s', async (_name, reply, message) => {
    const h = harness({ '/api/token/': () => reply as Reply });
    expect(await h.conn.login('10.0.0.5', 'admin', 'pw', 'dev-1')).toBe(false);
    expect(h.conn).toMatchObject({ active: false, connecting: false, lastError: message });
    expect(h.sessions.info('dev-1')).toBeNull();
  });

  it('activates, saves the address in local storage and the tokens in the credential store', async () => {
    const h = harness({ '/api/token/': tokenOk() });
    expect(await h.conn.login('10.0.0.5', 'admin', 'pw', 'dev-1')).toBe(true);
    expect(h.calls[0]).toMatchObject({
      method: 'POST',
      url: 'http://10.0.0.5/api/token/',
      auth: undefined,
      body: { username: 'admin', password: 'pw' },
    });
    expect(h.conn).toMatchObject({
      active: true,
      deviceUuid: 'dev-1',
      ip: '10.0.0.5',
      accessToken: 'A1',
      refreshToken: 'R1',
      cloudSession: false,
      lastError: '',
    });
    expect(JSON.parse(localStorage.getItem('localConn:dev-1') ?? '')).toEqual({
      ip: '10.0.0.5',
      username: 'admin',
    });
    await h.sessions.read('dev-1');
    expect(JSON.parse((await h.backend.get('localConn:dev-1')) ?? '')).toEqual({
      access: 'A1',
      refresh: 'R1',
    });
    expect(JSON.stringify(localStorage)).not.toContain('pw');
    expect(JSON.stringify(localStorage)).not.toContain('A1');
  });
});

describe('cloud-minted tokens', () => {
  it('without a provider, or with no tokens back, says why', async () => {
    const h = harness({});
    expect(await h.conn.loginWithCloudToken('10.0.0.5', 'dev-1')).toBe(false);
    expect(h.conn.lastError).toBe('No cloud session to mint a local token from');
    h.conn.setDataChannelTokenProvider(async () => null);
    expect(await h.conn.loginWithCloudToken('10.0.0.5', 'dev-1')).toBe(false);
    expect(h.conn.lastError).toBe(
      'No cloud connection to this appliance — sign in with its username and password',
    );
  });

  it('takes the minted pair and the user name and saves it as a minted session', async () => {
    const h = harness({});
    const provider = vi.fn(async () => ({ access: 'M1', refresh: 'MR1', username: 'owner' }));
    h.conn.setDataChannelTokenProvider(provider);
    expect(await h.conn.loginWithCloudToken('10.0.0.5', 'dev-1')).toBe(true);
    expect(provider).toHaveBeenCalledWith('dev-1');
    expect(h.conn).toMatchObject({ active: true, cloudSession: true, username: 'owner' });
    expect(h.sessions.info('dev-1')).toEqual({
      ip: '10.0.0.5',
      username: 'owner',
      cloud: true,
      minted: 'to_jwt',
    });
  });
});

describe('keep-alive', () => {
  it('refreshes the access token once it is 11 minutes old, and stops on deactivate', async () => {
    vi.useFakeTimers();
    const h = harness({
      '/api/token/': tokenOk(),
      '/api/token/refresh/': (c) => ({
        status: 200,
        body: { access: `A-${String(c.body?.refresh)}`, refresh: 'R2' },
      }),
    });
    await h.conn.login('10.0.0.5', 'admin', 'pw', 'dev-1');
    const refreshes = () => h.calls.filter((c) => c.url.endsWith('/refresh/')).length;
    h.advanceClock(REFRESH_AFTER_MS - KEEPALIVE_MS);
    await vi.advanceTimersByTimeAsync(KEEPALIVE_MS);
    expect(refreshes()).toBe(0);
    h.advanceClock(KEEPALIVE_MS);
    await vi.advanceTimersByTimeAsync(KEEPALIVE_MS);
    expect(refreshes()).toBe(1);
    expect(h.conn.accessToken).toBe('A-R1');
    expect((await h.sessions.read('dev-1'))?.access).toBe('A-R1');
    h.conn.deactivate();
    h.advanceClock(REFRESH_AFTER_MS * 2);
    await vi.advanceTimersByTimeAsync(KEEPALIVE_MS * 3);
    expect(refreshes()).toBe(1);
  });
});

describe('restore', () => {
  async function saved(h: ReturnType<typeof harness>, cloud = false) {
    await h.sessions.save('dev-1', {
      ip: '10.0.0.5',
      username: 'admin',
      access: 'S1',
      refresh: 'SR1',
      ...(cloud ? { cloud: true as const, minted: 'to_jwt' as const } : {}),
    });
  }

  it('a saved session whose address does not answer the probe stays inactive and unreachable', async () => {
    const probe = vi.fn<LocalProbe>(async () => false);
    const h = harness({ '/api/verify/': () => ({ status: 200 }) }, { probe });
    await saved(h);
    expect(await h.conn.tryRestore('dev-1')).toBe(false);
    expect(probe).toHaveBeenCalledWith('http://10.0.0.5/api/verify/', 2500);
    expect(h.conn.active).toBe(false);
    expect(h.conn.savedSessionReachable('dev-1')).toBe(false);
    expect(h.calls).toHaveLength(0);
  });

  it('refreshes a rejected access token and activates at the given address', async () => {
    vi.useFakeTimers();
    const h = harness({
      '/api/verify/': (c) => ({ status: c.auth === 'Bearer N1' ? 200 : 401 }),
      '/api/token/refresh/': () => ({ status: 200, body: { access: 'N1' } }),
    });
    await saved(h);
    expect(await h.conn.tryRestore('dev-1', '10.0.0.9')).toBe(true);
    expect(h.paths()).toEqual([
      'GET http://10.0.0.9/api/verify/',
      'POST http://10.0.0.9/api/token/refresh/',
      'GET http://10.0.0.9/api/verify/',
    ]);
    expect(h.conn).toMatchObject({ active: true, ip: '10.0.0.9', refreshToken: 'SR1' });
    expect(h.sessions.info('dev-1')?.ip).toBe('10.0.0.9');
  });

  it('with the access time unset the first keep-alive tick refreshes', async () => {
    vi.useFakeTimers();
    const h = harness({
      '/api/verify/': () => ({ status: 200 }),
      '/api/token/refresh/': () => ({ status: 200, body: { access: 'N1' } }),
    });
    await saved(h);
    await h.conn.tryRestore('dev-1');
    await vi.advanceTimersByTimeAsync(KEEPALIVE_MS);
    expect(h.conn.accessToken).toBe('N1');
  });

  it('a dead minted pair is minted again over the cloud connection', async () => {
    const h = harness({
      '/api/verify/': () => ({ status: 401 }),
      '/api/token/refresh/': () => ({ status: 401 }),
    });
    await saved(h, true);
    h.conn.setDataChannelTokenProvider(async () => ({ access: 'M2', username: 'owner' }));
    expect(await h.conn.tryRestore('dev-1')).toBe(true);
    expect(h.conn).toMatchObject({ active: true, accessToken: 'M2', cloudSession: true });
  });

  it('a dead password pair without the password in memory stays inactive', async () => {
    const h = harness({
      '/api/verify/': () => ({ status: 403 }),
      '/api/token/refresh/': () => ({ status: 401 }),
      '/api/token/': tokenOk('L2'),
    });
    await saved(h);
    expect(await h.conn.tryRestore('dev-1')).toBe(false);
    expect(h.calls.some((c) => c.url.endsWith('/api/token/'))).toBe(false);
  });

  it('re-logs in with the password typed for this appliance and user, and for no other', async () => {
    const h = harness({
      '/api/token/': tokenOk('L1', 'LR1'),
      '/api/verify/': () => ({ status: 401 }),
      '/api/token/refresh/': () => ({ status: 401 }),
    });
    await h.conn.login('10.0.0.5', 'admin', 'secret', 'dev-1');
    expect(await h.conn.tryRestore('dev-1')).toBe(true);
    const logins = () => h.calls.filter((c) => c.url.endsWith('/api/token/'));
    expect(logins().map((c) => c.body)).toEqual([
      { username: 'admin', password: 'secret' },
      { username: 'admin', password: 'secret' },
    ]);
    // Another appliance restored: the password stays behind and is never sent there.
    await h.sessions.save('dev-2', {
      ip: '10.0.0.6',
      username: 'admin',
      access: 'X',
      refresh: 'XR',
    });
    expect(await h.conn.tryRestore('dev-2')).toBe(false);
    expect(logins()).toHaveLength(2);
    expect(h.conn.password).toBe('');
    expect(await h.conn.tryRestore('dev-1')).toBe(false);
    expect(logins()).toHaveLength(2);
  });

  it.each([
    ['deactivate', (c: LocalConnection) => c.deactivate()],
    [
      'adopting another session',
      (c: LocalConnection) =>
        c.adoptSession('10.0.0.6', 'dev-2', { access: 'X' }, { username: 'admin', cloud: false }),
    ],
  ])('the in-memory password is cleared on %s', async (_name, act) => {
    const h = harness({ '/api/token/': tokenOk() });
    await h.conn.login('10.0.0.5', 'admin', 'secret', 'dev-1');
    act(h.conn);
    expect(h.conn.password).toBe('');
  });
});

describe('saved sessions at rest', () => {
  it('an outdated proxy-kind session is deleted when read', async () => {
    const h = harness({});
    localStorage.setItem('localConn:dev-1', JSON.stringify({ ip: '10.0.0.5', cloud: true }));
    await h.backend.set('localConn:dev-1', '{"access":"A"}');
    expect(await h.conn.tryRestore('dev-1')).toBe(false);
    expect(localStorage.getItem('localConn:dev-1')).toBeNull();
    expect(await h.backend.get('localConn:dev-1')).toBeNull();
  });

  it('tokens an older build left in local storage move to the credential store', async () => {
    const h = harness({});
    localStorage.setItem(
      'localConn:dev-1',
      JSON.stringify({ ip: '10.0.0.5', username: 'admin', access: 'OLD', refresh: 'OLDR' }),
    );
    await migrateAllSavedSessions(h.sessions);
    expect(JSON.parse(localStorage.getItem('localConn:dev-1') ?? '')).toEqual({
      ip: '10.0.0.5',
      username: 'admin',
    });
    expect(JSON.parse((await h.backend.get('localConn:dev-1')) ?? '')).toEqual({
      access: 'OLD',
      refresh: 'OLDR',
    });
    expect(await h.sessions.read('dev-1')).toMatchObject({ access: 'OLD', refresh: 'OLDR' });
  });

  it('sign-out removes every saved session, its tokens and the in-memory password', async () => {
    const secrets = fakeSecrets();
    installNative(secrets.impl);
    const link = createLink();
    const conn = link.localConnection;
    conn.transport = async () => ({
      status: 200,
      bodyB64: bytesToBase64(utf8('{"access":"A1","refresh":"R1"}')),
      headers: null,
    });
    await conn.login('10.0.0.5', 'admin', 'secret', 'dev-1');
    await conn.login('10.0.0.6', 'admin', 'other', 'dev-2');
    conn.setPreferRemote('dev-1', true);
    await conn.sessions.read('dev-2');
    expect([...secrets.values.keys()].sort()).toEqual(['localConn:dev-1', 'localConn:dev-2']);
    await link.session.signOut();
    expect(secrets.values.size).toBe(0);
    expect(Object.keys(localStorage).filter((k) => k.startsWith('localConn:'))).toEqual([]);
    expect(conn).toMatchObject({ active: false, password: '', accessToken: '' });
  });
});

describe('panel bookkeeping', () => {
  it('adopting clears prefer-remote and ends the session of another appliance', async () => {
    const h = harness({ '/api/token/': tokenOk() });
    await h.conn.login('10.0.0.5', 'admin', 'pw', 'dev-1');
    h.conn.setPreferRemote('dev-2', true);
    expect(h.conn.preferRemoteFor('dev-2')).toBe(true);
    h.conn.adoptSession(
      '10.0.0.6',
      'dev-2',
      { access: 'B', refresh: 'BR' },
      {
        username: 'op',
        cloud: false,
      },
    );
    expect(h.conn.preferRemoteFor('dev-2')).toBe(false);
    expect(h.conn.isActiveFor('dev-1')).toBe(false);
    expect(h.conn.isActiveFor('dev-2')).toBe(true);
    expect(h.conn.savedSessionFor('dev-1')).toEqual({ ip: '10.0.0.5', username: 'admin' });
  });

  it('forgetting the current appliance deactivates it and deletes its save', async () => {
    const h = harness({ '/api/token/': tokenOk() });
    await h.conn.login('10.0.0.5', 'admin', 'pw', 'dev-1');
    await h.conn.forgetSession('dev-1');
    expect(h.conn.active).toBe(false);
    expect(h.conn.savedSessionFor('dev-1')).toBeNull();
    expect(await h.backend.get('localConn:dev-1')).toBeNull();
  });

  it('probes a saved address once at a time and remembers the answer', async () => {
    let answer: (ok: boolean) => void = () => undefined;
    const probe = vi.fn<LocalProbe>(
      () =>
        new Promise((resolve) => {
          answer = resolve;
        }),
    );
    const h = harness({}, { probe });
    await h.sessions.save('dev-1', { ip: '10.0.0.5', username: 'a', access: 'A', refresh: '' });
    const first = h.conn.probeSavedSession('dev-1');
    expect(await h.conn.probeSavedSession('dev-1')).toBe(false);
    answer(true);
    expect(await first).toBe(true);
    expect(probe).toHaveBeenCalledTimes(1);
    expect(h.conn.savedSessionReachable('dev-1')).toBe(true);
    expect(await h.conn.probeSavedSession('dev-9')).toBe(false);
  });
});

describe('identify an appliance by address', () => {
  it.each([
    ['no credentials', undefined, {}, { ok: false, reason: 'cloud' }],
    [
      'an unreachable address',
      { username: 'a', password: 'b' },
      { '/api/token/': () => new Error('no route to host') },
      { ok: false, reason: 'unreachable', detail: 'no route to host' },
    ],
    [
      'a factory password',
      { username: 'a', password: 'b' },
      {
        '/api/token/': () => ({
          status: 200,
          body: { access: 'A', need_to_change_password: true },
        }),
      },
      { ok: false, reason: 'auth', detail: FACTORY },
    ],
    [
      'an unparseable login answer',
      { username: 'a', password: 'b' },
      { '/api/token/': () => ({ status: 200, body: 'hello' }) },
      { ok: false, reason: 'auth', detail: 'Unexpected login response' },
    ],
    [
      'an info answer without serial',
      { username: 'a', password: 'b' },
      { '/api/token/': tokenOk(), '/api/system/info/': () => ({ status: 200, body: {} }) },
      { ok: false, reason: 'info', detail: 'HTTP 200' },
    ],
    [
      'a good appliance',
      { username: 'a', password: 'b' },
      {
        '/api/token/': tokenOk(),
        '/api/system/info/': () => ({ status: 200, body: { serial_number: ' SV1 ', model: 'M' } }),
      },
      {
        ok: true,
        serial: 'SV1',
        model: 'M',
        version: '',
        tokens: { access: 'A1', refresh: 'R1' },
        username: 'a',
        cloud: false,
      },
    ],
  ])('%s', async (_name, creds, routes, expected) => {
    const h = harness(routes as Record<string, (c: Call) => Reply>);
    expect(await h.conn.identifyAppliance('10.0.0.5', creds)).toMatchObject(expected);
    expect(h.conn.active).toBe(false);
  });
});

describe('a LAN address that stops answering mid-session', () => {
  it('three transport failures deactivate, notify with the address and stop the keep-alive', async () => {
    vi.useFakeTimers();
    let down = false;
    const h = harness({
      '/api/token/': tokenOk(),
      '/api/camera/': () => (down ? new Error('i/o timeout') : { status: 200, body: [] }),
      '/api/token/refresh/': () => ({ status: 200, body: { access: 'N' } }),
    });
    await h.conn.login('10.0.0.5', 'admin', 'pw', 'dev-1');
    const fallback = vi.fn();
    h.conn.onAutoFallback(fallback);
    await h.conn.apiRequest('GET', '/api/camera/');
    down = true;
    for (let i = 0; i < 3; i++) {
      await expect(h.conn.apiRequest('GET', '/api/camera/')).rejects.toThrow('i/o timeout');
    }
    expect(fallback).toHaveBeenCalledExactlyOnceWith('10.0.0.5');
    expect(h.conn).toMatchObject({ active: false, transportFailures: 0, password: '' });
    await expect(h.conn.apiRequest('GET', '/api/camera/')).rejects.toThrow(
      'Local connection is not active',
    );
    const before = h.calls.length;
    h.advanceClock(REFRESH_AFTER_MS);
    await vi.advanceTimersByTimeAsync(KEEPALIVE_MS * 2);
    expect(h.calls.length).toBe(before);
    // The save outlives the fall-back: the next start can try the LAN again.
    expect(h.conn.savedSessionFor('dev-1')?.ip).toBe('10.0.0.5');
  });
});

describe('finding the appliance among mDNS answers', () => {
  const dev = (over: Partial<Parameters<typeof matchApplianceBySerial>[0][number]>) => ({
    name: 'other',
    host: 'other.local',
    port: 1883,
    addresses: ['192.168.1.20'],
    txt: {},
    ...over,
  });
  it.each([
    ['a TXT value equal to the serial', [dev({ txt: { serial: 'sv12ab' } })], '192.168.1.20'],
    ['a TXT value that only contains it', [dev({ txt: { note: 'not SV12AB-clone' } })], null],
    ['the serial inside the instance name', [dev({ name: 'Sentrova SV12AB' })], '192.168.1.20'],
    ['the serial inside the host', [dev({ host: 'sv12ab.local', addresses: [] })], 'sv12ab.local'],
    [
      'the first IPv4 address',
      [dev({ txt: { sn: 'SV12AB' }, addresses: ['fe80::1', '10.0.0.7', '10.0.0.8'] })],
      '10.0.0.7',
    ],
    ['nothing related', [dev({}), dev({ txt: null, addresses: null })], null],
  ])('%s', (_name, devices, address) => {
    expect(matchApplianceBySerial(devices, 'SV12AB')?.address ?? null).toBe(address);
  });

  it('skips a look-alike and takes the appliance after it', () => {
    const found = matchApplianceBySerial(
      [
        dev({ txt: { id: 'SV12AB0' }, addresses: ['10.9.9.9'] }),
        dev({ txt: { id: 'SV12AB' }, addresses: ['10.0.0.2'] }),
      ],
      'SV12AB',
    );
    expect(found?.address).toBe('10.0.0.2');
  });
});
