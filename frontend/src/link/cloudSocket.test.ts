import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeSocket, fakeJwt, loggedSince, logMark } from '../testing/linkFakes';
import {
  closeHint,
  closeReasonText,
  WebSocketApp,
  type NetworkHandlers,
  type ProbeResult,
  type RefreshOutcome,
} from './cloudSocket';
import { newPageSlot } from './pageSlot';
import type { DeviceStatus } from './signalling';

const base = 'wss://cloud.test/ws/';
const ann1 = fakeJwt({ sub: 'ann', jti: 'a1' });
const ann2 = fakeJwt({ sub: 'ann', jti: 'a2' });
const ann3 = fakeJwt({ sub: 'ann', jti: 'a3' });
const bob1 = fakeJwt({ sub: 'bob', jti: 'b1' });

let mark = 0;
const logged = (key: string) => loggedSince(mark, key);
const flush = () => vi.advanceTimersByTimeAsync(0);
const tokenOf = (s: FakeSocket) => s.url.slice(`${base}app_user/?token=`.length);

interface Setup {
  access?: string | null;
  refresh?: string | null;
  // Access tokens the identity server hands out, in order; 'fail' makes the grant fail.
  grants?: (string | RefreshOutcome)[];
  probe?: (url: string) => Promise<ProbeResult>;
}

// The page's slot for its one socket, new for every test.
let pageSlot = newPageSlot();
beforeEach(() => {
  pageSlot = newPageSlot();
});

function setup(o: Setup = {}) {
  const store = {
    access: o.access === undefined ? ann1 : o.access,
    refresh: o.refresh === undefined ? 'R1' : o.refresh,
    grants: [...(o.grants ?? [ann2, ann3])],
    grantCalls: 0,
  };
  const statuses: DeviceStatus[] = [];
  let handlers: NetworkHandlers | null = null;
  let uninstalled = 0;
  const app = new WebSocketApp({
    socketBase: () => base,
    WebSocket: FakeSocket,
    tokens: {
      stored: async () => store.access,
      hasRefreshToken: async () => store.refresh !== null,
      refresh: async () => {
        store.grantCalls++;
        const next = store.grants.shift() ?? 'failed';
        if (next === 'ok' || next === 'no-token' || next === 'rejected' || next === 'failed')
          return next;
        store.access = next;
        return 'ok';
      },
    },
    onDeviceStatus: (s) => statuses.push(s),
    networkSignals: (h) => {
      handlers = h;
      return () => {
        uninstalled++;
      };
    },
    probe: o.probe,
    pageSlot,
  });
  return {
    app,
    store,
    statuses,
    signals: () => {
      if (!handlers) throw new Error('network signals were not installed');
      return handlers;
    },
    uninstalled: () => uninstalled,
  };
}

async function openWith(app: WebSocketApp, token = ann1): Promise<FakeSocket> {
  app.create(token);
  const s = FakeSocket.last();
  s.serverOpen();
  await flush();
  return s;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-03-01T10:00:00Z'));
  FakeSocket.made = [];
  mark = logMark();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('close codes', () => {
  it.each([
    [1000, '', 'normal closure'],
    [1000, 'bye', 'bye (normal closure)'],
    [1001, '', 'endpoint going away'],
    [
      1006,
      '',
      'abnormal — server hung up without a close frame (often = bad route or rejected upgrade)',
    ],
    [1008, 'expired', 'expired (policy violation (often = invalid token))'],
    [1011, 'boom', 'boom (server internal error)'],
    [4001, 'invalid token', 'invalid token (auth rejected by server)'],
    [4401, '', 'auth rejected by server'],
    [4000, '', 'application-specific reject'],
    [4999, 'maintenance', 'maintenance (application-specific reject)'],
    [1012, '', 'code 1012'],
    [1012, 'restarting', 'restarting (code 1012)'],
    [3000, '', 'code 3000'],
  ])('code %i with reason %j reads %j', (code, reason, text) => {
    expect(closeReasonText(code, reason)).toBe(text);
  });

  it('gives no hint for codes outside the table', () => {
    expect([1002, 1005, 1012, 3999].map(closeHint)).toEqual(['', '', '', '']);
  });
});

describe('opening and closing', () => {
  it('walks idle → connecting → open → closed and back to connecting on the timer', async () => {
    const { app } = setup();
    const reopened: number[] = [];
    app.onReopen(() => reopened.push(app.messagesReceived));
    app.onReopen(() => {
      throw new Error('listener broke');
    });
    expect(app.state).toBe('idle');

    app.create(ann1);
    expect(app.state).toBe('connecting');
    expect(app.wantsConnection).toBe(true);
    expect(app.url).toBe(`${base}app_user/?token=${ann1}`);
    expect(FakeSocket.last().url).toBe(app.url);
    expect(logged('WebSocketApp connecting')).toHaveLength(1);

    FakeSocket.last().serverOpen();
    expect(app.state).toBe('open');
    expect(app.lastMessageAt).toBe(Date.now());
    expect(reopened).toEqual([0]);
    expect(logged('WS reopen listener error')).toEqual(['listener broke']);

    FakeSocket.last().serverClose(1011, 'boom');
    expect(app.state).toBe('closed');
    expect(app.lastCloseCode).toBe(1011);
    expect(app.lastCloseReason).toBe('boom (server internal error)');
    expect(app.consecutiveFailures).toBe(0);
    expect(logged('WebSocketApp close')).toEqual([
      { code: 1011, reason: 'boom', hint: 'server internal error', consecutiveFailures: 0 },
    ]);

    await vi.advanceTimersByTimeAsync(999);
    expect(FakeSocket.made).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(FakeSocket.made).toHaveLength(2);
    expect(app.state).toBe('connecting');
    FakeSocket.last().serverOpen();
    expect(reopened).toEqual([0, 0]);
    expect(app.reconnectAttempts).toBe(0);
  });

  it('backs off 1, 2, 4, 8, 16, 30, 30 seconds while opens keep failing', async () => {
    const { app } = setup({ refresh: null });
    app.create(ann1);
    const delays: number[] = [];
    for (let attempt = 0; attempt < 7; attempt++) {
      FakeSocket.last().serverClose(1006);
      await flush();
      const before = FakeSocket.made.length;
      let waited = 0;
      while (FakeSocket.made.length === before) {
        await vi.advanceTimersByTimeAsync(500);
        waited += 500;
      }
      delays.push(waited / 1000);
    }
    expect(delays).toEqual([1, 2, 4, 8, 16, 30, 30]);
    expect(app.consecutiveFailures).toBe(7);
    expect(
      logged('WebSocketApp scheduling reconnect').map((v) => (v as { attempt: number }).attempt),
    ).toEqual([1, 2, 3, 4, 5, 6, 7]);
  });

  it.each([
    ['while connecting', (s: FakeSocket) => s.serverClose(1006), 1],
    [
      'after an error while connecting',
      (s: FakeSocket) => {
        s.serverError();
        s.serverClose(1006);
      },
      1,
    ],
    [
      'right after opening',
      (s: FakeSocket) => {
        s.serverOpen();
        s.serverClose(1001, 'going');
      },
      0,
    ],
    [
      'after traffic',
      (s: FakeSocket) => {
        s.serverOpen();
        s.push({ type: 'device_status', data: { uuid: 'd1', is_online: true } });
        s.serverClose(1011);
      },
      0,
    ],
    [
      'after an error on an open socket',
      (s: FakeSocket) => {
        s.serverOpen();
        s.serverError();
        s.serverClose(1006);
      },
      0,
    ],
  ])('a socket that closes %s ends closed with a reconnect pending', async (_, run, failures) => {
    const { app } = setup();
    app.create(ann1);
    run(FakeSocket.last());
    expect(app.state).toBe('closed');
    expect(app.consecutiveFailures).toBe(failures);
    await vi.advanceTimersByTimeAsync(1000);
    expect(FakeSocket.made).toHaveLength(2);
    expect(app.state).toBe('connecting');
  });

  it('reports an error event as the error state with its text', () => {
    const { app } = setup();
    app.create(ann1);
    FakeSocket.last().serverError();
    expect(app.state).toBe('error');
    expect(app.lastError).toBe('WebSocket error (see browser console)');
  });

  it('goes to error and retries when the socket cannot even be constructed', async () => {
    let throws = true;
    class Refusing extends FakeSocket {
      constructor(url: string) {
        if (throws) throw new SyntaxError("The URL 'x' is invalid.");
        super(url);
      }
    }
    const app = new WebSocketApp({ socketBase: () => base, WebSocket: Refusing });
    app.create(ann1);
    expect(app.state).toBe('error');
    expect(app.lastError).toBe("The URL 'x' is invalid.");
    expect(logged('WebSocketApp construct error')).toEqual(["The URL 'x' is invalid."]);
    throws = false;
    await vi.advanceTimersByTimeAsync(1000);
    expect(app.state).toBe('connecting');
  });

  it('closes to idle, forgets the token and never reconnects', async () => {
    const { app } = setup({ refresh: null });
    app.create(ann1);
    FakeSocket.last().serverClose(1006);
    app.create(ann1);
    FakeSocket.last().serverClose(1006);
    expect(app.consecutiveFailures).toBe(2);
    app.close();
    expect(app.state).toBe('idle');
    expect([
      app.token,
      app.wantsConnection,
      app.reconnectAttempts,
      app.consecutiveFailures,
    ]).toEqual(['', false, 0, 0]);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(FakeSocket.made).toHaveLength(2);
  });

  it('retires a socket that is still connecting: closed once it opens, silent meanwhile', async () => {
    const { app } = setup();
    app.create(ann1);
    const first = FakeSocket.last();
    app.create(ann1);
    expect(first.closedByPage).toBe(false);
    first.serverError();
    first.push({ type: 'device_status', data: { uuid: 'x' } });
    expect(app.state).toBe('connecting');
    expect(app.messagesReceived).toBe(0);
    first.serverOpen();
    expect(first.closedByPage).toBe(true);
    expect(app.state).toBe('connecting');

    app.close();
    const second = FakeSocket.last();
    second.serverOpen();
    expect(second.closedByPage).toBe(true);
    expect(app.state).toBe('idle');
  });
});

describe('token refresh', () => {
  it('refreshes after three opens that never opened, then not again within a minute', async () => {
    const { app, store } = setup();
    app.create(ann1);
    for (const delay of [1000, 2000]) {
      FakeSocket.last().serverClose(1006);
      await vi.advanceTimersByTimeAsync(delay);
    }
    expect(store.grantCalls).toBe(0);
    FakeSocket.last().serverClose(1006);
    await vi.advanceTimersByTimeAsync(4000);
    expect(store.grantCalls).toBe(1);
    expect(tokenOf(FakeSocket.last())).toBe(ann2);
    expect(app.token).toBe(ann2);
    expect(app.lastTokenRefreshAt).toBe(Date.now());
    expect(logged('WebSocketApp refresh ok — using fresh access_token')).toHaveLength(1);

    // Refreshed at 7 s; the reopens at 15 s, 31 s and 61 s fall inside the minute.
    for (const delay of [8000, 16_000, 30_000]) {
      FakeSocket.last().serverClose(1006);
      await vi.advanceTimersByTimeAsync(delay);
    }
    expect(store.grantCalls).toBe(1);
    FakeSocket.last().serverClose(1006);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(store.grantCalls).toBe(2);
    expect(tokenOf(FakeSocket.last())).toBe(ann3);
  });

  it('goes ahead with the old token when the refresh fails or there is nothing to refresh with', async () => {
    for (const [o, key] of [
      [{ grants: ['failed'] }, 'WebSocketApp token refresh failed'],
      [{ refresh: null }, 'WebSocketApp refresh skipped: no refresh_token in storage'],
    ] as const) {
      FakeSocket.made = [];
      mark = logMark();
      const { app } = setup(o as Setup);
      app.create(ann1);
      for (const delay of [1000, 2000, 4000]) {
        FakeSocket.last().serverClose(1006);
        await vi.advanceTimersByTimeAsync(delay);
      }
      expect(FakeSocket.made).toHaveLength(4);
      expect(tokenOf(FakeSocket.last())).toBe(ann1);
      expect(logged(key)).toHaveLength(1);
      expect(app.tokenRefreshInflight).toBe(false);
      app.close();
    }
  });

  it('takes a token another part of the page renewed instead of spending the refresh token', async () => {
    const { app, store } = setup();
    app.create(ann1);
    for (const delay of [1000, 2000]) {
      FakeSocket.last().serverClose(1006);
      await vi.advanceTimersByTimeAsync(delay);
    }
    expect(tokenOf(FakeSocket.last())).toBe(ann1);
    store.access = ann3;
    FakeSocket.last().serverClose(1006);
    await vi.advanceTimersByTimeAsync(4000);
    expect(store.grantCalls).toBe(0);
    expect(tokenOf(FakeSocket.last())).toBe(ann3);
  });
});

describe('authorization closes', () => {
  it.each([1008, 4001, 4401])(
    'code %i: one refresh and one retry, then no more reconnects',
    async (code) => {
      const { app, store } = setup();
      await openWith(app);
      FakeSocket.last().serverClose(code, 'invalid token');
      await flush();
      expect(store.grantCalls).toBe(1);
      expect(FakeSocket.made).toHaveLength(2);
      expect(tokenOf(FakeSocket.last())).toBe(ann2);

      FakeSocket.last().serverClose(code, 'invalid token');
      await vi.advanceTimersByTimeAsync(10 * 60_000);
      expect(FakeSocket.made).toHaveLength(2);
      expect(store.grantCalls).toBe(1);
      expect(app.state).toBe('closed');
      expect(app.lastCloseReason).toBe(`invalid token (${closeHint(code)})`);
      expect(logged('WebSocketApp not reconnecting (auth)')).toEqual([{ code }]);
    },
  );

  it('stops at once when no fresh token can be had', async () => {
    const { app } = setup({ grants: ['rejected'] });
    await openWith(app);
    FakeSocket.last().serverClose(4001);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(FakeSocket.made).toHaveLength(1);
    expect(logged('WebSocketApp not reconnecting (auth)')).toEqual([
      { code: 4001, reason: 'no fresh token' },
    ]);
  });

  it('retries with a token renewed elsewhere even inside the refresh spacing', async () => {
    const { app, store } = setup();
    await openWith(app);
    FakeSocket.last().serverClose(4001);
    await flush();
    FakeSocket.last().serverOpen();
    await vi.advanceTimersByTimeAsync(20_000);
    store.access = ann3;
    FakeSocket.last().serverClose(4001);
    await flush();
    expect(store.grantCalls).toBe(1);
    expect(tokenOf(FakeSocket.last())).toBe(ann3);
  });

  it('opens again when the page kicks it after the refusal', async () => {
    const { app, store, signals } = setup({ grants: ['failed'] });
    await openWith(app);
    FakeSocket.last().serverClose(4401);
    await flush();
    expect(FakeSocket.made).toHaveLength(1);
    store.access = ann2;
    signals().focus();
    await flush();
    expect(FakeSocket.made).toHaveLength(2);
    expect(tokenOf(FakeSocket.last())).toBe(ann2);
  });
});

describe('kick, reconnectNow and the network signals', () => {
  it('kick reopens only a socket that is down, at once, with the stored token', async () => {
    const { app, store } = setup();
    app.kick('focus');
    expect(FakeSocket.made).toHaveLength(0);
    app.create(ann1);
    app.kick('focus');
    expect(FakeSocket.made).toHaveLength(1);
    FakeSocket.last().serverOpen();
    app.kick('focus');
    expect(FakeSocket.made).toHaveLength(1);

    FakeSocket.last().serverClose(1006);
    FakeSocket.last().serverClose(1006);
    expect(app.reconnectAttempts).toBe(0);
    await vi.advanceTimersByTimeAsync(1000);
    FakeSocket.last().serverClose(1006);
    expect(app.reconnectAttempts).toBe(1);
    store.access = ann2;
    app.kick('visibilitychange visible');
    await flush();
    expect(FakeSocket.made).toHaveLength(3);
    expect(tokenOf(FakeSocket.last())).toBe(ann2);
    expect(app.reconnectAttempts).toBe(0);
    // The back-off timer of the earlier close was cancelled.
    await vi.advanceTimersByTimeAsync(5000);
    expect(FakeSocket.made).toHaveLength(3);
    expect(logged('WebSocketApp kick → reconnect')).toEqual(['visibilitychange visible']);
  });

  it('reconnectNow reopens even an open socket, coalescing calls within a second', async () => {
    const { app, signals } = setup();
    await openWith(app);
    signals().online();
    await flush();
    expect(FakeSocket.made).toHaveLength(2);
    expect(FakeSocket.made[0]!.closedByPage).toBe(true);
    await vi.advanceTimersByTimeAsync(400);
    signals().wake(42_000);
    await flush();
    expect(FakeSocket.made).toHaveLength(2);
    expect(logged('WebSocketApp reconnectNow coalesced')).toEqual(['wake (slept ~42000ms)']);
    await vi.advanceTimersByTimeAsync(600);
    signals().wake(42_000);
    await flush();
    expect(FakeSocket.made).toHaveLength(3);
    expect(logged('WebSocketApp reconnectNow')).toEqual(['online event', 'wake (slept ~42000ms)']);
  });

  it('does nothing for network signals once closed', async () => {
    const { app, signals } = setup();
    await openWith(app);
    app.close();
    for (const signal of ['online', 'focus', 'visible'] as const) signals()[signal]();
    signals().wake(20_000);
    await flush();
    expect(FakeSocket.made).toHaveLength(1);
  });
});

describe('account switch', () => {
  it('leaves an open socket alone for the same user and reopens for another', async () => {
    const { app } = setup();
    await openWith(app);
    app.ensureAccount(ann2);
    expect(FakeSocket.made).toHaveLength(1);
    expect(app.state).toBe('open');
    app.ensureAccount(bob1);
    expect(FakeSocket.made).toHaveLength(2);
    expect(tokenOf(FakeSocket.last())).toBe(bob1);
    expect(
      logged("WebSocketApp account changed — reconnecting with the new user's token"),
    ).toHaveLength(1);
  });

  it('opens when there is no current token, and tells opaque tokens apart only by value', async () => {
    const { app } = setup();
    app.ensureAccount(ann1);
    expect(FakeSocket.made).toHaveLength(1);
    app.create('opaque-1');
    app.ensureAccount('opaque-1');
    expect(FakeSocket.made).toHaveLength(2);
    app.ensureAccount('opaque-2');
    expect(FakeSocket.made).toHaveLength(3);
  });
});

describe('sending', () => {
  it('sends only while open and keeps the counters and cut texts', async () => {
    const { app } = setup();
    expect(app.send({ type: 'candidate' })).toBe(false);
    expect(logged('WebSocketApp send skipped — state')).toEqual(['idle']);
    const s = await openWith(app);
    const sdp = 'v=0\r\n' + 'a'.repeat(600);
    expect(app.send({ type: 'offer', sdp })).toBe(true);
    const text = JSON.stringify({ type: 'offer', sdp });
    expect(s.sent).toEqual([text]);
    expect(app.messagesSent).toBe(1);
    expect(app.lastSend).toBe(text.slice(0, 200) + '…');
    expect(app.lastOfferSent).toBe(text);
    expect(logged('WS send')).toEqual([text.slice(0, 500) + '…']);

    expect(app.send({ type: 'candidate', candidate: 'c' })).toBe(true);
    expect(app.lastSend).toBe('{"type":"candidate","candidate":"c"}');
    expect(app.lastOfferSent).toBe(text);

    s.failSend = true;
    expect(app.send({ type: 'candidate' })).toBe(false);
    expect(logged('WebSocketApp send error')).toEqual(['socket buffer full']);
    expect(app.messagesSent).toBe(2);
  });
});

describe('receiving', () => {
  it('counts every frame, hands parsed ones to listeners and status pushes to the store', async () => {
    const { app, statuses } = setup();
    const heard: unknown[] = [];
    const stop = app.addSignalingListener((m) => heard.push(m));
    app.addSignalingListener(() => {
      throw new Error('bad listener');
    });
    const s = await openWith(app);
    await vi.advanceTimersByTimeAsync(5000);
    const answer = { type: 'answer', sdp: 'v=0\r\n', session_id: 's1', device_uuid: 'd1' };
    const status = { uuid: 'd1', name: 'Shop', is_online: false, mode: 'arm' };
    s.push(answer);
    s.push('not json');
    s.push('[1,2]');
    s.push({ type: 'device_status', data: status });
    s.push({ type: 'error', code: 404, error: 'device not found', data: { session_id: 's1' } });
    expect(app.messagesReceived).toBe(5);
    expect(app.lastMessageAt).toBe(Date.now());
    expect(heard).toEqual([
      answer,
      { type: 'device_status', data: status },
      { type: 'error', code: 404, error: 'device not found', data: { session_id: 's1' } },
    ]);
    expect(statuses).toEqual([status]);
    expect(logged('signaling listener error')).toHaveLength(3);
    expect(logged('signaling answer <-')).toEqual([
      {
        type: 'answer',
        sessionId: 's1',
        deviceUuid: 'd1',
        sdpLength: 5,
        keys: ['type', 'sdp', 'session_id', 'device_uuid'],
      },
    ]);
    expect(logged('signaling error <-')).toEqual([{ sessionId: 's1', error: 'device not found' }]);

    stop();
    s.push(answer);
    expect(heard).toHaveLength(3);
  });
});

describe('probe', () => {
  it('does nothing before a URL exists, then stores what the native probe says', async () => {
    let answer: Promise<ProbeResult> = Promise.resolve({ status: 101, body: '' });
    const urls: string[] = [];
    const { app } = setup({
      probe: (url) => {
        urls.push(url);
        return answer;
      },
    });
    await app.probe();
    expect(urls).toEqual([]);
    app.create(ann1);
    const pending = app.probe();
    expect(app.probing).toBe(true);
    await pending;
    expect([app.probing, app.probeResult]).toEqual([false, { status: 101, body: '' }]);
    expect(urls).toEqual([app.url]);

    answer = Promise.reject(new Error('connection refused'));
    await app.probe();
    expect(app.probeResult).toEqual({ status: 0, body: 'connection refused' });
    expect(logged('WebSocketApp probe error')).toEqual(['connection refused']);
  });
});

describe('one socket per page', () => {
  it('a new instance closes the previous one, removes its listeners and retires it', async () => {
    const first = setup();
    const s = await openWith(first.app);
    const second = setup();
    expect(s.closedByPage).toBe(true);
    expect(first.app.state).toBe('idle');
    expect(first.uninstalled()).toBe(1);
    first.app.create(ann1);
    expect(FakeSocket.made).toHaveLength(1);
    expect(logged('WebSocketApp create refused — this instance was replaced')).toHaveLength(1);
    second.app.create(ann1);
    expect(FakeSocket.made).toHaveLength(2);
  });
});

describe('overtaken steps', () => {
  it('a refresh that finishes after the user switched does not reopen with the old account', async () => {
    let finishGrant: (outcome: RefreshOutcome) => void = () => undefined;
    let access = ann1;
    const app = new WebSocketApp({
      socketBase: () => base,
      WebSocket: FakeSocket,
      tokens: {
        stored: async () => access,
        hasRefreshToken: async () => true,
        refresh: () =>
          new Promise<RefreshOutcome>((resolve) => {
            finishGrant = (outcome) => {
              access = ann2;
              resolve(outcome);
            };
          }),
      },
    });
    await openWith(app);
    FakeSocket.last().serverClose(4001);
    await flush();
    expect(app.tokenRefreshInflight).toBe(true);
    app.close();
    access = bob1;
    app.create(bob1);
    finishGrant('ok');
    await flush();
    expect(FakeSocket.made.map(tokenOf)).toEqual([ann1, bob1]);
    expect(app.token).toBe(bob1);
    expect(app.tokenRefreshInflight).toBe(false);
  });
});
