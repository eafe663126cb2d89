import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { Appliance } from '../src/appliance/appliance.js';
import type { ApiResponse } from '../src/appliance/http/types.js';
import { ALL_PERMISSIONS } from '../src/appliance/state.js';

// The maintenance and storage routes through the router, as both roads deliver them.
let box: Appliance;
let viewerToken = '';

async function call(method: string, path: string, body?: unknown, token?: string) {
  const res: ApiResponse = await box.dispatch({
    method,
    path,
    query: new URLSearchParams(),
    headers: {
      'content-type': 'application/json',
      ...(token ? { authorization: `Bearer ${token}` } : {}),
    },
    body: Buffer.from(body === undefined ? '' : JSON.stringify(body)),
    road: token ? 'lan' : 'cloud',
    origin: 'http://127.0.0.2',
  });
  const text = res.body.toString('utf8');
  let data: unknown = text;
  try {
    data = JSON.parse(text);
  } catch {
    // a file or a log
  }
  return { status: res.status, data: data as Record<string, unknown>, body: res.body };
}

// Reads a task until it ends; the stand-in's tasks take a few seconds.
async function until(id: string, path = `/api/system/task/${id}/`) {
  for (;;) {
    const res = await call('GET', path);
    if (!['PENDING', 'STARTED'].includes(String(res.data['status']))) return res.data;
    await new Promise((r) => setTimeout(r, 100));
  }
}

before(async () => {
  box = new Appliance({
    host: null,
    users: [
      { username: 'admin', password: 'a', permissions: [...ALL_PERMISSIONS] },
      { username: 'viewer', password: 'v', permissions: ['view_camera'] },
    ],
  });
  const m = box.context.maintenance;
  m.formatMs = 200;
  m.copyMs = 300;
  viewerToken = (await box.context.tokens.issue('viewer')).access;
});

describe('appliance maintenance stand-in', () => {
  test('a backup restored brings the settings back; a wrong password is refused', async () => {
    box.context.settings.config['timezone'] = 'Europe/Berlin';
    const started = await call('POST', '/api/system/create_backup/', { password: 'pw' });
    const done = await until(String(started.data['task_id']));
    assert.equal(done['status'], 'SUCCESS');
    const file = await call('GET', String((done['results'] as { filename: string }).filename));
    box.context.settings.config['timezone'] = 'UTC';
    const wrong = await call('POST', '/api/system/restore_backup/', {
      file: file.body.toString('base64'),
      password: 'nope',
    });
    assert.equal(wrong.status, 400);
    assert.equal(box.context.settings.config['timezone'], 'UTC');
    const right = await call('POST', '/api/system/restore_backup/', {
      file: file.body.toString('base64'),
      password: 'pw',
    });
    assert.equal(right.status, 200);
    assert.equal(box.context.settings.config['timezone'], 'Europe/Berlin');
  });

  test('a task fails on demand and can hang on demand', async () => {
    const m = box.context.maintenance;
    m.tasks.faults.failNext = 'disk full';
    const failed = await call('POST', '/api/system/kvtool/logs/');
    const end = await until(
      String(failed.data['task_id']),
      `/api/system/kvtool/logs/result/${String(failed.data['task_id'])}/`,
    );
    assert.deepEqual([end['status'], end['error']], ['FAILURE', 'disk full']);
    m.tasks.faults.stall = true;
    const stuck = await call('GET', '/api/system/mount_all_drives/');
    m.tasks.faults.stall = false;
    await new Promise((r) => setTimeout(r, 2200));
    const state = await call('GET', `/api/system/task/${String(stuck.data['task_id'])}/`);
    assert.equal(state.data['status'], 'STARTED');
  });

  test('a format empties the disk and adds it to the volume', async () => {
    const before = (await call('GET', '/api/kvtool/system/storage/disks')).data;
    assert.equal((before['volume'] as { size: number }).size, 2000 * 1024 ** 3);
    const res = await call('POST', '/api/kvtool/system/storage/disk/format', { name: '/dev/sdb' });
    assert.equal(res.status, 200);
    const again = await call('POST', '/api/kvtool/system/storage/disk/format', {
      name: '/dev/sdb',
    });
    assert.equal(again.status, 400, 'a disk being formatted cannot be formatted again');
    await new Promise((r) => setTimeout(r, 250));
    const after = (await call('GET', '/api/kvtool/system/storage/disks')).data;
    const disks = after['disks'] as { name: string; status: string; used: number }[];
    assert.deepEqual(
      disks.map((d) => [d.name, d.status]),
      [
        ['/dev/sda', 'volume_member'],
        ['/dev/sdb', 'volume_member'],
      ],
    );
    assert.equal(disks[1]!.used, 0);
    assert.equal((after['volume'] as { size: number }).size, 4000 * 1024 ** 3);
  });

  test('a copy runs with progress, is found running, and the clear empties every archive', async () => {
    const copy = await call('POST', '/api/system/copy_archive/', {
      mount_point: '/media/usb0/',
      all: true,
    });
    const id = String(copy.data['task_id']);
    const running = await call(
      'GET',
      '/api/system/task/check_if_running/system.tasks.copy_archive_task/',
    );
    assert.equal(running.data['id'], id);
    const state = await call('GET', `/api/system/task/${id}/`);
    assert.equal((state.data['info'] as { total: number }).total, 120);
    assert.deepEqual((await until(id))['results'], { success: true });
    assert.equal((await call('POST', '/api/system/clear_archive/', {})).status, 200);
    const share = (await call('GET', '/api/kvtool/system/storage/share')).data;
    assert.equal((share['internal'] as { video: { used_bytes: number } }).video.used_bytes, 0);
  });
});

describe('rights on the LAN road', () => {
  for (const [method, path, body] of [
    ['POST', '/api/system/restart/', {}],
    ['POST', '/api/kvtool/recover', { factory_reset: true }],
    ['POST', '/api/system/clear_archive/', {}],
    ['POST', '/api/kvtool/system/storage/disk/format', { name: '/dev/sda' }],
  ] as const) {
    test(`${path} is refused with 403 for a user without the right`, async () => {
      const res = await call(method, path, body, viewerToken);
      assert.equal(res.status, 403);
    });
  }

  test('the retention limit keeps whole days or no limit', async () => {
    for (const [value, status] of [
      [0, 200],
      [null, 200],
      [-1, 400],
      [1.5, 400],
    ] as const)
      assert.equal(
        (await call('POST', '/api/system/cleaner/', { retention_limit_days: value })).status,
        status,
        String(value),
      );
    assert.equal((await call('GET', '/api/system/cleaner/')).data['retention_limit_days'], null);
  });
});
