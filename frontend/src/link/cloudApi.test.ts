import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installNative, fakeSecrets } from '../testing/nativeStub';
import { CloudApiError } from './cloudApi';
import { builtinEnv } from './env';
import { createLink, type Link } from './link';

interface Call {
  method: string;
  url: string;
  headers: Record<string, string>;
  body: string;
}

function setup(opts: {
  api: (call: Call) => { status: number; body: string };
  token?: (
    form: URLSearchParams,
  ) => { status: number; body: string } | Promise<{ status: number; body: string }>;
  secrets?: Record<string, string>;
}) {
  const secrets = fakeSecrets();
  for (const [k, v] of Object.entries(opts.secrets ?? {})) secrets.values.set(k, v);
  const apiCalls: Call[] = [];
  const tokenCalls: URLSearchParams[] = [];
  const logoutCalls: string[][] = [];
  installNative({
    ...secrets.impl,
    ApiRequest: async (
      method: string,
      url: string,
      headers: Record<string, string>,
      body: string,
    ) => {
      const call = { method, url, headers, body };
      apiCalls.push(call);
      return opts.api(call);
    },
    KeycloakTokenRequest: async (_u: string, _r: string, form: string) => {
      const f = new URLSearchParams(form);
      tokenCalls.push(f);
      return opts.token ? opts.token(f) : { status: 400, body: '{"error":"invalid_grant"}' };
    },
    KeycloakLogout: async (...args: string[]) => {
      logoutCalls.push(args);
      return { status: 204, body: '' };
    },
  });
  return { secrets: secrets.values, apiCalls, tokenCalls, logoutCalls };
}

const tokenReply = (access: string, refresh: string) => ({
  status: 200,
  body: JSON.stringify({ access_token: access, refresh_token: refresh, expires_in: 300 }),
});

let link: Link;
// How often the link reported that the account's session is over.
let ended = 0;
beforeEach(() => {
  localStorage.clear();
  link = createLink();
  link.envStore.set({ ...builtinEnv(), URL: 'https://cloud.test/api/' });
  ended = 0;
  link.session.onEnded(() => ended++);
});

// The shared refresh is forgotten on the turn after it settles.
afterEach(() => new Promise((r) => setTimeout(r, 0)));

describe('cloudApi', () => {
  it('joins the base URL, sends the stored token and parses JSON', async () => {
    const t = setup({
      api: () => ({ status: 200, body: '[{"uuid":"a"}]' }),
      secrets: { accessToken: 'A1' },
    });
    const res = await link.cloudApi.get('/devices/');
    expect(res.data).toEqual([{ uuid: 'a' }]);
    expect(t.apiCalls[0].url).toBe('https://cloud.test/api/devices/');
    expect(t.apiCalls[0].headers.Authorization).toBe('Bearer A1');
  });

  it('sends JSON bodies with a content type and keeps text bodies as they are', async () => {
    const t = setup({ api: () => ({ status: 200, body: '' }), secrets: { accessToken: 'A1' } });
    const res = await link.cloudApi.request({
      method: 'patch',
      url: 'devices/x/',
      data: { name: 'Gate' },
    });
    expect(res.data).toBeNull();
    expect(t.apiCalls[0]).toMatchObject({ method: 'PATCH', body: '{"name":"Gate"}' });
    expect(t.apiCalls[0].headers['Content-Type']).toBe('application/json');
    await link.cloudApi.post('x/', 'raw text', { headers: { 'Content-Type': 'text/plain' } });
    expect(t.apiCalls[1]).toMatchObject({
      body: 'raw text',
      headers: { 'Content-Type': 'text/plain' },
    });
  });

  it('401 → refresh → retries once with the new token; a second 401 throws without refreshing again', async () => {
    const t = setup({
      api: () => ({ status: 401, body: '{"detail":"expired"}' }),
      token: () => tokenReply('A2', 'R2'),
      secrets: { accessToken: 'A1', refreshToken: 'R1' },
    });
    const err = await link.cloudApi.get('devices/').catch((e: unknown) => e);
    expect(err).toBeInstanceOf(CloudApiError);
    expect((err as CloudApiError).message).toBe('Request failed with status code 401');
    expect((err as CloudApiError).response).toEqual({ status: 401, data: { detail: 'expired' } });
    expect((err as CloudApiError).config.url).toBe('https://cloud.test/api/devices/');
    expect(t.tokenCalls).toHaveLength(1);
    expect(t.tokenCalls[0].get('grant_type')).toBe('refresh_token');
    expect(t.tokenCalls[0].get('refresh_token')).toBe('R1');
    expect(t.apiCalls.map((c) => c.headers.Authorization)).toEqual(['Bearer A1', 'Bearer A2']);
    expect(t.secrets.get('refreshToken')).toBe('R2');
    expect(link.cloudApi.defaults.headers.common.Authorization).toBe('Bearer A2');
  });

  it('a retried request that succeeds returns its data', async () => {
    let n = 0;
    setup({
      api: () => (n++ === 0 ? { status: 403, body: '' } : { status: 200, body: '{"ok":1}' }),
      token: () => tokenReply('A2', 'R2'),
      secrets: { accessToken: 'A1', refreshToken: 'R1' },
    });
    expect((await link.cloudApi.get('servers/')).data).toEqual({ ok: 1 });
    expect(ended).toBe(0);
  });

  it('403 without a refresh token signs out', async () => {
    const t = setup({
      api: () => ({ status: 403, body: 'denied' }),
      secrets: { accessToken: 'A1' },
    });
    const err = (await link.cloudApi.get('devices/').catch((e: unknown) => e)) as CloudApiError;
    expect(err.response).toEqual({ status: 403, data: 'denied' });
    expect(ended).toBe(1);
    expect(t.tokenCalls).toHaveLength(0);
  });

  it.each([
    ['rejected grant signs out', { status: 400, body: '{"error":"invalid_grant"}' }, false],
    [
      'unreachable identity server keeps the session',
      { status: 0, body: 'connection refused' },
      true,
    ],
  ])('refresh failure: %s', async (_name, reply, staysIn) => {
    setup({
      api: () => ({ status: 401, body: '' }),
      token: () => reply,
      secrets: { accessToken: 'A1', refreshToken: 'R1' },
    });
    await expect(link.cloudApi.get('devices/')).rejects.toBeInstanceOf(CloudApiError);
    expect(ended === 0).toBe(staysIn);
  });

  it('two requests meeting 401 together share one refresh', async () => {
    let release: () => void = () => undefined;
    const gate = new Promise<void>((r) => (release = r));
    const t = setup({
      api: (c) =>
        c.headers.Authorization === 'Bearer A2'
          ? { status: 200, body: '1' }
          : { status: 401, body: '' },
      token: async () => {
        await gate;
        return tokenReply('A2', 'R2');
      },
      secrets: { accessToken: 'A1', refreshToken: 'R1' },
    });
    const both = Promise.all([link.cloudApi.get('a/'), link.cloudApi.get('b/')]);
    await vi.waitFor(() => expect(t.tokenCalls).toHaveLength(1));
    release();
    const results = await both;
    expect(results.map((r) => r.data)).toEqual([1, 1]);
    expect(t.tokenCalls).toHaveLength(1);
  });

  it('a request whose token was renewed meanwhile retries with the new one without refreshing', async () => {
    const t = setup({
      api: (c) => {
        if (c.headers.Authorization === 'Bearer A1') {
          // another request of this page renewed the token while this one was out
          void link.tokens.write('accessToken', 'A9');
          return { status: 401, body: '' };
        }
        return { status: 200, body: '"ok"' };
      },
      secrets: { accessToken: 'A1', refreshToken: 'R1' },
    });
    expect((await link.cloudApi.get('a/')).data).toBe('ok');
    expect(t.tokenCalls).toHaveLength(0);
  });

  it('without the native binding it refuses instead of trying the browser', async () => {
    installNative({});
    await expect(link.cloudApi.get('devices/')).rejects.toThrow(/desktop bindings/);
  });
});

describe('cloud tokens in memory', () => {
  function counted(values: Record<string, string>) {
    const secrets = fakeSecrets();
    for (const [k, v] of Object.entries(values)) secrets.values.set(k, v);
    const reads: string[] = [];
    const writes: string[] = [];
    return {
      secrets: secrets.values,
      reads,
      writes,
      impl: {
        ...secrets.impl,
        SecureStoreGet: async (k: string) => {
          reads.push(k);
          return secrets.values.get(k) ?? null;
        },
        SecureStoreSet: async (k: string, v: string) => {
          writes.push(k);
          secrets.values.set(k, v);
        },
      },
    };
  }

  it('reads the access token from the credential store once for many requests', async () => {
    const store = counted({ accessToken: 'A1' });
    const auth: string[] = [];
    installNative({
      ...store.impl,
      ApiRequest: async (_m: string, _u: string, headers: Record<string, string>) => {
        auth.push(headers.Authorization);
        return { status: 200, body: '' };
      },
    });
    await Promise.all(Array.from({ length: 5 }, () => link.cloudApi.get('devices/')));
    for (let i = 0; i < 5; i++) await link.cloudApi.get('servers/');
    expect(auth).toEqual(Array(10).fill('Bearer A1'));
    expect(store.reads).toEqual(['accessToken']);
  });

  it('writes a token only when it changed and sends the renewed one without reading again', async () => {
    const store = counted({ accessToken: 'A1', refreshToken: 'R1' });
    const auth: Array<string | undefined> = [];
    installNative({
      ...store.impl,
      ApiRequest: async (_m: string, _u: string, headers: Record<string, string>) => {
        auth.push(headers.Authorization);
        return auth.length === 1 ? { status: 401, body: '' } : { status: 200, body: '' };
      },
      KeycloakTokenRequest: async () => ({
        status: 200,
        body: JSON.stringify({ access_token: 'A2', refresh_token: 'R1' }),
      }),
    });
    await link.cloudApi.get('a/');
    await link.cloudApi.get('b/');
    expect(store.writes).toEqual(['accessToken']);
    expect(store.secrets.get('accessToken')).toBe('A2');
    expect(store.reads.filter((k) => k === 'accessToken')).toHaveLength(1);
    await link.session.signOut();
    expect(store.secrets.size).toBe(0);
    await link.cloudApi.get('c/');
    expect(auth).toEqual(['Bearer A1', 'Bearer A2', 'Bearer A2', undefined]);
  });
});

describe('session', () => {
  it('refreshCloudTokens with no stored refresh token does nothing', async () => {
    const t = setup({ api: () => ({ status: 200, body: '' }) });
    expect(await link.session.refreshCloudTokens()).toBe('no-token');
    expect(t.tokenCalls).toHaveLength(0);
  });

  it.each([
    ['restored', tokenReply('A2', 'R2'), 'restored', { accessToken: 'A2', refreshToken: 'R2' }],
    [
      'rejected',
      { status: 400, body: '{"error":"invalid_grant","error_description":"Token is not active"}' },
      'rejected',
      {},
    ],
    ['offline', { status: 0, body: '' }, 'offline', { accessToken: 'A1', refreshToken: 'R1' }],
  ])('start-up restore: %s', async (_n, reply, outcome, left) => {
    const t = setup({
      api: () => ({ status: 200, body: '' }),
      token: () => reply,
      secrets: { accessToken: 'A1', refreshToken: 'R1' },
    });
    expect(await link.session.restoreSession()).toBe(outcome);
    expect(Object.fromEntries(t.secrets)).toEqual(left);
    expect(ended).toBe(0);
  });

  it('sign-out ends the identity session, removes tokens and saved appliance sessions', async () => {
    const t = setup({
      api: () => ({ status: 200, body: '' }),
      secrets: { accessToken: 'A1', refreshToken: 'R1', tokenExpiresIn: '300' },
    });
    localStorage.setItem('localConn:dev-1', '{"ip":"10.0.0.2"}');
    localStorage.setItem('localConn:preferRemote:dev-1', '1');
    localStorage.setItem('appTheme', 'dark');
    Object.assign(link.localConnection, {
      active: true,
      deviceUuid: 'dev-1',
      password: 'appliance-pw',
      accessToken: 'LA',
    });
    await link.session.signOut();
    expect(link.localConnection).toMatchObject({
      active: false,
      password: '',
      accessToken: '',
      deviceUuid: null,
    });
    expect(t.logoutCalls).toHaveLength(1);
    expect(t.logoutCalls[0][3]).toBe('R1');
    expect(t.secrets.size).toBe(0);
    expect(Object.keys(localStorage)).toEqual(['appTheme']);
    expect(ended).toBe(1);
  });
});
