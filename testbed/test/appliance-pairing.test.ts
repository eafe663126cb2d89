import assert from 'node:assert/strict';
import { createServer, type Server } from 'node:http';
import { after, before, describe, test } from 'node:test';
import { startAppliance, type RunningAppliance } from '../src/appliance/index.js';
import { ApplianceRegistry, DeviceAuthBroker } from '../src/cloud/index.ts';

// The appliance's account-link routes against the cloud's broker, as the app and the user's
// browser drive them.
let app: RunningAppliance;
let base: string;
let registry: ApplianceRegistry;
let broker: DeviceAuthBroker;
let uuid: string;
let server: Server;

async function call(method: string, path: string, token?: string, body?: unknown) {
  const headers: Record<string, string> = {};
  if (token) headers['authorization'] = `Bearer ${token}`;
  if (body !== undefined) headers['content-type'] = 'application/json';
  const res = await fetch(`${base}${path}`, {
    method,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, json: (text ? JSON.parse(text) : null) as Record<string, unknown> };
}

// The browser's part: the confirmation page takes the account's login and a decision.
async function confirm(url: string, decision: 'accept' | 'reject', password = 'pw-ana') {
  const page = await fetch(url);
  assert.equal(page.status, 200);
  const code = /name="code" value="([^"]+)"/.exec(await page.text())?.[1];
  assert.ok(code);
  const form = new URLSearchParams({ code, username: 'ana@example.com', password, decision });
  return fetch(url.split('?')[0]!, { method: 'POST', body: form });
}

before(async () => {
  registry = new ApplianceRegistry();
  broker = new DeviceAuthBroker(registry, (login, password) =>
    login === 'ana@example.com' && password === 'pw-ana' ? 'user-ana' : undefined,
  );
  uuid = registry.create({ name: 'Depot', serialNumber: 'SV20001' }).record.uuid;
  app = await startAppliance({
    uuid,
    port: 0,
    pairing: broker,
    users: [
      { username: 'admin', password: 'factory', needToChangePassword: true, permissions: [] },
    ],
  });
  base = app.restUrl!;
  server = createServer((req, res) => void broker.handlePage(req, res));
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  const address = server.address();
  broker.pageBase = `http://127.0.0.1:${typeof address === 'object' && address ? address.port : 0}/pair/`;
});

after(async () => {
  server.close();
  await app.stop();
});

describe('linking an appliance to an account', () => {
  let token = '';

  test('the factory password must be changed, with the reasons the app shows', async () => {
    const login = await call('POST', '/api/token/', undefined, {
      username: 'admin',
      password: 'factory',
    });
    assert.equal(login.json.need_to_change_password, true);
    token = login.json.access as string;
    const cases: [Record<string, string>, string, string][] = [
      [
        { password_current: 'wrong', password: 'longenough1', password_confirm: 'longenough1' },
        'password_current',
        'Wrong password',
      ],
      [
        { password_current: 'factory', password: 'short', password_confirm: 'short' },
        'password',
        'too short',
      ],
      [
        { password_current: 'factory', password: 'longenough1', password_confirm: 'other12345' },
        'password_confirm',
        "don't match",
      ],
    ];
    for (const [body, field, words] of cases) {
      const r = await call('PUT', '/api/profile/password/', token, body);
      assert.equal(r.status, 400, field);
      assert.match(String((r.json[field] as string[])[0]), new RegExp(words));
    }
    const ok = await call('PUT', '/api/profile/password/', token, {
      password_current: 'factory',
      password: 'longenough1',
      password_confirm: 'longenough1',
    });
    assert.equal(ok.status, 200);
    token = ok.json.access as string;
    const again = await call('POST', '/api/token/', undefined, {
      username: 'admin',
      password: 'longenough1',
    });
    assert.equal(again.json.need_to_change_password, false);
    const profile = await call('GET', '/api/profile/', token);
    assert.equal(profile.json.id, 1);
  });

  test('a refused code reports rejected; a confirmed one links the appliance and then reports linked', async () => {
    assert.equal((await call('GET', '/api/device_auth/me/', token)).status, 404);
    let started = await call('POST', '/api/device_auth/', token, { user: 1, source: 'wui' });
    assert.equal(started.json.status, 1);
    assert.match(String(started.json.user_code), /^[A-Z]{4}-[A-Z]{4}$/);
    assert.equal((await call('GET', '/api/device_auth/me/', token)).json.status, 1);
    assert.equal((await confirm(String(started.json.url), 'accept', 'bad')).status, 401);
    assert.equal((await confirm(String(started.json.url), 'reject')).status, 200);
    assert.deepEqual((await call('GET', '/api/device_auth/me/', token)).json, {
      status: 3,
      error_code: 'user_rejected',
    });
    assert.equal(registry.ownerOf(uuid), undefined);

    const pushed: string[] = [];
    const off = registry.onStatus((owner) => pushed.push(owner));
    started = await call('POST', '/api/device_auth/', token, { user: 1, source: 'wui' });
    assert.equal((await confirm(String(started.json.url), 'accept')).status, 200);
    off();
    assert.equal((await call('GET', '/api/device_auth/me/', token)).json.status, 2);
    assert.equal(registry.ownerOf(uuid), 'user-ana');
    assert.deepEqual(pushed, ['user-ana'], 'the new owner hears of the appliance at once');
    assert.deepEqual(
      (await call('POST', '/api/device_auth/', token, { user: 1, source: 'wui' })).json,
      {
        status: 2,
      },
    );
  });

  test('unlinking frees the appliance, and an unconfirmed code expires', async () => {
    assert.equal(
      (await call('POST', '/api/auth/user/unlink_from_cloud_account/', token)).status,
      200,
    );
    assert.equal(registry.ownerOf(uuid), undefined);
    broker.ttlMs = 0;
    const started = await call('POST', '/api/device_auth/', token, { user: 1, source: 'wui' });
    assert.equal(started.json.status, 1);
    assert.equal((await call('GET', '/api/device_auth/me/', token)).json.status, 4);
    assert.equal((await fetch(String(started.json.url))).status, 404);
    broker.ttlMs = 10 * 60 * 1000;
  });

  test('without a cloud to ask, linking is refused with a reason', async () => {
    const lone = await startAppliance({
      port: 0,
      users: [{ username: 'a', password: 'b', permissions: [] }],
    });
    try {
      base = lone.restUrl!;
      const t = (await call('POST', '/api/token/', undefined, { username: 'a', password: 'b' }))
        .json.access as string;
      const r = await call('POST', '/api/device_auth/', t, { user: 1, source: 'wui' });
      assert.equal(r.status, 503);
      assert.match(String(r.json.detail), /not connected to the cloud/);
    } finally {
      base = app.restUrl!;
      await lone.stop();
    }
  });
});
