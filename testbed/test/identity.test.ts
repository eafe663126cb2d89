import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startIdentity, type IdentityServer } from '../src/identity/index.ts';
import { jwtPayload } from './support/aes-cbc-decrypt.ts';
import { browserLogin, pkcePair, postForm } from './support/browser-login.ts';

const CLIENT = 'sentrova-desktop';
const ANN = {
  email: 'ann@example.test',
  password: 'correct horse',
  givenName: 'Ann',
  familyName: 'Lee',
};
const ANN_LOGIN = { username: ANN.email, password: ANN.password };

const tokenUrl = (id: IdentityServer) => `${id.realmBase}/protocol/openid-connect/token`;
const userInfo = (id: IdentityServer, token: string) =>
  fetch(`${id.realmBase}/protocol/openid-connect/userinfo`, {
    headers: { authorization: `Bearer ${token}` },
  });
const passwordGrant = (id: IdentityServer, password = ANN.password, username = ANN.email) =>
  postForm(tokenUrl(id), {
    grant_type: 'password',
    client_id: CLIENT,
    username,
    password,
    scope: 'openid',
  });
const refreshGrant = (id: IdentityServer, refreshToken: string) =>
  postForm(tokenUrl(id), {
    grant_type: 'refresh_token',
    client_id: CLIENT,
    refresh_token: refreshToken,
  });

describe('realm layouts', () => {
  for (const legacyLayout of [false, true]) {
    const own = legacyLayout ? '/auth/realms/sentrova' : '/realms/sentrova';
    const other = legacyLayout ? '/realms/sentrova' : '/auth/realms/sentrova';
    it(`serves the realm only under ${own}`, async () => {
      const id = await startIdentity({ legacyLayout });
      try {
        id.users.add(ANN);
        assert.equal(id.realmBase, `${id.url}${own}`);
        const discovery = await fetch(`${id.url}${own}/.well-known/openid-configuration`);
        assert.equal(discovery.status, 200);
        const doc = (await discovery.json()) as Record<string, string>;
        assert.equal(doc.issuer, `${id.url}${own}`);
        assert.equal(doc.token_endpoint, `${id.url}${own}/protocol/openid-connect/token`);
        assert.equal(doc.userinfo_endpoint, `${id.url}${own}/protocol/openid-connect/userinfo`);
        assert.equal(doc.authorization_endpoint, `${id.url}${own}/protocol/openid-connect/auth`);
        assert.equal(
          (await fetch(`${id.url}${other}/.well-known/openid-configuration`)).status,
          404,
        );
        assert.equal(
          (
            await fetch(
              `${id.url}${own.replace('sentrova', 'elsewhere')}/.well-known/openid-configuration`,
            )
          ).status,
          404,
        );
        const wrongLayout = await postForm(`${id.url}${other}/protocol/openid-connect/token`, {
          grant_type: 'password',
          client_id: CLIENT,
          username: ANN.email,
          password: ANN.password,
        });
        assert.equal(wrongLayout.status, 404);
        assert.equal((await passwordGrant(id)).status, 200);
      } finally {
        await id.stop();
      }
    });
  }
});

describe('identity server grants', () => {
  let clockAhead = 0;
  let id: IdentityServer;
  before(async () => {
    id = await startIdentity({ accessTokenTtlSeconds: 60, now: () => Date.now() + clockAhead });
    id.users.add(ANN);
    id.users.add({ email: 'bob@example.test', password: 'bob-pass' });
  });
  after(() => id.stop());

  it('password grant issues a signed access token the user-info endpoint accepts', async () => {
    const { status, body } = await passwordGrant(id);
    assert.equal(status, 200);
    assert.equal(body.token_type, 'Bearer');
    assert.equal(body.expires_in, 60);
    const claims = jwtPayload(body.access_token as string);
    assert.equal(typeof claims.sub, 'string');
    assert.ok(
      (claims.jti as string).length >= 32,
      'jti is long enough to key the TURN credentials',
    );
    assert.equal(claims.iss, id.realmBase);
    const info = await userInfo(id, body.access_token as string);
    assert.equal(info.status, 200);
    assert.deepEqual(await info.json(), {
      sub: claims.sub,
      email: 'ann@example.test',
      email_verified: true,
      given_name: 'Ann',
      family_name: 'Lee',
      name: 'Ann Lee',
      preferred_username: 'ann@example.test',
    });
  });

  it('refuses wrong credentials the way the sign-in screen recognises', async () => {
    for (const [username, password] of [
      [ANN.email, 'wrong'],
      ['nobody@example.test', ANN.password],
      [ANN.email, ''],
    ] as const) {
      const { status, body } = await passwordGrant(id, password, username);
      assert.equal(status, 401, `${username}/${password}`);
      assert.deepEqual(body, {
        error: 'invalid_grant',
        error_description: 'Invalid user credentials',
      });
    }
    const foreignClient = await postForm(tokenUrl(id), {
      grant_type: 'password',
      client_id: 'someone-else',
      username: ANN.email,
      password: ANN.password,
    });
    assert.equal(foreignClient.status, 401);
    assert.equal(foreignClient.body.error, 'invalid_client');
  });

  it('user info refuses missing, forged and foreign-signed tokens', async () => {
    const { body } = await passwordGrant(id);
    const token = body.access_token as string;
    const [head, payload] = token.split('.');
    const forged = JSON.parse(Buffer.from(payload!, 'base64url').toString()) as Record<
      string,
      unknown
    >;
    forged.sub = 'someone-else';
    const forgedToken = `${head}.${Buffer.from(JSON.stringify(forged)).toString('base64url')}.${token.split('.')[2]}`;
    const other = await startIdentity();
    try {
      other.users.add(ANN);
      const foreign = (await passwordGrant(other)).body.access_token as string;
      for (const bad of ['', 'not-a-jwt', forgedToken, foreign]) {
        assert.equal((await userInfo(id, bad)).status, 401, bad.slice(0, 20));
      }
    } finally {
      await other.stop();
    }
  });

  it('rotates refresh tokens and refuses a used one, ending that session', async () => {
    const first = (await passwordGrant(id)).body;
    const second = await refreshGrant(id, first.refresh_token as string);
    assert.equal(second.status, 200);
    assert.notEqual(second.body.refresh_token, first.refresh_token);
    assert.notEqual(second.body.access_token, first.access_token);
    assert.equal((await userInfo(id, second.body.access_token as string)).status, 200);

    const reuse = await refreshGrant(id, first.refresh_token as string);
    assert.equal(reuse.status, 400);
    assert.equal(reuse.body.error, 'invalid_grant');
    // Reuse means the token leaked: the whole session ends, including the rotated token.
    assert.equal((await refreshGrant(id, second.body.refresh_token as string)).status, 400);
    assert.equal((await userInfo(id, second.body.access_token as string)).status, 401);
  });

  it('logs out by refresh token, and only for the right client', async () => {
    const tokens = (await passwordGrant(id)).body;
    const logoutUrl = `${id.realmBase}/protocol/openid-connect/logout`;
    const wrongClient = await postForm(logoutUrl, {
      client_id: 'other',
      refresh_token: tokens.refresh_token as string,
    });
    assert.notEqual(wrongClient.status, 204);
    const bogus = await postForm(logoutUrl, { client_id: CLIENT, refresh_token: 'bogus' });
    assert.equal(bogus.status, 400);
    const res = await postForm(logoutUrl, {
      client_id: CLIENT,
      refresh_token: tokens.refresh_token as string,
    });
    assert.equal(res.status, 204);
    assert.equal((await refreshGrant(id, tokens.refresh_token as string)).status, 400);
    assert.equal((await userInfo(id, tokens.access_token as string)).status, 401);
  });

  it('expiring access tokens keeps refresh working; revoking ends both', async () => {
    const bob = (await passwordGrant(id, 'bob-pass', 'bob@example.test')).body;
    const ann = (await passwordGrant(id)).body;
    const bobId = jwtPayload(bob.access_token as string).sub as string;
    id.expireAccessTokens(bobId);
    assert.equal((await userInfo(id, bob.access_token as string)).status, 401);
    assert.equal(
      (await userInfo(id, ann.access_token as string)).status,
      200,
      'other users are untouched',
    );
    const renewed = await refreshGrant(id, bob.refresh_token as string);
    assert.equal(renewed.status, 200);
    assert.equal((await userInfo(id, renewed.body.access_token as string)).status, 200);

    await id.revokeUser(bobId);
    assert.equal((await userInfo(id, renewed.body.access_token as string)).status, 401);
    assert.equal((await refreshGrant(id, renewed.body.refresh_token as string)).status, 400);
  });

  it('access tokens die after their configured lifetime', async () => {
    id.setAccessTokenTtl(30);
    try {
      const tokens = (await passwordGrant(id)).body;
      assert.equal(tokens.expires_in, 30);
      assert.equal((await userInfo(id, tokens.access_token as string)).status, 200);
      clockAhead = 31_000;
      assert.equal((await userInfo(id, tokens.access_token as string)).status, 401);
      const renewed = await refreshGrant(id, tokens.refresh_token as string);
      assert.equal(renewed.status, 200);
    } finally {
      id.setAccessTokenTtl(60);
      clockAhead = 0;
    }
  });
});

describe('browser sign-in with PKCE', () => {
  let id: IdentityServer;
  before(async () => {
    id = await startIdentity();
    id.users.add(ANN);
  });
  after(() => id.stop());

  const exchange = (code: string, verifier: string, redirectUri: string) =>
    postForm(tokenUrl(id), {
      client_id: CLIENT,
      code,
      code_verifier: verifier,
      grant_type: 'authorization_code',
      redirect_uri: redirectUri,
    });

  it('completes with the right verifier on any loopback port', async () => {
    for (const port of [53123, 40999]) {
      const { verifier, challenge } = pkcePair();
      const { redirect, state, redirectUri } = await browserLogin(
        id.realmBase,
        CLIENT,
        ANN_LOGIN,
        challenge,
        port,
      );
      assert.equal(redirect.port, String(port));
      assert.equal(redirect.pathname, '/callback');
      assert.equal(redirect.searchParams.get('state'), state);
      const tokens = await exchange(redirect.searchParams.get('code')!, verifier, redirectUri);
      assert.equal(tokens.status, 200);
      assert.equal((await userInfo(id, tokens.body.access_token as string)).status, 200);
      assert.equal(typeof tokens.body.refresh_token, 'string');
    }
  });

  it('refuses a wrong verifier', async () => {
    const { verifier, challenge } = pkcePair();
    const { redirect, redirectUri } = await browserLogin(
      id.realmBase,
      CLIENT,
      ANN_LOGIN,
      challenge,
    );
    const code = redirect.searchParams.get('code')!;
    const wrong = await exchange(code, pkcePair().verifier, redirectUri);
    assert.equal(wrong.status, 400);
    assert.equal(wrong.body.error, 'invalid_grant');
    assert.equal(
      (await exchange(code, verifier, redirectUri)).status,
      200,
      'the same code with its own verifier works',
    );
    assert.equal(
      (await exchange(code, verifier, redirectUri)).status,
      400,
      'a code is good for one exchange',
    );
  });

  it('refuses redirects that are not loopback callbacks and wrong passwords', async () => {
    const { challenge } = pkcePair();
    const query = new URLSearchParams({
      client_id: CLIENT,
      code_challenge: challenge,
      code_challenge_method: 'S256',
      redirect_uri: 'http://attacker.test:8080/callback',
      response_type: 'code',
      scope: 'openid',
      state: 'x',
    });
    const res = await fetch(`${id.realmBase}/protocol/openid-connect/auth?${query}`, {
      redirect: 'manual',
    });
    assert.equal(res.status, 400);
    assert.equal(res.headers.get('location'), null);
    await assert.rejects(
      browserLogin(id.realmBase, CLIENT, { ...ANN_LOGIN, password: 'nope' }, challenge),
      /login form answered 200/,
    );
  });

  it('requires a PKCE challenge', async () => {
    const query = new URLSearchParams({
      client_id: CLIENT,
      redirect_uri: 'http://127.0.0.1:5000/callback',
      response_type: 'code',
      scope: 'openid',
      state: 'x',
    });
    const res = await fetch(`${id.realmBase}/protocol/openid-connect/auth?${query}`, {
      redirect: 'manual',
    });
    const location = new URL(res.headers.get('location')!);
    assert.equal(location.searchParams.get('error'), 'invalid_request');
    assert.equal(location.searchParams.get('code'), null);
  });
});
