import { describe, expect, it } from 'vitest';
import type { TranslationKey } from '../../core/i18n';
import { PairingFlow, POLL_EVERY_MS, POLL_LIMIT_MS, type PairAnswer } from './pairingFlow';

type Handler = (body: Record<string, unknown> | undefined, bearer?: string) => PairAnswer;

// A scripted appliance, a manual clock and recorders for toasts, opened URLs and calls.
function harness(routes: Record<string, Handler | Handler[]>, opts: { refuseUrls?: boolean } = {}) {
  let now = 0;
  const timers: { at: number; fn: () => void; id: number }[] = [];
  let seq = 0;
  const toasts: string[] = [];
  const opened: string[] = [];
  const calls: string[] = [];
  const flow = new PairingFlow({
    label: 'Depot',
    request: async (method, path, body, bearer) => {
      calls.push(`${method} ${path}`);
      const route = routes[`${method} ${path}`];
      if (!route) throw new Error(`unexpected ${method} ${path}`);
      const handler = Array.isArray(route) ? (route.length > 1 ? route.shift()! : route[0]) : route;
      return handler(body as Record<string, unknown> | undefined, bearer);
    },
    openUrl: (url) => {
      if (opts.refuseUrls || !/^https?:/.test(url)) return false;
      opened.push(url);
      return true;
    },
    toast: (text) => toasts.push(text),
    log: () => undefined,
    text: (key: TranslationKey, values) => (values ? `${key} ${JSON.stringify(values)}` : key),
    timers: {
      setTimeout: (fn, ms) => {
        timers.push({ at: now + ms, fn, id: ++seq });
        return seq;
      },
      clearTimeout: (id) => {
        const i = timers.findIndex((t) => t.id === id);
        if (i >= 0) timers.splice(i, 1);
      },
      now: () => now,
    },
  });
  const settle = () => new Promise((r) => setTimeout(r, 0));
  // Runs the clock forward, firing due timers and letting their promises settle.
  const advance = async (ms: number) => {
    const end = now + ms;
    for (;;) {
      timers.sort((a, b) => a.at - b.at);
      const next = timers[0];
      if (!next || next.at > end) break;
      timers.shift();
      now = next.at;
      next.fn();
      await settle();
      await settle();
    }
    now = end;
  };
  return { flow, toasts, opened, calls, advance, pendingTimers: () => timers.length };
}

const ok =
  (body: Record<string, unknown>, status = 200): Handler =>
  () => ({ status, body });
const login = ok({ access: 'tok1', need_to_change_password: false });
const profile = ok({ pk: 7 });
const started = ok({ status: 1, url: 'https://cloud.test/pair/?code=AB', user_code: 'AB' }, 201);
const pending = ok({ status: 1 });

describe('pairing dialog flow', () => {
  it('login → authorize → polls until accepted, then done with one toast', async () => {
    const h = harness({
      'POST /api/token/': login,
      'GET /api/profile/': profile,
      'POST /api/device_auth/': (body, bearer) => {
        expect(body).toEqual({ user: 7, source: 'wui' });
        expect(bearer).toBe('tok1');
        return started(undefined);
      },
      'GET /api/device_auth/me/': [pending, pending, ok({ status: 2 })],
    });
    await h.flow.continueLogin('admin', 'pw');
    expect(h.flow.step).toBe('authorize');
    expect(h.flow.userCode).toBe('AB');
    expect(h.opened).toEqual(['https://cloud.test/pair/?code=AB']);
    await h.advance(POLL_EVERY_MS * 2);
    expect(h.flow.step).toBe('authorize');
    await h.advance(POLL_EVERY_MS);
    expect(h.flow.step).toBe('done');
    expect(h.toasts).toEqual(['dev_pair_done_text {"name":"Depot"}']);
    expect(h.pendingTimers()).toBe(0);
  });

  it.each([
    [ok({ status: 3, error_code: 'user_rejected' }), 'dev_pair_failed {"error":"user_rejected"}'],
    [ok({ status: 3 }), 'dev_pair_failed {"error":"rejected"}'],
    [ok({ status: 4 }), 'dev_pair_expired'],
  ])('a poll answering %# returns to login with the reason', async (answer, error) => {
    const h = harness({
      'POST /api/token/': login,
      'GET /api/profile/': profile,
      'POST /api/device_auth/': started,
      'GET /api/device_auth/me/': answer,
    });
    await h.flow.continueLogin('admin', 'pw');
    await h.advance(POLL_EVERY_MS);
    expect(h.flow.step).toBe('login');
    expect(h.flow.error).toBe(error);
    expect(h.flow.busy).toBe(false);
    expect(h.toasts).toEqual([]);
  });

  it('a 404 poll means accepted; poll errors keep polling; five minutes without answer expire', async () => {
    const accepted = harness({
      'POST /api/token/': login,
      'GET /api/profile/': profile,
      'POST /api/device_auth/': started,
      'GET /api/device_auth/me/': [
        () => {
          throw new Error('socket hang up');
        },
        ok({ detail: 'gone' }, 500),
        ok({ detail: 'Not found.' }, 404),
      ],
    });
    await accepted.flow.continueLogin('admin', 'pw');
    await accepted.advance(POLL_EVERY_MS * 3);
    expect(accepted.flow.step).toBe('done');

    const silent = harness({
      'POST /api/token/': login,
      'GET /api/profile/': profile,
      'POST /api/device_auth/': started,
      'GET /api/device_auth/me/': pending,
    });
    await silent.flow.continueLogin('admin', 'pw');
    await silent.advance(POLL_LIMIT_MS - POLL_EVERY_MS);
    expect(silent.flow.step).toBe('authorize');
    await silent.advance(POLL_EVERY_MS);
    expect(silent.flow.step).toBe('login');
    expect(silent.flow.error).toBe('dev_pair_expired');
  });

  it('closing while polling stops the polls and no toast comes later', async () => {
    const h = harness({
      'POST /api/token/': login,
      'GET /api/profile/': profile,
      'POST /api/device_auth/': started,
      'GET /api/device_auth/me/': ok({ status: 2 }),
    });
    await h.flow.continueLogin('admin', 'pw');
    h.flow.close();
    await h.advance(POLL_EVERY_MS * 5);
    expect(h.calls.filter((c) => c.includes('/me/'))).toEqual([]);
    expect(h.toasts).toEqual([]);
  });

  it('closing during a login in flight drops its answer', async () => {
    let release: (a: PairAnswer) => void = () => undefined;
    const h = harness({ 'GET /api/profile/': profile, 'POST /api/device_auth/': started });
    const flow = h.flow;
    // A login that answers only after the dialog was closed.
    (flow as unknown as { deps: { request: unknown } }).deps.request = () =>
      new Promise<PairAnswer>((r) => (release = r));
    const running = flow.continueLogin('admin', 'pw');
    flow.close();
    release({ status: 200, body: { access: 't' } });
    await running;
    expect(flow.step).toBe('login');
    expect(flow.error).toBe('');
    expect(h.opened).toEqual([]);
  });

  it.each([
    [ok({ detail: 'No active account found' }, 401), 'No active account found'],
    [ok({ error: 'locked' }, 403), 'locked'],
    [ok({}, 502), 'HTTP 502'],
    [ok({ refresh: 'r' }), 'HTTP 200'],
  ])('a failed login (%#) stays at login with the reason', async (answer, reason) => {
    const h = harness({ 'POST /api/token/': answer });
    await h.flow.continueLogin('admin', 'bad');
    expect(h.flow.step).toBe('login');
    expect(h.flow.error).toBe(`dev_pair_failed ${JSON.stringify({ error: reason })}`);
    expect(h.flow.busy).toBe(false);
  });

  it('a profile without a numeric id fails with its HTTP status', async () => {
    const h = harness({ 'POST /api/token/': login, 'GET /api/profile/': ok({ id: 'seven' }) });
    await h.flow.continueLogin('admin', 'pw');
    expect(h.flow.error).toBe('dev_pair_failed {"error":"HTTP 200"}');
  });

  it('a forced password change checks locally, reports the appliance reason, then links', async () => {
    const h = harness({
      'POST /api/token/': ok({ access: 'old', need_to_change_password: true }),
      'PUT /api/profile/password/': [
        ok({ password: ['This password is too common.', 'Pick another.'] }, 400),
        (body, bearer) => {
          expect(body).toEqual({
            password_current: 'factory',
            password: 'n3w-secret',
            password_confirm: 'n3w-secret',
          });
          expect(bearer).toBe('old');
          return { status: 200, body: { access: 'new' } };
        },
      ],
      'GET /api/profile/': (_b, bearer) => {
        expect(bearer).toBe('new');
        return { status: 200, body: { id: 3 } };
      },
      'POST /api/device_auth/': started,
    });
    await h.flow.continueLogin('admin', 'factory');
    expect(h.flow.step).toBe('password');
    await h.flow.changePassword('short', 'short');
    expect(h.flow.error).toBe('dev_pair_pw_short {"n":8}');
    await h.flow.changePassword('n3w-secret', 'n3w-secreT');
    expect(h.flow.error).toBe('dev_pair_pw_mismatch');
    expect(h.calls).toEqual(['POST /api/token/']);
    await h.flow.changePassword('n3w-secret', 'n3w-secret');
    expect(h.flow.step).toBe('password');
    expect(h.flow.error).toBe('This password is too common. Pick another.');
    await h.flow.changePassword('n3w-secret', 'n3w-secret');
    expect(h.toasts).toEqual(['dev_pair_pw_changed']);
    expect(h.flow.password).toBe('n3w-secret');
    expect(h.flow.step).toBe('authorize');
  });

  it('an appliance linked elsewhere can be unlinked and linked in the same dialog', async () => {
    const h = harness({
      'POST /api/token/': login,
      'GET /api/profile/': profile,
      'POST /api/device_auth/': [ok({ status: 2 }), started],
      'POST /api/auth/user/unlink_from_cloud_account/': ok({}),
    });
    await h.flow.continueLogin('admin', 'pw');
    expect(h.flow.step).toBe('already');
    await h.flow.unlink();
    expect(h.flow.step).toBe('authorize');
  });

  it('an appliance that still reports a link after unlinking says so', async () => {
    const h = harness({
      'POST /api/token/': login,
      'GET /api/profile/': profile,
      'POST /api/device_auth/': ok({ status: 2 }),
      'POST /api/auth/user/unlink_from_cloud_account/': ok({}),
    });
    await h.flow.continueLogin('admin', 'pw');
    await h.flow.unlink();
    expect(h.flow.step).toBe('already');
    expect(h.flow.error).toBe('dev_pair_already');
  });

  it('a link address that is not a web page is not opened and nothing polls', async () => {
    const h = harness({
      'POST /api/token/': login,
      'GET /api/profile/': profile,
      'POST /api/device_auth/': ok({ status: 1, url: 'file:///etc/passwd', user_code: 'X' }),
    });
    await h.flow.continueLogin('admin', 'pw');
    expect(h.opened).toEqual([]);
    expect(h.toasts).toEqual(['dev_pair_bad_url']);
    expect(h.flow.step).toBe('login');
    expect(h.pendingTimers()).toBe(0);
  });
});
