import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startStandIns, type StandIns } from '../src/index.ts';
import { tryAllocate, STUN } from '../src/turn/stun.ts';
import { aesCbcDecrypt, jwtPayload } from './support/aes-cbc-decrypt.ts';
import { postForm } from './support/browser-login.ts';

interface Session {
  access: string;
  refresh: string;
  sub: string;
}

async function signIn(s: StandIns, email: string, password: string): Promise<Session> {
  const { status, body } = await postForm(`${s.identity.realmBase}/protocol/openid-connect/token`, {
    grant_type: 'password',
    client_id: s.identity.clientId,
    username: email,
    password,
    scope: 'openid',
  });
  assert.equal(status, 200);
  const access = body.access_token as string;
  return { access, refresh: body.refresh_token as string, sub: jwtPayload(access).sub as string };
}

function api(s: StandIns, token: string | undefined, path: string, init: RequestInit = {}) {
  const headers: Record<string, string> = { 'content-type': 'application/json' };
  if (token !== undefined) headers.authorization = `Bearer ${token}`;
  return fetch(`${s.cloud.apiUrl}${path}`, { ...init, headers });
}

describe('cloud account API', () => {
  let s: StandIns;
  let ann: Session;
  let bob: Session;
  let annDevice: string;
  let bobDevice: string;

  before(async () => {
    s = await startStandIns({ turn: true });
    const a = s.createUser({ email: 'ann@example.test', password: 'ann-pass' });
    const b = s.createUser({ email: 'bob@example.test', password: 'bob-pass' });
    annDevice = s.createAppliance(a.id, { name: 'Warehouse', serialNumber: 'SV100' }).uuid;
    s.createAppliance(a.id, { name: 'Office', serialNumber: 'SV101' });
    bobDevice = s.createAppliance(b.id, { name: 'Home', serialNumber: 'SV200' }).uuid;
    ann = await signIn(s, 'ann@example.test', 'ann-pass');
    bob = await signIn(s, 'bob@example.test', 'bob-pass');
  });
  after(() => s.stop());

  it('lists only the account appliances, with the fields the page reads', async () => {
    const res = await api(s, ann.access, 'devices/');
    assert.equal(res.status, 200);
    const list = (await res.json()) as Record<string, unknown>[];
    assert.deepEqual(list.map((d) => d.serial_number).sort(), ['SV100', 'SV101']);
    for (const device of list) {
      assert.deepEqual(Object.keys(device).sort(), [
        'is_online',
        'mode',
        'name',
        'serial_number',
        'software_version',
        'uuid',
      ]);
      assert.equal(device.is_online, false);
    }
  });

  it('answers 401 to missing, malformed, foreign and expired tokens', async () => {
    const other = await startStandIns({ turn: false, control: false });
    try {
      other.createUser({ email: 'ann@example.test', password: 'ann-pass' });
      const foreign = (await signIn(other, 'ann@example.test', 'ann-pass')).access;
      for (const token of [undefined, '', 'garbage', foreign]) {
        assert.equal((await api(s, token, 'devices/')).status, 401, String(token).slice(0, 12));
      }
    } finally {
      await other.stop();
    }
    const session = await signIn(s, 'bob@example.test', 'bob-pass');
    s.identity.expireAccessTokens(session.sub);
    assert.equal((await api(s, session.access, 'servers/')).status, 401);
    const renewed = await postForm(`${s.identity.realmBase}/protocol/openid-connect/token`, {
      grant_type: 'refresh_token',
      client_id: s.identity.clientId,
      refresh_token: session.refresh,
    });
    assert.equal((await api(s, renewed.body.access_token as string, 'servers/')).status, 200);
    bob = { ...bob, access: renewed.body.access_token as string };
  });

  it('renames and removes only the account own appliances', async () => {
    const renamed = await api(s, ann.access, `devices/${annDevice}/`, {
      method: 'PATCH',
      body: JSON.stringify({ name: '  Loading dock ' }),
    });
    assert.equal(renamed.status, 200);
    assert.equal(((await renamed.json()) as { name: string }).name, 'Loading dock');
    for (const body of ['{"name":""}', '{"name":"   "}', '{}', 'not json']) {
      const res = await api(s, ann.access, `devices/${annDevice}/`, { method: 'PATCH', body });
      assert.equal(res.status, 400, body);
    }
    const foreign = await api(s, ann.access, `devices/${bobDevice}/`, {
      method: 'PATCH',
      body: JSON.stringify({ name: 'mine now' }),
    });
    assert.equal(foreign.status, 404);
    assert.equal(
      (await api(s, ann.access, `devices/${bobDevice}/`, { method: 'DELETE' })).status,
      404,
    );
    assert.equal(s.cloud.registry.get(bobDevice)?.name, 'Home');

    assert.equal(
      (await api(s, ann.access, `devices/${annDevice}/`, { method: 'DELETE' })).status,
      204,
    );
    const left = (await (await api(s, ann.access, 'devices/')).json()) as {
      serial_number: string;
    }[];
    assert.deepEqual(
      left.map((d) => d.serial_number),
      ['SV101'],
    );
    s.cloud.registry.assign(annDevice, ann.sub);
  });

  it('hands out TURN credentials the client decrypts with its token jti, and TURN accepts them', async () => {
    const res = await api(s, ann.access, 'servers/');
    assert.equal(res.status, 200);
    const entries = (await res.json()) as Record<string, unknown>[];
    const stun = entries.filter((e) => e.server_type === 1);
    const turn = entries.filter((e) => e.server_type === 2);
    assert.equal(stun.length, 1);
    assert.equal(turn.length, 1);
    assert.deepEqual([stun[0]!.url, stun[0]!.port], [s.turn!.host, s.turn!.port]);
    const encrypted = /^[0-9a-f]{32}:([0-9a-f]{32})+$/;
    const { username, password } = turn[0] as { username: string; password: string };
    assert.match(username, encrypted);
    assert.match(password, encrypted);

    const key = (jwtPayload(ann.access).jti as string).slice(0, 32);
    const plainUser = aesCbcDecrypt(username, key);
    const plainPassword = aesCbcDecrypt(password, key);
    assert.match(plainUser, new RegExp(`^\\d+:${ann.sub}$`));
    assert.notEqual(
      aesCbcDecrypt(password, (jwtPayload(bob.access).jti as string).slice(0, 32)),
      plainPassword,
    );

    const accepted = await tryAllocate(s.turn!.host, s.turn!.port, plainUser, plainPassword);
    assert.equal(accepted.type, STUN.allocateSuccess);
    const refused = await tryAllocate(s.turn!.host, s.turn!.port, plainUser, `${plainPassword}x`);
    assert.equal(refused.type, STUN.allocateError);
  });

  it('encrypts with a fresh IV every time', async () => {
    const read = async () =>
      (
        (await (await api(s, ann.access, 'servers/')).json()) as {
          server_type: number;
          username?: string;
        }[]
      ).find((e) => e.server_type === 2)!.username!;
    const [first, second] = [await read(), await read()];
    assert.notEqual(first.split(':')[0], second.split(':')[0]);
  });
});
