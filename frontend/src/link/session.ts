import { info, warn } from '../core/log';
import { appStore, userStore } from '../core/stores/app';
import { localKeys, removeLocal, secureStore } from '../core/storage';
import { singleton } from '../core/singleton';
import { cloudApi } from './cloudApi';
import { localConnection } from './localConnection';
import {
  IdentityError,
  identityLogout,
  refreshGrant,
  userInfo,
  type TokenResponse,
} from './identity';

export type RefreshOutcome = 'ok' | 'no-token' | 'rejected' | 'failed';

interface SessionState {
  inflight: Promise<RefreshOutcome> | null;
  teardowns: Array<() => unknown>;
}

const state: SessionState = singleton('cloudSession', () => ({ inflight: null, teardowns: [] }));

cloudApi.refresher = () => refreshCloudTokens();

export async function storeTokens(tokens: TokenResponse, interactive: boolean): Promise<void> {
  await secureStore.save('accessToken', tokens.access_token);
  if (tokens.refresh_token) await secureStore.save('refreshToken', tokens.refresh_token);
  if (interactive && tokens.expires_in !== undefined) {
    await secureStore.save('tokenExpiresIn', String(tokens.expires_in));
  }
  cloudApi.defaults.headers.common.Authorization = `Bearer ${tokens.access_token}`;
}

// One refresh for every caller: whoever meets an expired token while a refresh is running
// waits for that one instead of spending the (single-use) refresh token again.
export function refreshCloudTokens(): Promise<RefreshOutcome> {
  state.inflight ??= (async (): Promise<RefreshOutcome> => {
    const refreshToken = await secureStore.read('refreshToken');
    if (!refreshToken) return 'no-token';
    try {
      const tokens = await refreshGrant(refreshToken);
      if (!tokens.access_token) return 'failed';
      await storeTokens(tokens, false);
      return 'ok';
    } catch (err) {
      warn({ 'token refresh failed': err instanceof Error ? err.message : String(err) });
      return err instanceof IdentityError && err.rejectedGrant ? 'rejected' : 'failed';
    }
  })().finally(() => {
    setTimeout(() => {
      state.inflight = null;
    }, 0);
  });
  return state.inflight;
}

export async function loadUserProfile(): Promise<void> {
  const token = await secureStore.read('accessToken');
  if (!token) return;
  try {
    const u = await userInfo(token);
    userStore.setUser({
      email: u.email ?? '',
      first_name: u.given_name ?? u.name ?? '',
      last_name: u.family_name ?? '',
      ceip: false,
    });
    if (typeof u.preferred_username === 'string') userStore.setUserName(u.preferred_username);
  } catch (err) {
    warn({ 'setCurrentUser failed': err instanceof Error ? err.message : String(err) });
  }
}

export async function completeSignIn(tokens: TokenResponse): Promise<void> {
  await storeTokens(tokens, true);
  await loadUserProfile();
  appStore.setAuth(true);
}

export type RestoreOutcome = 'none' | 'restored' | 'rejected' | 'offline';

// Start-up: renew the stored session. Tokens are dropped only when the identity server
// refuses them; an unreachable server keeps them for the next start.
export async function restoreSession(): Promise<RestoreOutcome> {
  const refreshToken = await secureStore.read('refreshToken');
  if (!refreshToken) return 'none';
  try {
    const tokens = await refreshGrant(refreshToken);
    await storeTokens({ ...tokens, refresh_token: tokens.refresh_token ?? refreshToken }, false);
    appStore.setAuth(true);
    void loadUserProfile();
    return 'restored';
  } catch (err) {
    const message = err instanceof Error ? err.message : String(err);
    if (err instanceof IdentityError && err.rejectedGrant) {
      warn({ 'session restore failed': message });
      await secureStore.remove('accessToken');
      await secureStore.remove('refreshToken');
      return 'rejected';
    }
    warn({ 'session restore failed': message, kept: 'tokens kept: identity server unreachable' });
    return 'offline';
  }
}

// Connection layers register how to tear themselves down before the account is left.
export function onSignOut(teardown: () => unknown): () => void {
  state.teardowns.push(teardown);
  return () => {
    state.teardowns = state.teardowns.filter((t) => t !== teardown);
  };
}

export async function signOut(): Promise<void> {
  info('logout: tearing down connections (WS + main PC + feed pool)');
  for (const teardown of [...state.teardowns]) {
    try {
      await teardown();
    } catch {
      // a failing teardown must not keep the user signed in
    }
  }
  const refreshToken = await secureStore.read('refreshToken');
  if (refreshToken) {
    try {
      await identityLogout(refreshToken);
    } catch (err) {
      warn({ 'keycloak logout failed': err instanceof Error ? err.message : String(err) });
    }
  }
  await secureStore.clear();
  // Saved appliance sessions belong to this account; the next one must not inherit them.
  for (const key of localKeys()) if (key.startsWith('localConn:')) removeLocal(key);
  localConnection.forget();
  delete cloudApi.defaults.headers.common.Authorization;
  appStore.setAuth(false);
}
