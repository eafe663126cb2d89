import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startAppliance, type RunningAppliance } from '../src/appliance/index.js';

let app: RunningAppliance;
let base: string;

async function call(method: string, path: string, token?: string, body?: unknown) {
  const res = await fetch(`${base}${path}`, {
    method,
    headers: {
      ...(token ? { authorization: `Bearer ${token}` } : {}),
      ...(body === undefined ? {} : { 'content-type': 'application/json' }),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, json: (text ? JSON.parse(text) : null) as any };
}

async function login(username: string, password: string): Promise<string> {
  const r = await call('POST', '/api/token/', undefined, { username, password });
  assert.equal(r.status, 200, `login ${username}`);
  return r.json.access as string;
}

async function until(check: () => Promise<boolean>, what: string, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`timed out waiting for ${what}`);
}

before(async () => {
  app = await startAppliance({
    port: 0,
    cameraNames: ['Gate'],
    detectionIntervalMs: 0,
    networkChangeDropMs: 400,
  });
  base = app.restUrl!;
});
after(async () => {
  await app.stop();
});

describe('users and roles', () => {
  test('a user created is listed and holds exactly the rights of its role', async () => {
    const owner = await login('admin', 'admin-demo');
    const codes = await call('GET', '/api/auth/user/permissions/codenames/', owner);
    assert.ok(
      codes.json.includes('network') && codes.json.includes('add_user'),
      'the owner holds every right',
    );

    const role = await call('POST', '/api/auth/groups/', owner, { name: 'Gatekeepers' });
    assert.equal(role.status, 201);
    const dup = await call('POST', '/api/auth/groups/', owner, { name: 'gatekeepers' });
    assert.equal(dup.status, 400);
    await call('POST', `/api/auth/groups/${role.json.id}/permissions/`, owner, {
      permissions: ['view_camera', 'view_feed', 'not_a_right'],
    });

    const bad = await call('POST', '/api/auth/user/', owner, {
      username: 'a b',
      password: 'x',
      group: role.json.id,
    });
    assert.equal(bad.status, 400);
    const made = await call('POST', '/api/auth/user/', owner, {
      username: 'gina',
      password: 'gina-pass',
      group: role.json.id,
      email: 'gina@example.test',
    });
    assert.equal(made.status, 201);
    const list = await call('GET', '/api/auth/user/', owner);
    assert.deepEqual(
      list.json.map((u: { username: string; group: number | null }) => [u.username, u.group]),
      [
        ['admin', 1],
        ['gina', role.json.id],
      ],
    );

    const gina = await login('gina', 'gina-pass');
    const own = await call('GET', '/api/auth/user/permissions/codenames/', gina);
    assert.deepEqual(own.json.sort(), ['view_camera', 'view_feed']);
    assert.equal((await call('GET', '/api/auth/user/', gina)).status, 403);
    assert.equal((await call('GET', '/api/network/status/', gina)).status, 403);
    assert.equal((await call('DELETE', `/api/auth/user/1/`, gina)).status, 403);

    // A change of role shows at once; the owner cannot be deleted; a deleted user is gone.
    await call('PATCH', `/api/auth/user/${made.json.id}/`, owner, { group: 1 });
    assert.equal((await call('GET', '/api/auth/user/', gina)).status, 200);
    assert.equal((await call('DELETE', '/api/auth/user/1/', owner)).status, 403);
    assert.equal((await call('DELETE', `/api/auth/user/${made.json.id}/`, owner)).status, 204);
    assert.equal(
      (await call('POST', '/api/token/', undefined, { username: 'gina', password: 'gina-pass' }))
        .status,
      401,
    );
  });

  test('a role holding nothing specific is refused', async () => {
    const owner = await login('admin', 'admin-demo');
    const r = await call('POST', '/api/auth/groups/2/relays/', owner, {
      mode: 'specific',
      relay_ids: [],
    });
    assert.equal(r.status, 400);
    const ok = await call('POST', '/api/auth/groups/2/relays/', owner, {
      mode: 'specific',
      relay_ids: [2],
    });
    assert.deepEqual(ok.json, { mode: 'specific', relay_ids: [2] });
    assert.deepEqual((await call('GET', '/api/auth/groups/2/relays/', owner)).json, ok.json);
    assert.equal(
      (await call('POST', '/api/auth/groups/1/permissions/', owner, { permissions: [] })).status,
      403,
    );
  });
});

describe('network', () => {
  test('an ethernet change is answered, then the LAN address drops for a moment and returns', async () => {
    const owner = await login('admin', 'admin-demo');
    const r = await call('POST', '/api/network/ethernet/connect/', owner, {
      code: 'eth0',
      dhcp: false,
      ip: '10.1.2.3',
      mask: '255.255.255.0',
      dns: ['1.1.1.1'],
      primary: true,
    });
    assert.equal(r.status, 200);
    const reachable = () =>
      fetch(`${base}/api/verify/`).then(
        () => true,
        () => false,
      );
    await until(async () => !(await reachable()), 'the drop');
    await until(reachable, 'the return');
    const status = await call('GET', '/api/network/status/', owner);
    const eth = status.json.interfaces.find((i: { code: string }) => i.code === 'eth0');
    assert.deepEqual([eth.dhcp, eth.ip, eth.dns], [false, '10.1.2.3', ['1.1.1.1']]);
  });

  test('Wi-Fi: a secured network needs its key; a disconnect of an unknown interface is refused', async () => {
    const owner = await login('admin', 'admin-demo');
    const noKey = await call('POST', '/api/network/wifi/connect/', owner, {
      code: 'wlan0',
      ssid: 'Office',
      bssid: '',
    });
    assert.equal(noKey.status, 400);
    const off = await call('POST', '/api/network/wifi/disconnect/', owner, { code: 'eth9' });
    assert.deepEqual(off.json, { result: false });
  });
});

describe('partner access', () => {
  test('grant and revoke keep their state; a full organisation is refused', async () => {
    const owner = await login('admin', 'admin-demo');
    assert.equal((await call('GET', '/api/company/', owner)).status, 404);
    assert.equal((await call('GET', '/api/company/get_by_code/NOPE-9/', owner)).status, 404);
    assert.equal((await call('GET', '/api/company/get_by_code/a%20b/', owner)).status, 400);
    const full = await call('POST', '/api/company/', owner, { code: 'FULL-1', name: 'Full House' });
    assert.equal(full.json.code, 'organization_exceeded_max_devices_number');
    assert.equal(
      (await call('POST', '/api/company/', owner, { code: 'ACME-1', name: 'Acme' })).status,
      201,
    );
    const list = await call('GET', '/api/company/', owner);
    assert.deepEqual(
      list.json.map((c: { code: string; state: string }) => [c.code, c.state]),
      [['ACME-1', 'suspended']],
    );
    assert.equal((await call('DELETE', '/api/company/ACME-1/', owner)).status, 204);
    assert.equal((await call('GET', '/api/company/', owner)).status, 404);
  });
});
