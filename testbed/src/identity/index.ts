import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import { randomBytes, randomUUID } from 'node:crypto';
import { exportJWK, generateKeyPair, createLocalJWKSet, jwtVerify, type JWTPayload } from 'jose';
import Provider, { type KoaContextLike } from 'oidc-provider';
import { closeServer, listen, LOOPBACK, readForm, sendJson } from '../cloud/http-util.ts';
import { loginPage } from './login-page.ts';
import { UserDirectory, userClaims, type User } from './users.ts';

/** Audience of the access tokens: the cloud account API and socket accept only these. */
export const CLOUD_AUDIENCE = 'urn:sentrova:cloud';
const TOKEN_SCOPE = 'openid profile email';
const OIDC_PREFIX = '/protocol/openid-connect';

export interface IdentityOptions {
  port?: number;
  realm?: string;
  clientId?: string;
  /** Host the realm only under the older "/auth/realms/<realm>" layout instead of "/realms/<realm>". */
  legacyLayout?: boolean;
  accessTokenTtlSeconds?: number;
  refreshTokenTtlSeconds?: number;
  users?: UserDirectory;
  /** The clock access tokens are checked against (milliseconds); tests move it to expire them. */
  now?: () => number;
}

export interface AccessClaims extends JWTPayload {
  sub: string;
  jti: string;
  sid: string;
}

export interface IdentityServer {
  /** Server URL as the client is configured with it (no realm, no trailing slash). */
  url: string;
  realm: string;
  clientId: string;
  realmBase: string;
  users: UserDirectory;
  /** Checks signature, issuer, audience, expiry and that the grant and the token were not revoked. */
  verifyAccessToken(token: string): Promise<AccessClaims>;
  setAccessTokenTtl(seconds: number): void;
  /** Access tokens issued so far to this user stop working; refresh tokens keep working. */
  expireAccessTokens(userId: string): void;
  /** Every grant of the user ends: access and refresh tokens stop working. */
  revokeUser(userId: string): Promise<void>;
  stop(): Promise<void>;
}

interface IssuedTokens {
  jtis: Set<string>;
  grantIds: Set<string>;
}

export async function startIdentity(options: IdentityOptions = {}): Promise<IdentityServer> {
  const realm = options.realm ?? 'sentrova';
  const clientId = options.clientId ?? 'sentrova-desktop';
  const users = options.users ?? new UserDirectory();
  let accessTokenTtl = options.accessTokenTtlSeconds ?? 300;
  const refreshTokenTtl = options.refreshTokenTtlSeconds ?? 1800;
  const now = options.now ?? Date.now;
  const realmPath = `${options.legacyLayout ? '/auth' : ''}/realms/${encodeURIComponent(realm)}`;

  const server = createServer();
  const port = await listen(server, options.port ?? 0);
  const url = `http://${LOOPBACK}:${port}`;
  const issuer = `${url}${realmPath}`;

  const { privateKey, publicKey } = await generateKeyPair('RS256', { extractable: true });
  const kid = randomUUID();
  const privateJwk = { ...(await exportJWK(privateKey)), kid, alg: 'RS256', use: 'sig' };
  const publicJwks = createLocalJWKSet({
    keys: [{ ...(await exportJWK(publicKey)), kid, alg: 'RS256', use: 'sig' }],
  });

  const issued = new Map<string, IssuedTokens>();
  const rejectedJtis = new Set<string>();
  const issuedFor = (accountId: string): IssuedTokens => {
    let entry = issued.get(accountId);
    if (!entry) {
      entry = { jtis: new Set(), grantIds: new Set() };
      issued.set(accountId, entry);
    }
    return entry;
  };

  const resourceServerInfo = () => ({
    scope: TOKEN_SCOPE,
    audience: CLOUD_AUDIENCE,
    accessTokenFormat: 'jwt',
    accessTokenTTL: accessTokenTtl,
    jwt: { sign: { alg: 'RS256' } },
  });

  const provider = new Provider(issuer, {
    clients: [
      {
        client_id: clientId,
        application_type: 'native',
        token_endpoint_auth_method: 'none',
        redirect_uris: [`http://${LOOPBACK}/callback`],
        grant_types: ['authorization_code', 'refresh_token', 'password'],
        response_types: ['code'],
      },
    ],
    jwks: { keys: [privateJwk] },
    cookies: { keys: [randomBytes(32).toString('hex')] },
    claims: {
      openid: ['sub'],
      email: ['email', 'email_verified'],
      profile: ['given_name', 'family_name', 'name', 'preferred_username'],
    },
    scopes: ['openid', 'profile', 'email', 'offline_access'],
    pkce: { required: () => true },
    features: {
      devInteractions: { enabled: false },
      userinfo: { enabled: false },
      revocation: { enabled: true },
      resourceIndicators: {
        enabled: true,
        defaultResource: () => CLOUD_AUDIENCE,
        getResourceServerInfo: () => resourceServerInfo(),
        useGrantedResource: () => true,
      },
    },
    routes: {
      authorization: `${OIDC_PREFIX}/auth`,
      token: `${OIDC_PREFIX}/token`,
      end_session: `${OIDC_PREFIX}/logout`,
      jwks: `${OIDC_PREFIX}/certs`,
      revocation: `${OIDC_PREFIX}/revoke`,
    },
    interactions: {
      url: (_ctx: unknown, interaction: { uid: string }) =>
        `${realmPath}/login-actions/${interaction.uid}`,
    },
    findAccount: (_ctx: unknown, id: string) => {
      const user = users.get(id);
      if (!user || !user.enabled) return undefined;
      return { accountId: id, claims: () => userClaims(user) };
    },
    issueRefreshToken: (_ctx: unknown, client: { grantTypeAllowed(type: string): boolean }) =>
      client.grantTypeAllowed('refresh_token'),
    rotateRefreshToken: true,
    expiresWithSession: () => false,
    extraTokenClaims: (
      _ctx: unknown,
      token: { kind: string; jti: string; accountId: string; grantId: string },
    ) => {
      if (token.kind !== 'AccessToken') return undefined;
      const entry = issuedFor(token.accountId);
      entry.jtis.add(token.jti);
      entry.grantIds.add(token.grantId);
      const user = users.get(token.accountId);
      return {
        sid: token.grantId,
        typ: 'Bearer',
        azp: clientId,
        ...(user ? { email: user.email, preferred_username: user.username } : {}),
      };
    },
    ttl: {
      AccessToken: () => accessTokenTtl,
      RefreshToken: () => refreshTokenTtl,
      Grant: refreshTokenTtl,
      Session: refreshTokenTtl,
      Interaction: 600,
      AuthorizationCode: 60,
      IdToken: () => accessTokenTtl,
    },
  });
  provider.on('server_error', (_ctx, error) => console.error('identity: server error', error));

  const newGrant = async (accountId: string): Promise<string> => {
    const grant = new provider.Grant({ accountId, clientId });
    grant.addOIDCScope(TOKEN_SCOPE);
    grant.addResourceScope(CLOUD_AUDIENCE, TOKEN_SCOPE);
    const grantId = await grant.save();
    issuedFor(accountId).grantIds.add(grantId);
    return grantId;
  };

  provider.registerGrantType(
    'password',
    async (ctx: KoaContextLike) => {
      const client = ctx.oidc.client;
      if (!client || !client.grantTypeAllowed('password')) {
        ctx.status = 400;
        ctx.body = {
          error: 'unauthorized_client',
          error_description: 'Client not allowed for direct access grants',
        };
        return;
      }
      const user = users.authenticate(
        ctx.oidc.params.username ?? '',
        ctx.oidc.params.password ?? '',
      );
      if (!user) {
        ctx.status = 401;
        ctx.body = { error: 'invalid_grant', error_description: 'Invalid user credentials' };
        return;
      }
      const grantId = await newGrant(user.id);
      const at = new provider.AccessToken({
        accountId: user.id,
        client,
        grantId,
        gty: 'password',
        scope: TOKEN_SCOPE,
      });
      at.resourceServer = new provider.ResourceServer(CLOUD_AUDIENCE, resourceServerInfo());
      const accessToken = await at.save();
      const rt = new provider.RefreshToken({
        accountId: user.id,
        client,
        grantId,
        gty: 'password',
        scope: TOKEN_SCOPE,
        resource: CLOUD_AUDIENCE,
        rotations: 0,
        iiat: Math.floor(Date.now() / 1000),
        expiresWithSession: false,
      });
      const refreshToken = await rt.save();
      ctx.body = {
        access_token: accessToken,
        expires_in: at.expiration,
        refresh_expires_in: rt.expiration,
        refresh_token: refreshToken,
        token_type: 'Bearer',
        scope: TOKEN_SCOPE,
      };
    },
    ['username', 'password', 'scope'],
  );

  const callback = provider.callback();

  const verifyAccessToken = async (token: string): Promise<AccessClaims> => {
    const { payload } = await jwtVerify(token, publicJwks, {
      issuer,
      audience: CLOUD_AUDIENCE,
      algorithms: ['RS256'],
      currentDate: new Date(now()),
    });
    const { sub, jti, sid } = payload as Partial<AccessClaims>;
    if (typeof sub !== 'string' || typeof jti !== 'string' || typeof sid !== 'string') {
      throw new Error('token lacks sub, jti or sid');
    }
    if (rejectedJtis.has(jti)) throw new Error('token was revoked');
    if (!(await provider.Grant.find(sid))) throw new Error('session ended');
    const user = users.get(sub);
    if (!user || !user.enabled) throw new Error('user disabled');
    return payload as AccessClaims;
  };

  const userInfo = async (req: IncomingMessage, res: ServerResponse): Promise<void> => {
    const header = req.headers.authorization ?? '';
    const match = /^Bearer\s+(\S+)$/i.exec(header);
    const unauthorized = (description: string) =>
      sendJson(
        res,
        401,
        { error: 'invalid_token', error_description: description },
        {
          'WWW-Authenticate': `Bearer realm="${realm}", error="invalid_token"`,
        },
      );
    if (!match) return unauthorized('Token not provided');
    let claims: AccessClaims;
    try {
      claims = await verifyAccessToken(match[1]!);
    } catch {
      return unauthorized('Token verification failed');
    }
    const user = users.get(claims.sub) as User;
    sendJson(res, 200, userClaims(user));
  };

  /** Ends the session a refresh token belongs to, as the desktop client asks with client_id and refresh_token. */
  const logoutByRefreshToken = async (
    form: URLSearchParams,
    res: ServerResponse,
  ): Promise<void> => {
    const value = form.get('refresh_token') ?? '';
    const token = value
      ? await provider.RefreshToken.find(value, { ignoreExpiration: true })
      : undefined;
    if (form.get('client_id') !== clientId) {
      return sendJson(res, 401, {
        error: 'unauthorized_client',
        error_description: 'Invalid client credentials',
      });
    }
    if (!token || token.clientId !== clientId || token.consumed) {
      return sendJson(res, 400, {
        error: 'invalid_grant',
        error_description: 'Invalid refresh token',
      });
    }
    const grant = await provider.Grant.find(token.grantId);
    await grant?.destroy();
    if (token.sessionUid) await (await provider.Session.findByUid(token.sessionUid))?.destroy();
    await token.destroy();
    res.writeHead(204);
    res.end();
  };

  const loginActions = async (
    req: IncomingMessage,
    res: ServerResponse,
    uid: string,
  ): Promise<void> => {
    const action = `${realmPath}/login-actions/${uid}`;
    const details = await provider.interactionDetails(req, res);
    if (details.uid !== uid) throw new Error('interaction mismatch');
    const page = (status: number, error?: string) => {
      res.writeHead(status, {
        'Content-Type': 'text/html; charset=utf-8',
        'Cache-Control': 'no-store',
      });
      res.end(loginPage(action, realm, error));
    };
    if (req.method === 'GET') return page(200);
    if (req.method !== 'POST') return page(405);
    const form = await readForm(req);
    const user = users.authenticate(form.get('username') ?? '', form.get('password') ?? '');
    if (!user) return page(200, 'Invalid username or password.');
    const grantId = await newGrant(user.id);
    await provider.interactionFinished(
      req,
      res,
      { login: { accountId: user.id }, consent: { grantId } },
      {
        mergeWithLastSubmission: false,
      },
    );
  };

  server.on('request', (req: IncomingMessage, res: ServerResponse) => {
    const original = req.url ?? '/';
    const path = original.split('?')[0]!;
    if (path !== realmPath && !path.startsWith(`${realmPath}/`)) {
      return sendJson(res, 404, { error: 'Realm does not exist' });
    }
    const inner = path.slice(realmPath.length) || '/';
    const handle = async (): Promise<void> => {
      const login = /^\/login-actions\/([A-Za-z0-9_-]+)$/.exec(inner);
      if (login) return loginActions(req, res, login[1]!);
      if (inner === `${OIDC_PREFIX}/userinfo` && (req.method === 'GET' || req.method === 'POST')) {
        return userInfo(req, res);
      }
      if (inner === `${OIDC_PREFIX}/logout` && req.method === 'POST' && isForm(req)) {
        return logoutByRefreshToken(await readForm(req), res);
      }
      (req as IncomingMessage & { originalUrl?: string }).originalUrl = original;
      req.url = original.slice(realmPath.length) || '/';
      callback(req, res);
    };
    handle().catch((error: unknown) => {
      console.error('identity: request failed', error);
      if (!res.headersSent) sendJson(res, 500, { error: 'server_error' });
      else res.end();
    });
  });

  provider.use(async (ctx, next) => {
    await next();
    if (ctx.oidc?.route === 'discovery' && ctx.body && typeof ctx.body === 'object') {
      (ctx.body as Record<string, unknown>).userinfo_endpoint = `${issuer}${OIDC_PREFIX}/userinfo`;
    }
  });

  return {
    url,
    realm,
    clientId,
    realmBase: issuer,
    users,
    verifyAccessToken,
    setAccessTokenTtl(seconds) {
      accessTokenTtl = seconds;
    },
    expireAccessTokens(userId) {
      for (const jti of issued.get(userId)?.jtis ?? []) rejectedJtis.add(jti);
    },
    async revokeUser(userId) {
      const entry = issued.get(userId);
      if (!entry) return;
      for (const jti of entry.jtis) rejectedJtis.add(jti);
      for (const grantId of entry.grantIds) await (await provider.Grant.find(grantId))?.destroy();
    },
    stop: () => closeServer(server),
  };
}

function isForm(req: IncomingMessage): boolean {
  return (req.headers['content-type'] ?? '')
    .toLowerCase()
    .startsWith('application/x-www-form-urlencoded');
}
