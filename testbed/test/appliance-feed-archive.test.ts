import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startAppliance, type RunningAppliance } from '../src/appliance/index.js';

let app: RunningAppliance;
let base: string;
let token: string;

async function get(path: string): Promise<Record<string, unknown>> {
  const res = await fetch(path.startsWith('http') ? path : `${base}${path}`, {
    headers: { authorization: `Bearer ${token}` },
  });
  assert.equal(res.status, 200, path);
  return (await res.json()) as Record<string, unknown>;
}
const results = (page: Record<string, unknown>) => page['results'] as Record<string, unknown>[];

before(async () => {
  app = await startAppliance({
    port: 0,
    feedHistory: 4000,
    cameraNames: ['Gate', 'Yard'],
    detectionIntervalMs: 0,
  });
  base = app.restUrl!;
  const res = await fetch(`${base}/api/token/`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ username: 'admin', password: 'admin-demo' }),
  });
  token = ((await res.json()) as { access: string }).access;
});

after(async () => {
  await app.stop();
});

describe('feed history and archive reads', () => {
  test('the seeded history pages newest first down to the oldest, half of it seen', async () => {
    const first = await get('/api/feed/?page_size=200');
    // the history plus the notice the appliance posts when it starts
    assert.equal(first['count'], 4001);
    const list = results(first);
    const times = list.map((n) => Date.parse(String(n['datetime'])));
    assert.deepEqual(
      times,
      [...times].sort((a, b) => b - a),
    );
    assert.ok(times[0]! <= Date.now());
    assert.equal((await get('/api/feed/unseen-count/'))['count'], 2001);
    const service = list.filter((n) => n['importance_level'] === 0);
    assert.ok(service.length > 0 && service.every((n) => n['image'] === undefined));
  });

  test('the filter keeps camera, types, seen state and time range, and its next link keeps them', async () => {
    const since = new Date(Date.now() - 24 * 3600_000).toISOString();
    const q = `camera_id=1&notice_type=OBJECT_DETECTED&notice_type=OBJECT_DISAPPEARED&is_seen=false&time_min=${since}&page_size=25`;
    const page = await get(`/api/feed/filter/?${q}`);
    const rows = results(page);
    assert.ok(rows.length > 0);
    for (const n of rows) {
      assert.equal(n['camera'], 1);
      assert.ok(['OBJECT_DETECTED', 'OBJECT_DISAPPEARED'].includes(String(n['notice_type'])));
      assert.equal(n['is_seen'], false);
      assert.ok(Date.parse(String(n['datetime'])) >= Date.parse(since));
    }
    const next = page['next'] as string;
    assert.match(next, /page=2/);
    const second = results(await get(next));
    assert.ok(second.every((n) => n['camera'] === 1 && n['is_seen'] === false));
    assert.ok(second.every((n) => !rows.some((r) => r['id'] === n['id'])));
  });

  test('scene reports carry a detection with class, pictures and the recorded flag', async () => {
    const page = await get('/api/report/?objects=2&page_size=40');
    const scenes = results(page);
    assert.ok(scenes.length > 0);
    for (const s of scenes) {
      const detections = s['detections'] as { class_id: number; object: string }[];
      assert.equal(detections[0]!.class_id, 2);
      assert.match(String(s['thumbnail']), /_thumb\.jpeg$/);
      assert.equal(typeof s['recorded'], 'boolean');
    }
  });

  test('event pictures: a JPEG per notice, a damaged file on request, 404 for unknown notices', async () => {
    const id = results(await get('/api/feed/?page_size=5')).find((n) => n['image'])!['id'];
    const picture = async (file: string) => {
      const res = await fetch(`${base}/api/media/events/${file}`, {
        headers: { authorization: `Bearer ${token}` },
      });
      return { status: res.status, body: Buffer.from(await res.arrayBuffer()) };
    };
    for (const kind of ['bb', 'thumb']) {
      const r = await picture(`${id}_${kind}.jpeg`);
      assert.equal(r.status, 200, kind);
      // a whole JPEG: start and end markers
      assert.deepEqual([...r.body.subarray(0, 2)], [0xff, 0xd8], kind);
      assert.deepEqual([...r.body.subarray(-2)], [0xff, 0xd9], kind);
    }
    const damaged = await picture(`${id}_corrupt.jpeg`);
    assert.equal(damaged.status, 200);
    assert.notDeepEqual([...damaged.body.subarray(-2)], [0xff, 0xd9]);
    assert.equal((await picture('999999_bb.jpeg')).status, 404);
  });
});
