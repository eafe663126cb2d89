import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startAppliance, type RunningAppliance } from '../src/appliance/index.js';

let app: RunningAppliance;
let base: string;
let token: string;

async function call(method: string, path: string, body?: unknown) {
  const res = await fetch(`${base}${path}`, {
    method,
    headers: {
      authorization: `Bearer ${token}`,
      ...(body === undefined ? {} : { 'content-type': 'application/json' }),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, json: (text ? JSON.parse(text) : null) as any };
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
  app = await startAppliance({ port: 0, cameraNames: ['Gate', 'Yard'], detectionIntervalMs: 0 });
  base = app.restUrl!;
  const r = await fetch(`${base}/api/token/`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ username: 'admin', password: 'admin-demo' }),
  });
  token = ((await r.json()) as { access: string }).access;
});
after(async () => {
  await app.stop();
});

describe('camera search on the appliance network', () => {
  test('a search walks the subnet, adds the cameras it found and reports a second run as updates', async () => {
    const refused = await call('POST', '/api/camera/discovery/', {
      username: 'admin',
      password: 'x',
      search_sentrova: false,
      ip: '10.77.0.300',
    });
    assert.equal(refused.status, 400);
    assert.match(refused.json.detail, /not an IPv4 address/);

    const started = await call('POST', '/api/camera/discovery/', {
      username: 'admin',
      password: 'cam-pass',
      search_sentrova: true,
    });
    assert.equal(started.status, 202);
    assert.equal(started.json.hosts_to_scan.length, 8);
    const again = await call('POST', '/api/camera/discovery/', { username: 'a', password: 'b' });
    assert.equal(again.status, 409, 'one search at a time');

    await until(
      async () => (await call('GET', '/api/camera/discovery/')).json.in_progress === false,
      'the search to end',
    );
    const done = (await call('GET', '/api/camera/discovery/')).json;
    assert.equal(done.completed, 8);
    assert.deepEqual(Object.keys(done.result).sort(), ['10.77.0.3', '10.77.0.5', '10.77.0.7']);
    const cameras = (await call('GET', '/api/camera/')).json as {
      name: string;
      added_manually: boolean;
    }[];
    assert.equal(cameras.length, 5);
    assert.ok(
      cameras.slice(2).every((c) => c.added_manually === false),
      'found cameras are discovered',
    );

    await call('POST', '/api/camera/discovery/', {
      username: 'admin',
      password: 'cam-pass',
      ip: '10.77.0.3',
    });
    await until(
      async () => (await call('GET', '/api/camera/discovery/')).json.in_progress === false,
      'the single-address search to end',
    );
    const single = (await call('GET', '/api/camera/discovery/')).json;
    assert.equal(single.result['10.77.0.3'].updated, '1');
    assert.equal((await call('GET', '/api/camera/')).json.length, 5, 'nothing added twice');
  });

  test('a wrong password is reported per camera and adds nothing; cancelling clears the state', async () => {
    const before = (await call('GET', '/api/camera/')).json.length;
    await call('POST', '/api/camera/discovery/', {
      username: 'admin',
      password: '',
      ip: '10.77.0.7',
    });
    await until(
      async () => (await call('GET', '/api/camera/discovery/')).json.in_progress === false,
      'the search to end',
    );
    const r = (await call('GET', '/api/camera/discovery/')).json;
    assert.match(r.result['10.77.0.7'].error, /refused/);
    assert.equal((await call('GET', '/api/camera/')).json.length, before);

    await call('POST', '/api/camera/discovery/', { username: 'admin', password: 'p' });
    assert.equal((await call('DELETE', '/api/camera/discovery/')).status, 204);
    const cleared = (await call('GET', '/api/camera/discovery/')).json;
    assert.equal(cleared.in_progress, false);
    assert.deepEqual(cleared.hosts_to_scan, []);
  });
});

describe('recording and save policy', () => {
  test('recording for all cameras, one camera, and its refusals', async () => {
    assert.equal(
      (await call('PATCH', '/api/camera/recording/', { is_recording: 'yes' })).status,
      400,
    );
    assert.equal(
      (await call('PATCH', '/api/camera/recording/', { is_recording: false })).status,
      200,
    );
    const all = (await call('GET', '/api/recorder/recording_status/')).json;
    assert.deepEqual(all, {}, 'a camera that is not meant to record is not listed as failing');

    const one = await call('PATCH', '/api/camera/1/recording/', {
      is_recording: true,
      recording_source: 'main',
      record_only_state: 1,
      preferred_stream_type: 'substream',
      record_only_events: true,
    });
    assert.equal(one.status, 200);
    assert.equal(one.json.record_only_state, 1);
    assert.equal(one.json.preferred_stream_type, 'substream');
    assert.equal((await call('GET', '/api/recorder/recording_status/')).json['1'], true);

    await call('PATCH', '/api/camera/2/', { substream_url: '' });
    const noSub = await call('PATCH', '/api/camera/2/recording/', {
      is_recording: true,
      preferred_stream_type: 'substream',
    });
    assert.equal(noSub.status, 400);
    assert.match(noSub.json.error, /no substream/);
    const badState = await call('PATCH', '/api/camera/1/recording/', {
      is_recording: true,
      record_only_state: 4,
    });
    assert.equal(badState.status, 400);
  });

  test('the save policy reads as mixed until one value is put for every rule', async () => {
    const first = (await call('GET', '/api/camera/rule/save-policy/')).json;
    assert.equal(first.save_when_unsatisfied, false);
    assert.ok(first.applicable >= 4);
    assert.equal(
      (await call('PUT', '/api/camera/rule/save-policy/', { save_when_unsatisfied: null })).status,
      400,
    );
    const put = await call('PUT', '/api/camera/rule/save-policy/', { save_when_unsatisfied: true });
    assert.equal(put.json.applicable, first.applicable);
    assert.equal(
      (await call('GET', '/api/camera/rule/save-policy/')).json.save_when_unsatisfied,
      true,
    );
    // A camera added later brings rules that keep the old default: the policy is now mixed.
    await call('POST', '/api/camera/', { name: 'Porch', stream_url: 'rtsp://10.0.0.9/main' });
    const mixed = (await call('GET', '/api/camera/rule/save-policy/')).json;
    assert.equal(mixed.save_when_unsatisfied, null);
  });
});
