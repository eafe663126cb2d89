import { info, warn } from '../core/log';
import type { CloudApi } from './cloudApi';
import type { CloudTokens } from './cloudTokens';
import type { EnvConfig } from './env';
import {
  IdentityError,
  identityLogout,
  refreshGrant,
  userInfo,
  type TokenResponse,
} from './identity';
import type { LocalConnection } from './localConnection';

export type RefreshOutcome = 'ok' | 'no-token' | 'rejected' | 'failed';
export type RestoreOutcome = 'none' | 'restored' | 'rejected' | 'offline';

export interface UserProfile {
  email: string;
  first_name: string;
  last_name: string;
  ceip: boolean;
  username?: string;
}

export interface SessionDeps {
  config: () => EnvConfig;
  tokens: CloudTokens;
  cloudApi: CloudApi;
  localConnection: LocalConnection;
}

// The account session: its tokens, one shared renewal, sign-in, start-up restore and
// sign-out. It reports what happened; the screens decide what the user sees.
export class Session {
  private inflight: Promise<RefreshOutcome> | null = null;
  private teardowns: Array<() => unknown> = [];
  private readonly endListeners = new Set<() => void>();

  constructor(private readonly deps: SessionDeps) {
    deps.cloudApi.refresher = () => this.refreshCloudTokens();
  }

  // The account is no longer signed in: signed out, or its tokens were refused.
  onEnded(listener: () => void): () => void {
    this.endListeners.add(listener);
    return () => this.endListeners.delete(listener);
  }

  ended(): void {
    for (const l of [...this.endListeners]) l();
  }

  async storeTokens(tokens: TokenResponse, interactive: boolean): Promise<void> {
    const store = this.deps.tokens;
    await store.write('accessToken', tokens.access_token);
    if (tokens.refresh_token) await store.write('refreshToken', tokens.refresh_token);
    if (interactive && tokens.expires_in !== undefined) {
      await store.write('tokenExpiresIn', String(tokens.expires_in));
    }
    this.deps.cloudApi.defaults.headers.common.Authorization = `Bearer ${tokens.access_token}`;
  }

  // One refresh for every caller: whoever meets an expired token while a refresh is running
  // waits for that one instead of spending the (single-use) refresh token again.
  refreshCloudTokens(): Promise<RefreshOutcome> {
    this.inflight ??= (async (): Promise<RefreshOutcome> => {
      const refreshToken = await this.deps.tokens.read('refreshToken');
      if (!refreshToken) return 'no-token';
      try {
        const tokens = await refreshGrant(this.deps.config(), refreshToken);
        if (!tokens.access_token) return 'failed';
        await this.storeTokens(tokens, false);
        return 'ok';
      } catch (err) {
        warn({ 'token refresh failed': err instanceof Error ? err.message : String(err) });
        return err instanceof IdentityError && err.rejectedGrant ? 'rejected' : 'failed';
      }
    })().finally(() => {
      setTimeout(() => {
        this.inflight = null;
      }, 0);
    });
    return this.inflight;
  }

  async loadUserProfile(): Promise<UserProfile | null> {
    const token = await this.deps.tokens.read('accessToken');
    if (!token) return null;
    try {
      const u = await userInfo(this.deps.config(), token);
      return {
        email: u.email ?? '',
        first_name: u.given_name ?? u.name ?? '',
        last_name: u.family_name ?? '',
        ceip: false,
        ...(typeof u.preferred_username === 'string' ? { username: u.preferred_username } : {}),
      };
    } catch (err) {
      warn({ 'setCurrentUser failed': err instanceof Error ? err.message : String(err) });
      return null;
    }
  }

  async completeSignIn(tokens: TokenResponse): Promise<UserProfile | null> {
    await this.storeTokens(tokens, true);
    return this.loadUserProfile();
  }

  // Start-up: renew the stored session. Tokens are dropped only when the identity server
  // refuses them; an unreachable server keeps them for the next start.
  async restoreSession(): Promise<RestoreOutcome> {
    const store = this.deps.tokens;
    const refreshToken = await store.read('refreshToken');
    if (!refreshToken) return 'none';
    try {
      const tokens = await refreshGrant(this.deps.config(), refreshToken);
      await this.storeTokens(
        { ...tokens, refresh_token: tokens.refresh_token ?? refreshToken },
        false,
      );
      return 'restored';
    } catch (err) {
      const message = err instanceof Error ? err.message : String(err);
      if (err instanceof IdentityError && err.rejectedGrant) {
        warn({ 'session restore failed': message });
        await store.remove('accessToken');
        await store.remove('refreshToken');
        return 'rejected';
      }
      warn({
        'session restore failed': message,
        kept: 'tokens kept: identity server unreachable',
      });
      return 'offline';
    }
  }

  // Connection layers register how to tear themselves down before the account is left.
  onSignOut(teardown: () => unknown): () => void {
    this.teardowns.push(teardown);
    return () => {
      this.teardowns = this.teardowns.filter((t) => t !== teardown);
    };
  }

  async signOut(): Promise<void> {
    info('logout: tearing down connections (WS + main PC + feed pool)');
    for (const teardown of [...this.teardowns]) {
      try {
        await teardown();
      } catch {
        // a failing teardown must not keep the user signed in
      }
    }
    const refreshToken = await this.deps.tokens.read('refreshToken');
    if (refreshToken) {
      try {
        await identityLogout(this.deps.config(), refreshToken);
      } catch (err) {
        warn({ 'keycloak logout failed': err instanceof Error ? err.message : String(err) });
      }
    }
    // Saved appliance sessions belong to this account; the next one must not inherit them.
    await this.deps.localConnection.signOutWipe();
    await this.deps.tokens.clear();
    delete this.deps.cloudApi.defaults.headers.common.Authorization;
    this.ended();
  }
}
