import { callNative, hasNative, type HttpResponse } from '../core/native';
import type { EnvConfig } from './env';

// Identity-server operations. Every failure carries the server's own explanation when it
// gave one, plus the status and raw body for callers that need to tell a rejected grant
// from an unreachable server.
export class IdentityError extends Error {
  constructor(
    message: string,
    readonly status: number,
    readonly body: string,
  ) {
    super(message);
    this.name = 'IdentityError';
  }

  // The server answered and refused the grant (expired, revoked or unknown token).
  get rejectedGrant(): boolean {
    return this.status >= 400 && this.status < 500 && /invalid_grant/i.test(this.body);
  }
}

export interface TokenResponse {
  access_token: string;
  refresh_token?: string;
  expires_in?: number;
  [key: string]: unknown;
}

export function tokenEndpoint(config: EnvConfig): string {
  return `${config.KEYCLOAK_URL.replace(/\/+$/, '')}/realms/${config.KEYCLOAK_REALM}/protocol/openid-connect/token`;
}

export function errorMessageOf(body: string): string {
  try {
    const parsed: unknown = JSON.parse(body);
    if (parsed && typeof parsed === 'object') {
      const p = parsed as { error_description?: unknown; error?: unknown };
      if (typeof p.error_description === 'string' && p.error_description)
        return p.error_description;
      if (typeof p.error === 'string' && p.error) return p.error;
    }
  } catch {
    // not JSON: the raw body explains itself
  }
  return body || 'Unknown Keycloak error';
}

export function parseIdentityResponse<T>(res: HttpResponse): T {
  if (res.status !== 200) throw new IdentityError(errorMessageOf(res.body), res.status, res.body);
  try {
    return JSON.parse(res.body) as T;
  } catch {
    throw new IdentityError(res.body || 'Unknown Keycloak error', res.status, res.body);
  }
}

function form(fields: Record<string, string>): string {
  return new URLSearchParams(fields).toString();
}

export async function postTokenForm(config: EnvConfig, body: string): Promise<HttpResponse> {
  if (hasNative('KeycloakTokenRequest')) {
    return callNative('KeycloakTokenRequest', config.KEYCLOAK_URL, config.KEYCLOAK_REALM, body);
  }
  const res = await fetch(tokenEndpoint(config), {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', Accept: 'application/json' },
    body,
  });
  return { status: res.status, body: await res.text() };
}

function withSecret(fields: Record<string, string>, config: EnvConfig): Record<string, string> {
  return config.KEYCLOAK_CLIENT_SECRET
    ? { ...fields, client_secret: config.KEYCLOAK_CLIENT_SECRET }
    : fields;
}

export function passwordGrantForm(config: EnvConfig, username: string, password: string): string {
  return form(
    withSecret(
      {
        grant_type: 'password',
        client_id: config.KEYCLOAK_CLIENT_ID,
        username,
        password,
        scope: 'openid',
      },
      config,
    ),
  );
}

export function refreshGrantForm(config: EnvConfig, refreshToken: string): string {
  return form(
    withSecret(
      {
        grant_type: 'refresh_token',
        client_id: config.KEYCLOAK_CLIENT_ID,
        refresh_token: refreshToken,
      },
      config,
    ),
  );
}

export async function passwordGrant(
  config: EnvConfig,
  username: string,
  password: string,
): Promise<TokenResponse> {
  return parseIdentityResponse<TokenResponse>(
    await postTokenForm(config, passwordGrantForm(config, username, password)),
  );
}

export async function refreshGrant(
  config: EnvConfig,
  refreshToken: string,
): Promise<TokenResponse> {
  return parseIdentityResponse<TokenResponse>(
    await postTokenForm(config, refreshGrantForm(config, refreshToken)),
  );
}

export async function browserSignIn(c: EnvConfig): Promise<TokenResponse> {
  if (!hasNative('KeycloakAuthorize')) {
    throw new Error('Browser login is only available from inside the desktop app.');
  }
  return parseIdentityResponse<TokenResponse>(
    await callNative('KeycloakAuthorize', c.KEYCLOAK_URL, c.KEYCLOAK_REALM, c.KEYCLOAK_CLIENT_ID),
  );
}

export async function cancelBrowserSignIn(): Promise<void> {
  if (hasNative('KeycloakAuthorizeCancel')) await callNative('KeycloakAuthorizeCancel');
}

export interface UserInfo {
  email?: string;
  given_name?: string;
  name?: string;
  family_name?: string;
  preferred_username?: string;
  [key: string]: unknown;
}

export async function userInfo(c: EnvConfig, accessToken: string): Promise<UserInfo> {
  if (!hasNative('KeycloakUserInfo'))
    throw new Error('User info needs the desktop bindings, which are not available.');
  return parseIdentityResponse<UserInfo>(
    await callNative('KeycloakUserInfo', c.KEYCLOAK_URL, c.KEYCLOAK_REALM, accessToken),
  );
}

export async function identityLogout(c: EnvConfig, refreshToken: string): Promise<void> {
  if (!hasNative('KeycloakLogout'))
    throw new Error('Logout needs the desktop bindings, which are not available.');
  const res = await callNative(
    'KeycloakLogout',
    c.KEYCLOAK_URL,
    c.KEYCLOAK_REALM,
    c.KEYCLOAK_CLIENT_ID,
    refreshToken,
  );
  if (res.status < 200 || res.status >= 300)
    throw new IdentityError(errorMessageOf(res.body), res.status, res.body);
}
