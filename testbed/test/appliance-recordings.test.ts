import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startAppliance, type RunningAppliance } from '../src/appliance/index.js';

let app: RunningAppliance;
let access = '';
const scratch = mkdtempSync(join(tmpdir(), 'recordings-test-'));

async function call(method: string, path: string, body?: unknown) {
  const res = await fetch(`${app.restUrl}${path}`, {
    method,
    headers: {
      authorization: `Bearer ${access}`,
      ...(body === undefined ? {} : { 'content-type': 'application/json' }),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const bytes = Buffer.from(await res.arrayBuffer());
  let json: Record<string, unknown> = {};
  try {
    json = JSON.parse(bytes.toString('utf8')) as Record<string, unknown>;
  } catch {
    // not JSON
  }
  return { status: res.status, bytes, json };
}

// What ffprobe says about a file: its duration and the first video stream.
function probe(bytes: Buffer, name: string) {
  const file = join(scratch, name);
  writeFileSync(file, bytes);
  const r = spawnSync('ffprobe', [
    '-v',
    'error',
    '-show_entries',
    'format=duration:stream=codec_name,width,height',
    '-of',
    'json',
    file,
  ]);
  const out = JSON.parse(r.stdout.toString()) as {
    format: { duration: string };
    streams: { codec_name: string; width: number; height: number }[];
  };
  return { duration: Number(out.format.duration), video: out.streams[0]! };
}

const playlistsOf = async (camera: number, start: string, end: string) => {
  const r = await call('POST', '/api/recorder/web/hls_playlist/', {
    camera_id: camera,
    start,
    end,
  });
  assert.equal(r.status, 200, JSON.stringify(r.json));
  return r.json['playlists'] as string[];
};

const extinfTotal = (text: string) =>
  text
    .split('\n')
    .filter((l) => l.startsWith('#EXTINF:'))
    .reduce((n, l) => n + parseFloat(l.slice(8)), 0);

before(async () => {
  app = await startAppliance({ port: 0 });
  const r = await fetch(`${app.restUrl}/api/token/`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ username: 'admin', password: 'admin-demo' }),
  });
  access = ((await r.json()) as { access: string }).access;
});

after(async () => {
  await app.stop();
  rmSync(scratch, { recursive: true, force: true });
});

describe('recorded spans', { timeout: 240_000 }, () => {
  test('a playlist holds segments covering exactly the span its name says', async () => {
    const cases = [
      { start: '2024-05-01 13:45:09', end: '2024-05-01 13:45:29', parts: [20] },
      { start: '2024-05-01 13:45:09', end: '2024-05-01 13:45:10', parts: [1] },
      { start: '2024-05-01 13:00:00', end: '2024-05-01 13:10:01', parts: [600, 1] },
      { start: '2024-05-01 23:59:50', end: '2024-05-02 00:00:30', parts: [40] },
    ];
    for (const kind of ['ts', 'fmp4'] as const) {
      app.controls.setHlsKind(kind);
      for (const c of cases) {
        const urls = await playlistsOf(1, c.start, c.end);
        assert.equal(urls.length, c.parts.length, `${c.start}–${c.end}`);
        for (const [i, url] of urls.entries()) {
          const text = (await call('GET', url)).bytes.toString();
          assert.equal(extinfTotal(text), c.parts[i], `${kind} ${url}`);
          assert.equal(text.includes('#EXT-X-MAP:URI="init.mp4"'), kind === 'fmp4');
        }
      }
    }
    // The clip repeats every 12 s, and each repeat starts its timestamps over.
    app.controls.setHlsKind('ts');
    const [url] = await playlistsOf(1, '2024-05-01 13:45:00', '2024-05-01 13:45:30');
    const text = (await call('GET', url!)).bytes.toString();
    assert.equal(text.match(/#EXT-X-DISCONTINUITY/g)?.length, 2);
  });

  test('segments are one second long, and the cameras record in their own formats', async () => {
    const cases = [
      { camera: 1, codec: 'h264', height: 360 },
      { camera: 8, codec: 'h264', height: 1440 },
      { camera: 9, codec: 'hevc', height: 360 },
    ];
    app.controls.setHlsKind('ts');
    for (const c of cases) {
      const [url] = await playlistsOf(c.camera, '2024-05-01 13:45:09', '2024-05-01 13:45:12');
      const text = (await call('GET', url!)).bytes.toString();
      const segment = text.split('\n').find((l) => l.endsWith('.ts'))!;
      const seg = await call('GET', url!.replace(/[^/]+$/, segment));
      assert.equal(seg.status, 200);
      const p = probe(seg.bytes, `cam${c.camera}.ts`);
      assert.equal(p.video.codec_name, c.codec);
      assert.equal(p.video.height, c.height);
      assert.ok(Math.abs(p.duration - 1) < 0.15, `segment lasts ${p.duration} s`);
    }
  });

  test('an MP4 export lasts as long as the span asked for', async () => {
    for (const seconds of [5, 30]) {
      const end = `2024-05-01_13-45-${String(seconds + 0).padStart(2, '0')}`;
      const r = await call('GET', `/api/recorder/1/mp4/?start=2024-05-01_13-45-00&end=${end}`);
      assert.equal(r.status, 200, JSON.stringify(r.json));
      const file = await call('GET', String(r.json['mp4']).replace(/^\/app\//, '/'));
      assert.equal(file.status, 200);
      const p = probe(file.bytes, `span-${seconds}.mp4`);
      assert.ok(Math.abs(p.duration - seconds) < 0.5, `${seconds} s asked, ${p.duration} s made`);
    }
  });

  test('a busy recorder answers "error 201" as often as told, then serves', async () => {
    app.controls.recorderBusy(2);
    const body = { camera_id: 1, start: '2024-05-01 13:45:09', end: '2024-05-01 13:45:29' };
    for (let i = 0; i < 2; i++) {
      const r = await call('POST', '/api/recorder/web/hls_playlist/', body);
      assert.equal(r.status, 500);
      assert.match(String(r.json['detail']), /error 201/);
    }
    assert.equal((await call('POST', '/api/recorder/web/hls_playlist/', body)).status, 200);
  });

  test('a failing segment answers 500 while the others serve', async () => {
    app.controls.setHlsKind('ts');
    app.controls.failSegments(['seg004.ts']);
    try {
      const [url] = await playlistsOf(1, '2024-05-01 13:45:00', '2024-05-01 13:45:10');
      const base = url!.replace(/[^/]+$/, '');
      assert.equal((await call('GET', `${base}seg004.ts`)).status, 500);
      assert.equal((await call('GET', `${base}seg003.ts`)).status, 200);
    } finally {
      app.controls.failSegments([]);
    }
  });

  const utcDay = (daysAgo: number) =>
    new Date(Math.floor(Date.now() / 86_400_000 - daysAgo) * 86_400_000);
  const compact = (d: Date) => d.toISOString().slice(0, 19).replace(/[-:]/g, '').replace('T', '-');

  test('the day timeline has five-minute buckets, unrecorded in the first five minutes of each hour', async () => {
    const day = utcDay(1);
    const r = await call('POST', '/api/report/events/split/', {
      camera_id: 1,
      start: day.toISOString(),
      end: new Date(day.getTime() + 86_400_000).toISOString(),
      full_report: true,
    });
    assert.equal(r.status, 200);
    const buckets = r.json as unknown as { from_dt_iso: string; recorded: boolean }[];
    assert.equal(buckets.length, 288);
    assert.deepEqual(
      buckets.slice(0, 13).map((b) => b.recorded),
      [false, ...Array<boolean>(11).fill(true), false],
    );
  });

  test('recorded intervals start a month back, leave out the days told, and match the timeline', async () => {
    const intervals = async (from: Date, to: Date) => {
      const r = await call(
        'GET',
        `/api/recorder/all_playlists/?camera=1&start=${compact(from)}&end=${compact(to)}`,
      );
      assert.equal(r.status, 200);
      return r.json as unknown as { start: string; end: string }[];
    };
    const old = await intervals(utcDay(45), utcDay(31));
    assert.deepEqual(old, [], 'nothing older than thirty days');
    const gap = utcDay(3);
    app.controls.leaveUnrecorded([gap.toISOString().slice(0, 10)]);
    try {
      const list = await intervals(utcDay(4), utcDay(1));
      assert.equal(list.length, 48, 'two recorded days of 24 stretches each');
      assert.ok(list.every((i) => !i.start.startsWith(compact(gap).slice(0, 8))));
      assert.equal(list[0]!.start, compact(new Date(utcDay(4).getTime() + 5 * 60_000)));
      const split = await call('POST', '/api/report/events/split/', {
        camera_id: 1,
        start: gap.toISOString(),
        end: new Date(gap.getTime() + 86_400_000).toISOString(),
        full_report: true,
      });
      const buckets = split.json as unknown as { recorded: boolean }[];
      assert.equal(buckets.filter((b) => b.recorded).length, 0);
    } finally {
      app.controls.leaveUnrecorded([]);
    }
    const bad = await call('GET', '/api/recorder/all_playlists/?camera=1&start=x&end=y');
    assert.equal(bad.status, 400);
  });
});
