import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  ApplianceError,
  ApplianceTimeoutError,
  ChannelClosedError,
  ChannelSendError,
  DeviceReplyError,
  LocalInactiveError,
  MissingReplyError,
  RequestTooLargeError,
  TransportError,
} from './applianceErrors';
import { ApplianceLink, cloudRoadUrl } from './applianceRequest';
import { base64ToBytes, bytesToBase64, fromUtf8, utf8 } from './bytes';
import { ChannelRequester, type DataChannelPort } from './channelRequests';
import { LocalConnection, type LocalTransport } from './localConnection';
import { decodeToDevice, type FromDeviceMsg } from './protocol';

afterEach(() => {
  vi.useRealTimers();
});

interface LanCall {
  method: string;
  url: string;
  headers: Record<string, string>;
  body: string;
}

function lan(
  handler: (
    c: LanCall,
  ) => { status: number; body?: string; headers?: Record<string, string> } | Error,
) {
  const calls: LanCall[] = [];
  const transport: LocalTransport = async (method, url, headers, bodyB64) => {
    const call = { method, url, headers, body: bodyB64 ? fromUtf8(base64ToBytes(bodyB64)) : '' };
    calls.push(call);
    await Promise.resolve();
    const r = handler(call);
    if (r instanceof Error) throw r;
    return {
      status: r.status,
      bodyB64: r.body ? bytesToBase64(utf8(r.body)) : '',
      headers: r.headers ?? null,
    };
  };
  const conn = new LocalConnection({ transport, now: () => 1000 });
  Object.assign(conn, {
    deviceUuid: 'dev',
    ip: '10.1.2.3',
    accessToken: 'old',
    refreshToken: 'r1',
    active: true,
  });
  return { conn, calls };
}

describe('LAN road', () => {
  it('two requests that both get 401 share one refresh and repeat with the new token', async () => {
    const { conn, calls } = lan((c) => {
      if (c.url.endsWith('/api/token/refresh/'))
        return { status: 200, body: '{"access":"new","refresh":"r2"}' };
      return c.headers.Authorization === 'Bearer new'
        ? { status: 200, body: '{"ok":true}', headers: { 'Content-Type': 'application/json' } }
        : { status: 401 };
    });
    const [a, b] = await Promise.all([
      conn.apiRequest('GET', '/api/a/'),
      conn.apiRequest('GET', '/api/b/'),
    ]);
    expect([a.status, b.status, a.data]).toEqual([200, 200, { ok: true }]);
    const refreshes = calls.filter((c) => c.url.endsWith('/api/token/refresh/'));
    expect(refreshes).toHaveLength(1);
    expect(JSON.parse(refreshes[0].body)).toEqual({ refresh: 'r1' });
    expect(conn.refreshToken).toBe('r2');
    expect(conn.accessIssuedAt).toBe(1000);
    expect(await conn.sessions.read('dev')).toMatchObject({ access: 'new', refresh: 'r2' });
  });

  it('a failed refresh returns the 401 record instead of throwing', async () => {
    const { conn, calls } = lan((c) =>
      c.url.endsWith('/refresh/') ? { status: 401 } : { status: 401, body: 'no' },
    );
    const r = await conn.apiRequest('GET', '/api/a/');
    expect(r.status).toBe(401);
    expect(calls.map((c) => c.url.replace('http://10.1.2.3', ''))).toEqual([
      '/api/a/',
      '/api/token/refresh/',
    ]);
  });

  it('sends full URLs to the appliance address with the same path and encodes JSON bodies', async () => {
    const { conn, calls } = lan(() => ({ status: 201, body: '' }));
    await conn.apiRequest('post', 'http://localhost/api/camera/?page_size=5', { name: 'x' });
    expect(calls[0]).toMatchObject({
      method: 'POST',
      url: 'http://10.1.2.3/api/camera/?page_size=5',
      body: '{"name":"x"}',
      headers: { Authorization: 'Bearer old', 'Content-Type': 'application/json' },
    });
  });

  it.each([
    ['image/jpeg', '', null],
    ['application/json; charset=utf-8', '{"a":1}', { a: 1 }],
    ['application/vnd.apple.mpegurl', '#EXTM3U', '#EXTM3U'],
    [undefined, '', null],
  ])('content type %s gives text %j', async (type, text, data) => {
    const body = type === 'image/jpeg' ? '\xff\xd8' : text || 'raw';
    const { conn } = lan(() => ({
      status: 200,
      body,
      headers: type ? { 'content-type': type } : undefined,
    }));
    const r = await conn.apiRequest('GET', '/api/x/');
    expect(r.text).toBe(text);
    expect(r.data).toEqual(data);
    expect(r.bytes?.length).toBeGreaterThan(0);
  });

  it('three transport failures in a row hand the appliance back to the cloud', async () => {
    let fail = true;
    const { conn } = lan(() => (fail ? new Error('connection refused') : { status: 200 }));
    const fallback = vi.fn();
    conn.onAutoFallback(fallback);
    await expect(conn.apiRequest('GET', '/api/a/')).rejects.toThrow('connection refused');
    fail = false;
    await conn.apiRequest('GET', '/api/a/');
    expect(conn.transportFailures).toBe(0);
    fail = true;
    for (let i = 0; i < 3; i++) await conn.apiRequest('GET', '/api/a/').catch(() => undefined);
    expect(fallback).toHaveBeenCalledWith('10.1.2.3');
    expect(conn.active).toBe(false);
    await expect(conn.apiRequest('GET', '/api/a/')).rejects.toThrow(
      'Local connection is not active',
    );
  });

  it("honours the caller's time-out and ignores the late answer", async () => {
    vi.useFakeTimers();
    let answer: () => void = () => undefined;
    const transport: LocalTransport = () =>
      new Promise((resolve) => {
        answer = () => resolve({ status: 200, bodyB64: '', headers: null });
      });
    const conn = new LocalConnection({ transport });
    Object.assign(conn, { deviceUuid: 'dev', ip: '10.1.2.3', accessToken: 't', active: true });
    const pending = conn.apiRequest('GET', '/api/wake/', undefined, {}, 1500);
    const settled = expect(pending).rejects.toThrow(
      'APIRequest timed out: GET http://10.1.2.3/api/wake/',
    );
    await vi.advanceTimersByTimeAsync(1500);
    await settled;
    answer();
    await vi.advanceTimersByTimeAsync(10);
  });

  it('media URLs carry the token as a query parameter', () => {
    const { conn } = lan(() => ({ status: 200 }));
    expect(conn.mediaUrl('http://localhost/api/hls/x.m3u8')).toBe(
      'http://10.1.2.3/api/hls/x.m3u8?token=old',
    );
    expect(conn.mediaUrl('/api/a/?b=1')).toBe('http://10.1.2.3/api/a/?b=1&token=old');
  });
});

function channel(
  opts: { open?: boolean; max?: number | null; stale?: boolean; sendThrows?: boolean } = {},
) {
  const sent: Uint8Array[] = [];
  const port: DataChannelPort & { rebuilds: number; open: boolean } = {
    open: opts.open ?? true,
    rebuilds: 0,
    isOpen() {
      return this.open;
    },
    send(bytes) {
      if (opts.sendThrows) throw new Error('InvalidStateError');
      sent.push(bytes);
    },
    maxMessageSize: () => (opts.max === undefined ? 262144 : opts.max),
    isLikelyStale: () => opts.stale ?? false,
    lastMessageAgeMs: () => 61000,
    async rebuild() {
      this.rebuilds++;
      this.open = true;
      opts.sendThrows = false;
    },
  };
  let n = 0;
  const req = new ChannelRequester(port, { newId: () => `id-${++n}` });
  const reply = (id: string, status = 200, body = '{"ok":1}'): FromDeviceMsg => ({
    type: 'http_response',
    message_id: id,
    api_response: { status, body: utf8(body), headers: { 'content-type': 'application/json' } },
  });
  return { port, req, sent, reply };
}

describe('cloud road', () => {
  it('encodes the request and resolves with the matching reply, in any order', async () => {
    const { req, sent, reply } = channel();
    const a = req.send('get', 'http://localhost/api/a/', 10000, null, { X: '1' });
    const b = req.send('POST', 'http://localhost/api/b/', 10000, utf8('{}'));
    expect(decodeToDevice(sent[0])).toEqual({
      type: 'http_request',
      message_id: 'id-1',
      api_request: {
        method: 'GET',
        url: 'http://localhost/api/a/',
        headers: { X: '1' },
        accept_parts: true,
      },
    });
    expect(Array.from(decodeToDevice(sent[1]).api_request!.body!)).toEqual([123, 125]);
    expect(req.handleMessage(reply('id-2', 201))).toBe(true);
    expect(req.handleMessage(reply('id-1', 200))).toBe(true);
    expect((await b).status).toBe(201);
    expect((await a).status).toBe(200);
    expect(req.handleMessage(reply('unknown'))).toBe(false);
  });

  it.each([
    [262144, 262144 - 4096, true],
    [262144, 262144 - 4095, false],
    [null, 262144 - 4096, true],
    [65536, 65536 - 4095, false],
  ])('size limit: max %s, body %s → sent %s', async (max, size, sent) => {
    const c = channel({ max });
    const p = c.req.send('POST', 'http://localhost/api/x/', 1000, new Uint8Array(size));
    if (sent) {
      expect(c.sent).toHaveLength(1);
      c.req.handleMessage(c.reply('id-1'));
      await expect(p).resolves.toMatchObject({ status: 200 });
    } else {
      await expect(p).rejects.toThrow(
        `Request body too large for the remote channel (${size} > ${(max ?? 262144) - 4096} bytes)`,
      );
      expect(c.sent).toHaveLength(0);
    }
  });

  it('times out, and a reply arriving later is dropped without effect', async () => {
    vi.useFakeTimers();
    const { req, reply } = channel();
    const p = req.send('GET', 'http://localhost/api/slow/', 500);
    const check = expect(p).rejects.toThrow('APIRequest timed out: GET http://localhost/api/slow/');
    await vi.advanceTimersByTimeAsync(500);
    await check;
    expect(req.handleMessage(reply('id-1'))).toBe(false);
    expect(req.pendingCount).toBe(0);
  });

  it('answers error frames, replies without a body and teardown', async () => {
    const { req } = channel();
    const a = req.send('GET', 'http://localhost/a/');
    const b = req.send('GET', 'http://localhost/b/');
    const c = req.send('GET', 'http://localhost/c/');
    req.handleMessage({
      type: 'error',
      message_id: 'id-1',
      error: { code: 404, description: 'no such camera' },
    });
    req.handleMessage({ type: 'mqtt', message_id: 'id-2' });
    req.failAll();
    await expect(a).rejects.toThrow('Device error 404: no such camera');
    await expect(b).rejects.toThrow('Response did not contain api_response');
    await expect(c).rejects.toThrow('Device error 0: disconnected');
    expect(req.pendingCount).toBe(0);
  });

  it('a closed channel and a failing send reject at once', async () => {
    await expect(channel({ open: false }).req.send('GET', 'http://localhost/a/')).rejects.toThrow(
      'DataChannel not open',
    );
    const c = channel({ sendThrows: true });
    await expect(c.req.send('GET', 'http://localhost/a/')).rejects.toThrow(
      'DataChannel send failed: InvalidStateError',
    );
    expect(c.port.rebuilds).toBe(1);
    expect(c.req.pendingCount).toBe(0);
  });

  it('resilient: a send that never left is rebuilt and repeated', async () => {
    const c = channel({ sendThrows: true });
    const p = c.req.sendResilient('POST', 'http://localhost/api/door/open/', 1000, utf8('{}'));
    await vi.waitFor(() => expect(c.sent).toHaveLength(1));
    c.req.handleMessage(c.reply('id-2', 204, ''));
    await expect(p).resolves.toMatchObject({ status: 204 });
    expect(c.port.rebuilds).toBeGreaterThanOrEqual(1);
  });

  it.each([
    ['GET', true],
    ['POST', false],
  ])('resilient: a timed-out %s on a stale channel is repeated: %s', async (method, repeated) => {
    vi.useFakeTimers();
    const c = channel({ stale: true });
    const p = c.req.sendResilient(method, 'http://localhost/api/x/', 100);
    const outcome = repeated
      ? expect(p).resolves.toMatchObject({ status: 200 })
      : expect(p).rejects.toThrow(/timed out/);
    await vi.advanceTimersByTimeAsync(100);
    if (repeated) c.req.handleMessage(c.reply('id-2'));
    await outcome;
    expect(c.port.rebuilds).toBe(1);
    expect(c.sent).toHaveLength(repeated ? 2 : 1);
  });

  it('resilient: a time-out on a healthy channel is final', async () => {
    vi.useFakeTimers();
    const c = channel({ stale: false });
    const p = c.req.sendResilient('GET', 'http://localhost/api/x/', 100);
    const check = expect(p).rejects.toThrow(/timed out/);
    await vi.advanceTimersByTimeAsync(100);
    await check;
    expect(c.port.rebuilds).toBe(0);
  });
});

describe('request failures', () => {
  const lanDown = () => {
    const { conn } = lan(() => new Error('dial tcp 10.1.2.3:80: connection refused'));
    return conn.apiRequest('GET', '/api/a/');
  };
  const deviceError = () => {
    const { req } = channel();
    const p = req.send('GET', 'http://localhost/a/');
    req.handleMessage({
      type: 'error',
      message_id: 'id-1',
      error: { code: 503, description: 'busy' },
    });
    return p;
  };
  const noBody = () => {
    const { req } = channel();
    const p = req.send('GET', 'http://localhost/a/');
    req.handleMessage({ type: 'http_response', message_id: 'id-1' });
    return p;
  };
  const channelTimeout = async () => {
    vi.useFakeTimers();
    const p = channel().req.send('post', 'http://localhost/a/', 50);
    const caught = p.catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(50);
    throw await caught;
  };
  const lanTimeout = async () => {
    vi.useFakeTimers();
    const conn = new LocalConnection({ transport: () => new Promise(() => undefined) });
    Object.assign(conn, { deviceUuid: 'dev', ip: '10.1.2.3', active: true });
    const caught = conn.apiRequest('get', '/api/a/', undefined, {}, 50).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(50);
    throw await caught;
  };

  it.each([
    [
      'closed channel',
      () => channel({ open: false }).req.send('GET', 'x'),
      ChannelClosedError,
      'channel-closed',
      'DataChannel not open',
    ],
    [
      'no channel at all',
      () =>
        new ApplianceLink(
          new LocalConnection(),
          () => null,
          () => 'x',
        ).apiRequest('GET', '/a/'),
      ChannelClosedError,
      'channel-closed',
      'DataChannel not open',
    ],
    [
      'body over the limit',
      () => channel({ max: 5000 }).req.send('POST', 'x', 100, new Uint8Array(905)),
      RequestTooLargeError,
      'too-large',
      'Request body too large for the remote channel (905 > 904 bytes)',
    ],
    [
      'send threw',
      () => channel({ sendThrows: true }).req.send('GET', 'x'),
      ChannelSendError,
      'send-failed',
      'DataChannel send failed: InvalidStateError',
    ],
    ['error frame', deviceError, DeviceReplyError, 'device', 'Device error 503: busy'],
    [
      'reply without body',
      noBody,
      MissingReplyError,
      'no-response',
      'Response did not contain api_response',
    ],
    [
      'cloud time-out',
      channelTimeout,
      ApplianceTimeoutError,
      'timeout',
      'APIRequest timed out: POST http://localhost/a/',
    ],
    [
      'LAN time-out',
      lanTimeout,
      ApplianceTimeoutError,
      'timeout',
      'APIRequest timed out: GET http://10.1.2.3/api/a/',
    ],
    [
      'LAN session inactive',
      () => new LocalConnection().apiRequest('GET', '/a/'),
      LocalInactiveError,
      'local-inactive',
      'Local connection is not active',
    ],
    [
      'LAN proxy gave no answer',
      lanDown,
      TransportError,
      'transport',
      'dial tcp 10.1.2.3:80: connection refused',
    ],
  ])('%s', async (_name, run, type, kind, message) => {
    const err = await Promise.resolve()
      .then((): Promise<unknown> => run())
      .then(
        () => null,
        (e: unknown) => e,
      );
    expect(err).toBeInstanceOf(type);
    expect(err).toBeInstanceOf(ApplianceError);
    expect((err as ApplianceError).kind).toBe(kind);
    expect((err as Error).message).toBe(message);
  });
});

describe('apiRequest road choice', () => {
  it('uses the LAN road only for the appliance the LAN session belongs to', async () => {
    const { conn, calls } = lan(() => ({
      status: 200,
      body: '[]',
      headers: { 'content-type': 'application/json' },
    }));
    const c = channel();
    let current = 'dev';
    const link = new ApplianceLink(
      conn,
      () => c.req,
      () => current,
    );
    expect((await link.apiRequest('GET', '/api/camera/')).data).toEqual([]);
    expect(calls).toHaveLength(1);
    current = 'other';
    const p = link.apiRequest('PUT', 'api/camera/1/', { on: true });
    await vi.waitFor(() => expect(c.sent).toHaveLength(1));
    const sent = decodeToDevice(c.sent[0]).api_request!;
    expect(sent.url).toBe('http://localhost/api/camera/1/');
    expect(sent.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(fromUtf8(sent.body!)).toBe('{"on":true}');
    c.req.handleMessage(c.reply('id-1', 200, 'plain'));
    expect(await p).toMatchObject({ status: 200, data: 'plain', text: 'plain' });
  });

  it('the LAN road hands its reply headers to sendApiRequest callers', async () => {
    const { conn } = lan(() => ({
      status: 206,
      body: 'abc',
      headers: { 'Content-Range': 'bytes 0-2/10' },
    }));
    const link = new ApplianceLink(
      conn,
      () => null,
      () => 'dev',
    );
    const r = await link.sendApiRequest('GET', '/api/clip.mp4');
    expect([r.status, fromUtf8(r.body), r.headers]).toEqual([
      206,
      'abc',
      { 'Content-Range': 'bytes 0-2/10' },
    ]);
  });

  it('an empty cloud reply has empty text, null data and no bytes', async () => {
    const c = channel();
    const link = new ApplianceLink(
      new LocalConnection(),
      () => c.req,
      () => 'x',
    );
    const p = link.apiRequest('DELETE', '/api/a/');
    await vi.waitFor(() => expect(c.sent).toHaveLength(1));
    c.req.handleMessage({
      type: 'http_response',
      message_id: 'id-1',
      api_response: { status: 204 },
    });
    expect(await p).toEqual({ status: 204, data: null, text: '', bytes: null, headers: {} });
  });

  it('cloud road URLs', () => {
    expect(cloudRoadUrl('/api/a/')).toBe('http://localhost/api/a/');
    expect(cloudRoadUrl('api/a/')).toBe('http://localhost/api/a/');
    expect(cloudRoadUrl('http://localhost/api/a/?x=1')).toBe('http://localhost/api/a/?x=1');
  });
});
