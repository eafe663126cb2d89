/*
 * The page's cloud socket and ICE server list (frontend/src/link) against the cloud stand-in: real upgrades,
 * real token checks, real close codes, real sealed TURN credentials. The page modules are loaded at run time so
 * this package's type check stays out of the front end's sources; the shapes used here are declared below.
 */
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import WebSocket from 'ws';
import { startStandIns, type StandIns } from '../src/index.ts';
import { aesCbcDecrypt, jwtPayload } from './support/aes-cbc-decrypt.ts';
import { postForm } from './support/browser-login.ts';
import { TestSocket } from './support/socket-client.ts';

type Frame = Record<string, unknown>;
type Outcome = 'ok' | 'no-token' | 'rejected' | 'failed';

interface SocketApp {
  state: string;
  token: string;
  lastCloseCode: number | null;
  lastCloseReason: string;
  consecutiveFailures: number;
  create(token: string): void;
  close(): void;
  send(message: object): boolean;
  addSignalingListener(listener: (m: Frame) => void): () => void;
}

interface PageModules {
  socket: {
    WebSocketApp: new (options: {
      socketBase: () => string;
      WebSocket: unknown;
      timers: {
        now(): number;
        setTimeout(fn: () => void, ms: number): unknown;
        clearTimeout(h: unknown): void;
      };
      tokens: {
        stored(): Promise<string | null>;
        hasRefreshToken(): Promise<boolean>;
        refresh(): Promise<Outcome>;
      };
      onDeviceStatus(status: Frame): void;
    }) => SocketApp;
  };
  signalling: {
    offerFrame(
      to: { token: string; sessionId: string; deviceUuid: string; sourceType: number },
      sdp: string,
    ): Frame;
    parseSignal(m: Frame): ({ kind: string } & Frame) | null;
  };
  log: { logRing: { echo: (level: string, line: string) => void } };
  ice: {
    IceServerList: new (deps: {
      fetchEntries(): Promise<unknown>;
      accessToken(): Promise<string | null>;
      decrypt(encrypted: string, key: Uint8Array): Promise<string>;
      defaultStun: string;
      turnEnabled(): boolean;
      now(): number;
    }) => { get(): Promise<{ urls: string | string[]; username?: string; credential?: string }[]> };
  };
}

async function pageModules(): Promise<PageModules> {
  // The bundler compiles the brand record in; the modules only need it to exist.
  (globalThis as { __LUMENO_BUILD_CONFIG__?: unknown }).__LUMENO_BUILD_CONFIG__ = {};
  const load = (path: string) =>
    import(new URL(`../../frontend/src/${path}`, import.meta.url).href);
  const [socket, signalling, log, ice] = await Promise.all([
    load('link/cloudSocket.ts'),
    load('link/signalling.ts'),
    load('core/log.ts'),
    load('link/iceServers.ts'),
  ]);
  return { socket, signalling, log, ice } as PageModules;
}

async function until(what: string, check: () => boolean, timeoutMs = 5000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}

// Back-off and refresh spacing run twenty times faster than the page's clock.
const SPEED = 20;
function fastTimers() {
  const start = Date.now();
  return {
    now: () => start + (Date.now() - start) * SPEED,
    setTimeout: (fn: () => void, ms: number) => setTimeout(fn, ms / SPEED),
    clearTimeout: (h: unknown) => clearTimeout(h as ReturnType<typeof setTimeout>),
  };
}

describe('page cloud socket against the cloud stand-in', () => {
  let s: StandIns;
  let page: PageModules;
  let sub: string;
  let device: { uuid: string; secret: string };
  const tokens = { access: '', refresh: '', grants: 0 };
  const statuses: Frame[] = [];
  const sockets: TestSocket[] = [];

  const signIn = async () => {
    const { body } = await postForm(`${s.identity.realmBase}/protocol/openid-connect/token`, {
      grant_type: 'password',
      client_id: s.identity.clientId,
      username: 'ann@example.test',
      password: 'ann-pass',
    });
    tokens.access = body.access_token as string;
    tokens.refresh = body.refresh_token as string;
  };
  const control = (path: string, body: unknown) =>
    fetch(`${s.control!.url}${path}`, {
      method: 'POST',
      headers: { authorization: `Bearer ${s.control!.token}`, 'content-type': 'application/json' },
      body: JSON.stringify(body),
    });
  const newApp = () =>
    new page.socket.WebSocketApp({
      socketBase: () => s.cloud.socketUrl,
      WebSocket,
      timers: fastTimers(),
      tokens: {
        stored: async () => tokens.access,
        hasRefreshToken: async () => tokens.refresh !== '',
        refresh: async () => {
          tokens.grants++;
          const { status, body } = await postForm(
            `${s.identity.realmBase}/protocol/openid-connect/token`,
            {
              grant_type: 'refresh_token',
              client_id: s.identity.clientId,
              refresh_token: tokens.refresh,
            },
          );
          if (status !== 200) return 'rejected';
          tokens.access = body.access_token as string;
          tokens.refresh = (body.refresh_token as string | undefined) ?? tokens.refresh;
          return 'ok';
        },
      },
      onDeviceStatus: (status) => statuses.push(status),
    });

  before(async () => {
    page = await pageModules();
    page.log.logRing.echo = () => undefined;
    s = await startStandIns({ turn: false });
    sub = s.createUser({ email: 'ann@example.test', password: 'ann-pass' }).id;
    device = s.createAppliance(sub, { name: 'Warehouse' });
    await signIn();
  });
  after(async () => {
    for (const socket of sockets) socket.close();
    await s.stop();
  });

  it('opens, hears status pushes and carries an offer and its answer', async () => {
    const app = newApp();
    const heard: Frame[] = [];
    app.addSignalingListener((m) => heard.push(m));
    app.create(tokens.access);
    await until('the socket to open', () => app.state === 'open');

    const appliance = new TestSocket(
      `${s.cloud.socketUrl}${s.cloud.devicePath}?${new URLSearchParams({ uuid: device.uuid, token: device.secret })}`,
    );
    sockets.push(appliance);
    await appliance.opened();
    await until('the status push', () => statuses.some((st) => st.uuid === device.uuid));
    assert.equal(statuses.at(-1)!.is_online, true);

    const to = { token: app.token, sessionId: 'sess-1', deviceUuid: device.uuid, sourceType: 1 };
    assert.equal(app.send(page.signalling.offerFrame(to, 'v=0\r\noffer')), true);
    const offer = await appliance.next((m) => m.type === 'offer');
    assert.equal(offer.sdp, 'v=0\r\noffer');
    appliance.send({
      type: 'answer',
      sdp: 'v=0\r\nanswer',
      session_id: 'sess-1',
      user_channel: offer.user_channel,
    });
    await until('the answer', () =>
      heard.some((m) => page.signalling.parseSignal(m)?.kind === 'answer'),
    );
    const answer = page.signalling.parseSignal(heard.find((m) => m.type === 'answer')!);
    assert.deepEqual(answer, {
      kind: 'answer',
      sdp: 'v=0\r\nanswer',
      sessionId: 'sess-1',
      deviceUuid: device.uuid,
    });
    app.close();
  });

  it('reads the reason and hint of a server close and reopens by itself', async () => {
    const app = newApp();
    app.create(tokens.access);
    await until('the socket to open', () => app.state === 'open');
    await control('/sockets/drop', { kind: 'user', code: 1011, reason: 'restarting' });
    await until('the close', () => app.lastCloseCode === 1011);
    assert.equal(app.lastCloseReason, 'restarting (server internal error)');
    await until('the reopen', () => app.state === 'open');
    app.close();
  });

  it('refreshes a rejected token once and reopens with the fresh one', async () => {
    const app = newApp();
    app.create(tokens.access);
    await until('the socket to open', () => app.state === 'open');
    const stale = tokens.access;
    const grants = tokens.grants;
    s.identity.expireAccessTokens(jwtPayload(stale).sub as string);
    await control('/sockets/drop', { kind: 'user' });
    await until('the rejection', () => app.lastCloseCode === 4001);
    await until('the reopen', () => app.state === 'open');
    assert.equal(tokens.grants, grants + 1);
    assert.notEqual(app.token, stale);
    assert.equal(app.token, tokens.access);
    app.close();
  });

  it('stops after the fresh token is refused too', async () => {
    const app = newApp();
    app.create(tokens.access);
    await until('the socket to open', () => app.state === 'open');
    const grants = tokens.grants;
    await s.identity.revokeUser(sub);
    await control('/sockets/drop', { kind: 'user' });
    await until('the rejection', () => app.lastCloseCode === 4001);
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(tokens.grants, grants + 1, 'one refresh was tried');
    assert.equal(app.state, 'closed');
    assert.equal(s.cloud.hub.userSocketCount(), 0);
    app.close();
    await signIn();
  });

  it('renews the token after three upgrades that never opened', async () => {
    const app = newApp();
    const grants = tokens.grants;
    await control('/sockets/refuse', { count: 3 });
    app.create(tokens.access);
    await until('three failed opens', () => app.consecutiveFailures === 3);
    await until('the open', () => app.state === 'open');
    assert.equal(tokens.grants, grants + 1);
    assert.equal(app.consecutiveFailures, 0);
    app.close();
  });

  it('opens the sealed TURN credentials with the token jti, and falls back to STUN when the list fails', async () => {
    const credentials = { username: '1900000000:ann', password: 'p@ss wörd' };
    s.cloud.setIce({
      stun: [{ host: '127.0.0.1', port: 3478 }],
      turn: [{ host: '127.0.0.1', port: 3478 }],
      turnCredentials: () => credentials,
    });
    const list = new page.ice.IceServerList({
      fetchEntries: async () => {
        const res = await fetch(`${s.cloud.apiUrl}servers/`, {
          headers: { authorization: `Bearer ${tokens.access}` },
        });
        if (res.status !== 200) throw new Error(`Request failed with status code ${res.status}`);
        return res.json();
      },
      accessToken: async () => tokens.access,
      // What the desktop binding does with the key it is handed as text.
      decrypt: async (encrypted, key) =>
        aesCbcDecrypt(encrypted, Buffer.from(key).toString('utf8')),
      defaultStun: 'stun:stun.default.test:19302',
      turnEnabled: () => true,
      now: () => Date.now(),
    });
    assert.ok((jwtPayload(tokens.access).jti as string).length >= 32, 'the jti can key AES-256');
    const raw = (await (
      await fetch(`${s.cloud.apiUrl}servers/`, {
        headers: { authorization: `Bearer ${tokens.access}` },
      })
    ).json()) as { password: string }[];
    assert.match(raw[1]!.password, /^[0-9a-f]{32}:/, 'the stand-in sealed the credentials');

    await control('/ice/fault', { fault: 'error' });
    assert.deepEqual(await list.get(), [{ urls: 'stun:stun.default.test:19302' }]);
    await control('/ice/fault', { fault: 'none' });
    assert.deepEqual(await list.get(), [
      { urls: 'stun:stun.default.test:19302' },
      { urls: 'stun:127.0.0.1:3478' },
      {
        urls: ['turn:127.0.0.1:3478', 'turn:127.0.0.1:3478?transport=tcp'],
        username: credentials.username,
        credential: credentials.password,
      },
    ]);
  });
});
