import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import mqtt from 'mqtt';
import { startAppliance, type RunningAppliance } from '../src/appliance/index.js';

let app: RunningAppliance;
let base: string;

async function call(
  method: string,
  path: string,
  opts: { token?: string; body?: unknown; headers?: Record<string, string> } = {},
) {
  const headers: Record<string, string> = { ...opts.headers };
  if (opts.token) headers['authorization'] = `Bearer ${opts.token}`;
  if (opts.body !== undefined) headers['content-type'] = 'application/json';
  const res = await fetch(`${base}${path}`, {
    method,
    headers,
    body: opts.body === undefined ? undefined : JSON.stringify(opts.body),
  });
  const bytes = Buffer.from(await res.arrayBuffer());
  let json: unknown = null;
  try {
    json = JSON.parse(bytes.toString('utf8'));
  } catch {
    json = null;
  }
  return {
    status: res.status,
    headers: res.headers,
    bytes,
    json: json as Record<string, unknown> & unknown[],
  };
}

async function login(username = 'admin', password = 'admin-demo') {
  const r = await call('POST', '/api/token/', { body: { username, password } });
  assert.equal(r.status, 200);
  return r.json as unknown as { access: string; refresh: string; need_to_change_password: boolean };
}

before(async () => {
  app = await startAppliance({
    port: 0,
    users: [
      { username: 'admin', password: 'admin-demo', permissions: ['view_camera', 'view_feed'] },
      { username: 'fresh', password: 'factory', needToChangePassword: true, permissions: [] },
    ],
  });
  base = app.restUrl!;
});

after(async () => {
  await app.stop();
});

describe('token endpoints', () => {
  test('a GET of the token endpoint is refused with 405 and a JSON detail, which is how scanners recognise an appliance', async () => {
    const r = await call('GET', '/api/token/');
    assert.equal(r.status, 405);
    assert.equal(typeof r.json.detail, 'string');
  });

  test('sign-in answers', async () => {
    const cases: {
      name: string;
      body: unknown;
      status: number;
      check: (j: Record<string, unknown>) => void;
    }[] = [
      {
        name: 'wrong password',
        body: { username: 'admin', password: 'nope' },
        status: 401,
        check: (j) => assert.match(String(j['detail']), /credentials/),
      },
      {
        name: 'unknown user',
        body: { username: 'ghost', password: 'admin-demo' },
        status: 401,
        check: (j) => assert.ok(j['detail']),
      },
      {
        name: 'missing fields',
        body: {},
        status: 400,
        check: (j) => assert.deepEqual(Object.keys(j).sort(), ['password', 'username']),
      },
      {
        name: 'factory password',
        body: { username: 'fresh', password: 'factory' },
        status: 200,
        check: (j) => assert.equal(j['need_to_change_password'], true),
      },
      {
        name: 'good credentials',
        body: { username: 'admin', password: 'admin-demo' },
        status: 200,
        check: (j) => {
          assert.equal(j['need_to_change_password'], false);
          assert.equal(typeof j['access'], 'string');
          assert.equal(typeof j['refresh'], 'string');
        },
      },
    ];
    for (const c of cases) {
      const r = await call('POST', '/api/token/', { body: c.body });
      assert.equal(r.status, c.status, c.name);
      c.check(r.json);
    }
  });

  test('refresh tokens rotate and are good for one exchange; an access token is not a refresh token', async () => {
    const pair = await login();
    const first = await call('POST', '/api/token/refresh/', { body: { refresh: pair.refresh } });
    assert.equal(first.status, 200);
    assert.notEqual(first.json['refresh'], pair.refresh);
    const verify = await call('GET', '/api/verify/', { token: String(first.json['access']) });
    assert.equal(verify.status, 200);
    const reused = await call('POST', '/api/token/refresh/', { body: { refresh: pair.refresh } });
    assert.equal(reused.status, 401);
    const wrongKind = await call('POST', '/api/token/refresh/', { body: { refresh: pair.access } });
    assert.equal(wrongKind.status, 401);
  });

  test('verify, bearer and query tokens, revocation', async () => {
    const pair = await login();
    assert.equal((await call('GET', '/api/verify/')).status, 401);
    assert.equal((await call('GET', '/api/verify/', { token: 'garbage' })).status, 401);
    assert.equal((await call('GET', '/api/verify/', { token: pair.access })).status, 200);
    const image = await fetch(`${base}/api/camera/1/preview/?v=1&token=${pair.access}`);
    assert.equal(image.status, 200);
    assert.equal(image.headers.get('content-type'), 'image/jpeg');
    const jpeg = Buffer.from(await image.arrayBuffer());
    assert.deepEqual([...jpeg.subarray(0, 2)], [0xff, 0xd8]);
    app.controls.revokeTokens();
    const after = await call('GET', '/api/verify/', { token: pair.access });
    assert.equal(after.status, 401);
    assert.equal(typeof after.json.detail, 'string');
  });

  test('to_jwt mints LAN tokens only for the cloud connection', async () => {
    const pair = await login();
    const r = await call('POST', '/api/token/to_jwt/', { token: pair.access, body: {} });
    assert.equal(r.status, 403);
    assert.equal(typeof r.json.detail, 'string');
  });
});

describe('REST conventions', () => {
  test('unknown paths, missing trailing slash and wrong methods', async () => {
    const { access } = await login();
    const cases = [
      { method: 'GET', path: '/api/nothing-here/', status: 404 },
      { method: 'GET', path: '/api/camera', status: 404 },
      { method: 'DELETE', path: '/api/system/mode/', status: 405 },
    ];
    for (const c of cases) {
      const r = await call(c.method, c.path, { token: access });
      assert.equal(r.status, c.status, `${c.method} ${c.path}`);
      assert.equal(typeof r.json.detail, 'string');
    }
  });

  test('permissions, configuration, info and recording status', async () => {
    const { access } = await login();
    // The first account is the appliance's owner: it holds every right, its own and the rest.
    const codenames = (
      await call('GET', '/api/auth/user/permissions/codenames/', { token: access })
    ).json as unknown as string[];
    for (const c of ['view_camera', 'view_feed', 'archive_actions', 'system_restart'])
      assert.ok(codenames.includes(c), c);
    const config = (await call('GET', '/api/system/config/', { token: access })).json;
    assert.equal(typeof config['datetime_format'], 'string');
    assert.ok(config['timezone']);
    const info = (await call('GET', '/api/system/info/', { token: access })).json;
    assert.equal(info['serial_number'], app.serial);
    const status = (await call('GET', '/api/recorder/recording_status/', { token: access })).json;
    assert.equal(status['1'], true);
  });

  test('camera records carry what live view reads, and snapshot requests move the preview path', async () => {
    const { access } = await login();
    const list = (await call('GET', '/api/camera/', { token: access })).json as unknown as Record<
      string,
      unknown
    >[];
    assert.equal(list.length, 9);
    for (const key of [
      'id',
      'name',
      'online',
      'stream_url',
      'substream_url',
      'stream_url_auth',
      'substream_url_auth',
      'source',
      'preview',
      'preview_clean',
      'hardware_id',
    ]) {
      assert.ok(key in list[0]!, key);
    }
    const before = String(list[0]!['preview']);
    assert.equal(
      (await call('POST', '/api/camera/1/update-preview/', { token: access, body: {} })).status,
      200,
    );
    const one = (await call('GET', '/api/camera/1/', { token: access })).json;
    assert.notEqual(one['preview'], before);
    const img = await call('GET', String(one['preview_clean']), { token: access });
    assert.equal(img.headers.get('content-type'), 'image/jpeg');
  });

  test('arming mode: validation, change and the notice it leaves in the feed', async () => {
    const { access } = await login();
    assert.equal(
      (await call('POST', '/api/system/mode/', { token: access, body: { mode: 'maybe' } })).status,
      400,
    );
    const set = await call('POST', '/api/system/mode/', {
      token: access,
      body: { mode: 'arm', source: 'mobile' },
    });
    assert.equal(set.status, 200);
    assert.equal((await call('GET', '/api/system/mode/', { token: access })).json['mode'], 'arm');
    const feed = (await call('GET', '/api/feed/?page_size=1', { token: access })).json;
    assert.equal((feed['results'] as Record<string, unknown>[])[0]!['notice_type'], 'SYSTEM_ARMED');
  });
});

describe('feed', () => {
  test('pages follow next links to the end, newest first, without overlap', async () => {
    const { access } = await login();
    for (let i = 0; i < 45; i++) app.controls.detection();
    const first = (await call('GET', '/api/feed/?page_size=30', { token: access })).json;
    const total = Number(first['count']);
    assert.ok(total >= 46);
    const ids: number[] = [];
    let page: Record<string, unknown> | null = first;
    while (page) {
      ids.push(...(page['results'] as { id: number }[]).map((n) => n.id));
      const next = page['next'] as string | null;
      if (!next) break;
      assert.ok(next.startsWith(base), next);
      page = (await call('GET', next.slice(base.length), { token: access })).json;
    }
    assert.equal(ids.length, total);
    assert.deepEqual(
      ids,
      [...ids].sort((a, b) => b - a),
    );
    const detection = (first['results'] as Record<string, unknown>[]).find(
      (n) => n['notice_type'] === 'OBJECT_DETECTED',
    )!;
    const image = await call('GET', String(detection['image']), { token: access });
    assert.equal(image.status, 200);
    assert.equal(image.headers.get('content-type'), 'image/jpeg');
  });

  test('seen marks move the unseen count and are announced', async () => {
    const { access } = await login();
    app.controls.detection();
    const count = async () =>
      Number((await call('GET', '/api/feed/unseen-count/', { token: access })).json['count']);
    const unseen = await count();
    assert.ok(unseen > 0);
    const newest = (
      (await call('GET', '/api/feed/?page_size=1', { token: access })).json['results'] as {
        id: number;
      }[]
    )[0]!;
    const one = await call('PATCH', `/api/feed/${newest.id}/seen/`, {
      token: access,
      body: { is_seen: true, source: 'ui' },
    });
    assert.equal(one.json['is_seen'], true);
    assert.equal(await count(), unseen - 1);
    assert.equal(
      (await call('PATCH', '/api/feed/999999/seen/', { token: access, body: { is_seen: true } }))
        .status,
      404,
    );
    const all = await call('PATCH', '/api/feed/seen/', {
      token: access,
      body: { filter: { is_seen: false }, is_seen: true, source: 'ui' },
    });
    assert.equal(all.json['updated'], unseen - 1);
    assert.equal(await count(), 0);
  });
});

describe('recordings', () => {
  test('playlist, segments and the MP4 with ranges', { timeout: 120_000 }, async () => {
    const { access } = await login();
    const bad = await call('POST', '/api/recorder/web/hls_playlist/', {
      token: access,
      body: { camera_id: 1, start: 'yesterday', end: 'today' },
    });
    assert.equal(bad.status, 400);
    assert.equal(typeof bad.json.detail, 'string');
    const r = await call('POST', '/api/recorder/web/hls_playlist/', {
      token: access,
      body: { camera_id: 2, start: '2024-05-01 13:45:09', end: '2024-05-01 13:45:29' },
    });
    assert.equal(r.status, 200);
    const url = (r.json['playlists'] as string[])[0]!;
    assert.match(url, /\/20240501-134509_20240501-134529\.m3u8$/);
    const playlist = await call('GET', url, { token: access });
    assert.equal(playlist.headers.get('content-type'), 'application/vnd.apple.mpegurl');
    const text = playlist.bytes.toString();
    assert.match(text, /^#EXTM3U/);
    const segment = text.split('\n').find((l) => l.endsWith('.ts'))!;
    const seg = await call('GET', url.replace(/[^/]+$/, segment), { token: access });
    assert.equal(seg.status, 200);
    assert.equal(seg.bytes[0], 0x47, 'MPEG-TS sync byte');

    const mp4 = await call(
      'GET',
      '/api/recorder/2/mp4/?start=2024-05-01_13-45-09&end=2024-05-01_13-45-29',
      { token: access },
    );
    const path = String(mp4.json['mp4']).replace(/^\/app\//, '/');
    const whole = await call('GET', path, { token: access });
    const total = whole.bytes.length;
    assert.ok(total > 1000);
    const ranges = [
      { range: 'bytes=0-99', status: 206, first: 0, last: 99 },
      { range: `bytes=100-`, status: 206, first: 100, last: total - 1 },
      { range: 'bytes=-50', status: 206, first: total - 50, last: total - 1 },
      {
        range: `bytes=${total - 10}-${total + 500}`,
        status: 206,
        first: total - 10,
        last: total - 1,
      },
    ];
    for (const c of ranges) {
      const part = await call('GET', path, { token: access, headers: { range: c.range } });
      assert.equal(part.status, c.status, c.range);
      assert.equal(part.headers.get('content-range'), `bytes ${c.first}-${c.last}/${total}`);
      assert.deepEqual(part.bytes, whole.bytes.subarray(c.first, c.last + 1));
    }
    const beyond = await call('GET', path, {
      token: access,
      headers: { range: `bytes=${total}-` },
    });
    assert.equal(beyond.status, 416);
    assert.equal(beyond.headers.get('content-range'), `bytes */${total}`);
  });
});

describe('benchmark payloads', () => {
  test('answer the size asked for, the same bytes each time, and refuse sizes out of range', async () => {
    const { access } = await login();
    const mib = await call('GET', '/api/bench/payload/?bytes=1048576', { token: access });
    assert.equal(mib.status, 200);
    assert.equal(mib.bytes.length, 1048576);
    const head = await call('GET', '/api/bench/payload/?bytes=1000', { token: access });
    assert.deepEqual(head.bytes, mib.bytes.subarray(0, 1000));
    // A pattern that repeats would let a compressing road look faster than it is.
    assert.notDeepEqual(mib.bytes.subarray(0, 32), mib.bytes.subarray(32, 64));
    for (const bytes of ['-1', '1.5', 'x', String(16 * 1024 * 1024 + 1)]) {
      const r = await call('GET', `/api/bench/payload/?bytes=${bytes}`, { token: access });
      assert.equal(r.status, 400, bytes);
    }
    assert.equal((await call('GET', '/api/bench/payload/?bytes=10')).status, 401);
  });
});

describe('faults', () => {
  test('a lost LAN address stops answering at once and comes back on the same port', async () => {
    const { access } = await login();
    await app.controls.loseLanAddress();
    await assert.rejects(
      fetch(`${base}/api/verify/`, { headers: { authorization: `Bearer ${access}` } }),
    );
    await app.controls.restoreLanAddress();
    assert.equal((await call('GET', '/api/verify/', { token: access })).status, 200);
  });

  test('a moved LAN address answers there with the same tokens and no longer at the old one', async () => {
    const { access } = await login();
    const moved = base.replace('127.0.0.2', '127.0.0.3');
    await app.controls.moveLanAddress('127.0.0.3');
    try {
      await assert.rejects(fetch(`${base}/api/verify/`));
      const r = await fetch(`${moved}/api/verify/`, {
        headers: { authorization: `Bearer ${access}` },
      });
      assert.equal(r.status, 200);
    } finally {
      await app.controls.moveLanAddress('127.0.0.2');
    }
    assert.equal((await call('GET', '/api/verify/', { token: access })).status, 200);
  });
});

describe('LAN MQTT over WebSocket', () => {
  test('the token decides the upgrade; a subscriber receives detections and relay states', async () => {
    const refused = mqtt.connect(app.mqttWsUrl('not-a-token')!, {
      protocolVersion: 4,
      reconnectPeriod: 0,
      connectTimeout: 3000,
    });
    const refusal = await new Promise<string>((resolve) => {
      refused.once('connect', () => resolve('connected'));
      refused.once('error', (e) => resolve(`error: ${e.message}`));
      refused.once('close', () => resolve('closed'));
    });
    refused.end(true);
    assert.notEqual(refusal, 'connected');

    const { access } = await login();
    const client = mqtt.connect(app.mqttWsUrl(access)!, {
      protocolVersion: 4,
      reconnectPeriod: 0,
      username: 'ui',
      password: 'x',
    });
    await new Promise<void>((resolve, reject) => {
      client.once('connect', () => resolve());
      client.once('error', reject);
    });
    await client.subscribeAsync(['sentrova/notification', 'sentrova/relay/+/state']);
    const got = new Map<string, Record<string, unknown>>();
    const both = new Promise<void>((resolve) => {
      client.on('message', (topic, payload) => {
        got.set(topic, JSON.parse(payload.toString()) as Record<string, unknown>);
        if (got.has('sentrova/notification') && got.has('sentrova/relay/3/state')) resolve();
      });
    });
    app.controls.detection();
    app.controls.setRelayState(3, [{ channel: 1, state: true }]);
    await both;
    client.end(true);
    const notice = got.get('sentrova/notification')!;
    assert.equal(typeof notice['id'], 'number');
    assert.equal(typeof notice['notice_type'], 'string');
    assert.deepEqual(got.get('sentrova/relay/3/state')!['channels'], [{ channel: 1, state: true }]);
  });
});
