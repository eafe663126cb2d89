import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startStandIns, type StandIns } from '../src/index.ts';
import { postForm } from './support/browser-login.ts';
import { TestSocket } from './support/socket-client.ts';

describe('control API', () => {
  let s: StandIns;
  const call = (path: string, body: unknown, token = s.control!.token) =>
    fetch(`${s.control!.url}${path}`, {
      method: 'POST',
      headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
      body: typeof body === 'string' ? body : JSON.stringify(body),
    });
  const signIn = (username: string, password: string) =>
    postForm(`${s.identity.realmBase}/protocol/openid-connect/token`, {
      grant_type: 'password',
      client_id: s.identity.clientId,
      username,
      password,
    });

  before(async () => {
    s = await startStandIns({ turn: false });
  });
  after(() => s.stop());

  it('refuses requests without its per-run token', async () => {
    for (const token of ['', 'wrong', `${s.control!.token}x`]) {
      const res = await call('/users', { email: 'x@example.test', password: 'p' }, token);
      assert.equal(res.status, 401);
    }
    assert.equal((await signIn('x@example.test', 'p')).status, 401, 'nothing was created');
  });

  it('creates users and appliances that the identity server and cloud then know', async () => {
    const created = await call('/users', {
      email: 'Carol@Example.test',
      password: 'carol-pass',
      given_name: 'Carol',
      family_name: 'King',
    });
    assert.equal(created.status, 201);
    const user = (await created.json()) as { id: string; username: string };
    assert.equal(user.username, 'carol@example.test');
    assert.equal(
      (await call('/users', { email: 'carol@example.test', password: 'again' })).status,
      400,
    );

    const tokens = await signIn('CAROL@example.test', 'carol-pass');
    assert.equal(tokens.status, 200);

    const appliance = await call('/appliances', {
      owner_id: user.id,
      name: 'Shop',
      serial_number: 'SV900',
      mode: 1,
    });
    assert.equal(appliance.status, 201);
    const { record, secret, socket_url } = (await appliance.json()) as {
      record: { uuid: string; mode: number };
      secret: string;
      socket_url: string;
    };
    assert.equal(record.mode, 1);
    const list = await fetch(`${s.cloud.apiUrl}devices/`, {
      headers: { authorization: `Bearer ${tokens.body.access_token as string}` },
    });
    assert.deepEqual(
      ((await list.json()) as { uuid: string }[]).map((d) => d.uuid),
      [record.uuid],
    );

    const device = new TestSocket(socket_url);
    await device.opened();
    assert.equal(s.cloud.registry.get(record.uuid)?.is_online, true);
    device.close();
    assert.ok(secret.length >= 24);
  });

  it('validates what it is asked', async () => {
    const cases: [string, unknown, number][] = [
      ['/users', { email: 'no-password@example.test' }, 400],
      ['/users', 'not json', 400],
      ['/users', [1, 2], 400],
      ['/appliances', { owner_id: 'nobody' }, 404],
      ['/appliances/unknown/online', { online: true }, 404],
      ['/users/nobody/revoke', {}, 404],
      ['/sockets/reject-code', { code: 1000 }, 400],
      ['/sockets/drop', { kind: 'everything' }, 400],
      ['/sockets/refuse', { count: -1 }, 400],
      ['/ice/fault', { fault: 'garbled' }, 400],
      ['/identity/access-token-ttl', { seconds: 0 }, 400],
      ['/update/scenario', { scenario: 'newer' }, 404],
      ['/nowhere', {}, 404],
    ];
    for (const [path, body, status] of cases) {
      assert.equal((await call(path, body)).status, status, `${path} ${JSON.stringify(body)}`);
    }
  });

  it('shortens the access token lifetime and disables users', async () => {
    await call('/users', { email: 'dan@example.test', password: 'dan-pass' });
    assert.equal((await call('/identity/access-token-ttl', { seconds: 5 })).status, 204);
    const tokens = await signIn('dan@example.test', 'dan-pass');
    assert.equal(tokens.body.expires_in, 5);
    const dan = (tokens.body.access_token as string).split('.')[1]!;
    const sub = (JSON.parse(Buffer.from(dan, 'base64url').toString()) as { sub: string }).sub;
    assert.equal((await call(`/users/${sub}/disable`, {})).status, 204);
    assert.equal((await signIn('dan@example.test', 'dan-pass')).status, 401);
    const info = await fetch(`${s.identity.realmBase}/protocol/openid-connect/userinfo`, {
      headers: { authorization: `Bearer ${tokens.body.access_token as string}` },
    });
    assert.equal(info.status, 401);
  });

  it('refuses user-socket upgrades, drops with a reason and fails the server list on demand', async () => {
    await call('/users', { email: 'eve@example.test', password: 'eve-pass' });
    const access = (await signIn('eve@example.test', 'eve-pass')).body.access_token as string;
    const userSocket = () =>
      new TestSocket(`${s.cloud.socketUrl}app_user/?token=${encodeURIComponent(access)}`);

    assert.equal((await call('/sockets/refuse', { count: 2 })).status, 204);
    for (const n of [1, 2]) {
      const refused = userSocket();
      await assert.rejects(refused.opened(), /closed with 1006 before opening/, `upgrade ${n}`);
    }
    const socket = userSocket();
    await socket.opened();
    const dropped = await call('/sockets/drop', {
      kind: 'user',
      code: 4000,
      reason: 'maintenance',
    });
    assert.deepEqual(await dropped.json(), { dropped: 1 });
    assert.deepEqual(await socket.closedWith(), { code: 4000, reason: 'maintenance' });

    const servers = () =>
      fetch(`${s.cloud.apiUrl}servers/`, { headers: { authorization: `Bearer ${access}` } });
    assert.equal((await call('/ice/fault', { fault: 'error' })).status, 204);
    assert.equal((await servers()).status, 500);
    assert.equal((await call('/ice/fault', { fault: 'none' })).status, 204);
    assert.equal((await servers()).status, 200);
  });
});
