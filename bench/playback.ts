/**
 * Recorded-video benchmark on both roads, in the real window against the stand-in appliances:
 * one appliance on the LAN road, and one without a LAN address, so every playlist, segment and
 * export piece of it travels over the data channel.
 *   - playback start: from opening a clip in the video archive to its first decoded frame
 *     (goal 1.5 s on the LAN), on each road, and the ratio cloud/LAN;
 *   - a recorder file of about 20 MiB through the appliance request path on each road, whole
 *     and in the 192 KiB ranged pieces exports fetch it in, against the same bytes fetched by
 *     the engine itself (XHR from a loopback server);
 *   - export throughput on each road: clip seconds exported (download, watermark, save) per
 *     second.
 * Prints figures and ratios from this one run; asserts nothing.
 *
 * The cloud road gathers WebRTC candidates, so this runs inside a private network namespace
 * with no route out (bench/playback.sh makes it; LUMENO_NETNS_LAN names its LAN's first three
 * octets, the LAN appliance answering at .2).
 *
 *   bench/playback.sh [--short] [runs]      (default 3 runs; --short: 1 run, a 4 s export)
 */
import { randomBytes } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import { startApp, stopDisplay, type RunningApp } from '../e2e/lib/app.ts';
import { clickButton, signIn } from '../e2e/lib/session.ts';
import { startAppliance } from '../testbed/src/appliance/index.ts';
import { ALL_PERMISSIONS } from '../testbed/src/appliance/state.ts';
import { startStandIns } from '../testbed/src/index.ts';

const args = process.argv.slice(2);
const short = args.includes('--short');
const runs = Math.max(1, Number(args.find((a) => a !== '--short') ?? (short ? '1' : '3')));
const clipSeconds = short ? 4 : 10;
const lanPrefix = process.env.LUMENO_NETNS_LAN;
// The piece size exports fetch recorder files in (CHUNK_SIZE of the page's ranged download):
// one piece fits one data-channel message.
const CHUNK_SIZE = 196608;
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

// The page's own objects (window.__lumenoTest), reached the way its screens reach them.
/* eslint-disable @typescript-eslint/no-explicit-any */
type TestWindow = { __lumenoTest: any };
type Page = RunningApp['page'];
type Road = 'lan' | 'cloud';
const roadName: Record<Road, string> = { lan: 'on the LAN', cloud: 'over the data channel' };

const openSpan = (page: Page, start: Date, end: Date) =>
  page.evaluate((q) => {
    window.location.hash = `#/archive/video${q}`;
  }, `?camera=1&from=${start.toISOString()}&to=${end.toISOString()}`);

// A span of `seconds` ending `agoSeconds` before now, on whole seconds.
function spanEndingAgo(agoSeconds: number, seconds: number): { start: Date; end: Date } {
  const end = new Date(Math.floor(Date.now() / 1000) * 1000 - agoSeconds * 1000);
  return { start: new Date(end.getTime() - seconds * 1000), end };
}

// Opens `runs + 1` spans one after another, each a different one so nothing is served from an
// earlier run, and times each to its first decoded frame. The first run also loads the screen's
// code, the camera list or the road's first requests; it is not counted.
async function playbackStarts(page: Page, firstAgoSeconds: number): Promise<number[]> {
  const starts: number[] = [];
  for (let i = 0; i < runs + 1; i++) {
    const { start, end } = spanEndingAgo(firstAgoSeconds + i * 60, 20);
    const began = Date.now();
    await openSpan(page, start, end);
    await page.waitForFunction(
      () =>
        (document
          .querySelector<HTMLVideoElement>('[data-testid="recording-video"]')
          ?.getVideoPlaybackQuality().totalVideoFrames ?? 0) > 0,
      { timeout: 45_000, polling: 10 },
    );
    if (i > 0) starts.push(Date.now() - began);
  }
  return starts;
}

// `runs` fetches of the recorder file at `path` through the road's appliance request path,
// each followed by the same bytes fetched by the engine from `directUrl`.
async function timeRecording(
  page: Page,
  road: Road,
  path: string,
  directUrl: string,
  size: number,
): Promise<{ api: number; inRanges: number; engine: number }> {
  const viaApi: number[] = [];
  const inRanges: number[] = [];
  const viaEngine: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t = await page.evaluate(
      async (r, p, url, chunk) => {
        const hooks = (window as unknown as TestWindow).__lumenoTest;
        const request =
          r === 'lan'
            ? hooks.link.localConnection.apiRequest.bind(hooks.link.localConnection)
            : hooks.connection.get().webRTC.apiRequest.bind(hooks.connection.get().webRTC);
        let t0 = performance.now();
        const reply = await request('GET', p, undefined, {}, 120_000);
        const api = performance.now() - t0;
        const apiBytes = reply.bytes?.length ?? 0;
        // The same file in ranged pieces of one data-channel message each, as exports fetch it.
        t0 = performance.now();
        let ranged = 0;
        for (let total = Infinity; ranged < total;) {
          const piece = await request(
            'GET',
            p,
            undefined,
            { Range: `bytes=${ranged}-${ranged + chunk - 1}` },
            60_000,
          );
          const range = Object.entries(piece.headers as Record<string, string>).find(
            ([k]) => k.toLowerCase() === 'content-range',
          );
          const m = /\/(\d+)$/.exec(range?.[1] ?? '');
          if (piece.status !== 206 || !m || !piece.bytes?.length)
            throw new Error(`ranged GET at byte ${ranged}: HTTP ${piece.status}`);
          total = Number(m[1]);
          ranged += piece.bytes.length;
        }
        const inRanges = performance.now() - t0;
        t0 = performance.now();
        const engineBytes = await new Promise<number>((resolve, reject) => {
          const xhr = new XMLHttpRequest();
          xhr.open('GET', url);
          xhr.responseType = 'arraybuffer';
          xhr.timeout = 60_000;
          xhr.ontimeout = () => reject(new Error('direct fetch timed out'));
          xhr.onload = () => resolve((xhr.response as ArrayBuffer).byteLength);
          xhr.onerror = () => reject(new Error('direct fetch failed'));
          xhr.send();
        });
        const engine = performance.now() - t0;
        return { api, inRanges, engine, apiBytes, ranged, engineBytes, status: reply.status };
      },
      road,
      path,
      directUrl,
      CHUNK_SIZE,
    );
    if (t.apiBytes !== size || t.ranged !== size || t.engineBytes !== size)
      throw new Error(
        `${roadName[road]}: HTTP ${t.status}, sizes differ: ${t.apiBytes} / ${t.ranged} / ${t.engineBytes} / ${size}`,
      );
    viaApi.push(t.api);
    inRanges.push(t.inRanges);
    viaEngine.push(t.engine);
  }
  return { api: median(viaApi), inRanges: median(inRanges), engine: median(viaEngine) };
}

// One export of a `clipSeconds` span, from the click to the saved file. `previous` is what the
// panel said of the last export: it may still say so until the new one is saved.
async function timeExport(page: Page, agoSeconds: number, previous: string) {
  const { start, end } = spanEndingAgo(agoSeconds, clipSeconds);
  await openSpan(page, start, end);
  await page.waitForSelector('[data-testid="recording-video"]');
  const began = Date.now();
  await clickButton(page, 'Export this span');
  const saved = await page.waitForFunction(
    (before) => {
      const shown = document.querySelector('.va-export-path')?.textContent ?? '';
      return shown.startsWith('Saved to ') && shown !== before ? shown : false;
    },
    { timeout: 180_000, polling: 50 },
    previous,
  );
  const seconds = (Date.now() - began) / 1000;
  return { seconds, said: (await saved.jsonValue()) as string };
}

async function main(): Promise<void> {
  if (!lanPrefix) throw new Error('run through bench/playback.sh (a private network namespace)');
  const standIns = await startStandIns({ turn: false, control: false });
  const email = 'bench-playback@sentrova.test';
  const password = randomBytes(9).toString('base64url');
  const user = standIns.createUser({ email, password, givenName: 'Bench', familyName: 'Mark' });
  const lanBox = standIns.createAppliance(user.id, {
    name: 'Bench LAN',
    serialNumber: 'SV30001',
    mode: 2,
  });
  const cloudBox = standIns.createAppliance(user.id, {
    name: 'Bench cloud',
    serialNumber: 'SV30002',
  });
  const appliancePassword = randomBytes(9).toString('base64url');
  const users = [
    { username: 'admin', password: appliancePassword, permissions: [...ALL_PERMISSIONS] },
  ];
  const lanAppliance = await startAppliance({
    uuid: lanBox.uuid,
    serial: 'SV30001',
    name: 'Bench LAN',
    host: `${lanPrefix}.2`,
    port: 0,
    users,
    detectionIntervalMs: 0,
  });
  const cloudAppliance = await startAppliance({
    uuid: cloudBox.uuid,
    serial: 'SV30002',
    name: 'Bench cloud',
    host: null,
    cloud: { socketBase: standIns.cloud.socketUrl, secret: cloudBox.secret },
    users,
    detectionIntervalMs: 0,
  });
  const app = await startApp({ env: standIns.env });
  const page = app.page;
  const direct = createServer();
  try {
    mkdirSync(join(app.home, 'Downloads'), { recursive: true });
    await signIn(page, email, password);

    // LAN road: a LAN session for the appliance takes every request.
    await page.evaluate(
      async (ip, pw, id) => {
        const hooks = (window as unknown as TestWindow).__lumenoTest;
        if (!(await hooks.link.localConnection.login(ip, 'admin', pw, id)))
          throw new Error('LAN login failed');
        hooks.root.currentDeviceStore.setCurrentDevice(id);
      },
      `${lanAppliance.host}:${lanAppliance.port}`,
      appliancePassword,
      lanBox.uuid,
    );
    const lanStarts = await playbackStarts(page, 600);

    // About 20 MiB: a span of the camera that records above 1080 lines. The stand-in names the
    // file by the span's length, so both appliances hand out the same bytes for the same query.
    const token = await page.evaluate(
      () =>
        (window as unknown as TestWindow).__lumenoTest.link.localConnection.accessToken as string,
    );
    let query = '';
    let path = '';
    let bytes = Buffer.alloc(0);
    for (let seconds = 8; bytes.length < 18 * 1024 * 1024 && seconds <= 600; seconds *= 2) {
      const to = [13 + Math.floor(seconds / 3600), Math.floor((seconds % 3600) / 60), seconds % 60]
        .map((n) => String(n).padStart(2, '0'))
        .join('-');
      query = `/api/recorder/8/mp4/?start=2024-05-01_13-00-00&end=2024-05-01_${to}`;
      const r = await fetch(`${lanAppliance.restUrl}${query}`, {
        headers: { authorization: `Bearer ${token}` },
      });
      path = String(((await r.json()) as { mp4: string }).mp4).replace(/^\/app\//, '/');
      bytes = Buffer.from(
        await (
          await fetch(`${lanAppliance.restUrl}${path}`, {
            headers: { authorization: `Bearer ${token}` },
          })
        ).arrayBuffer(),
      );
    }
    direct.on('request', (_req, res) => {
      res.writeHead(200, {
        'content-type': 'video/mp4',
        'content-length': String(bytes.length),
        'access-control-allow-origin': '*',
      });
      res.end(bytes);
    });
    await new Promise<void>((r) => direct.listen(0, '127.0.0.1', () => r()));
    const directUrl = `http://127.0.0.1:${(direct.address() as AddressInfo).port}/file.mp4`;
    const lanFile = await timeRecording(page, 'lan', path, directUrl, bytes.length);
    const lanExport = await timeExport(page, 3600, '');

    // Cloud road: no LAN session, so the data channel carries every request.
    await page.evaluate(() =>
      (window as unknown as TestWindow).__lumenoTest.link.localConnection.deactivate(),
    );
    await page.waitForFunction(
      (id) =>
        (window as unknown as TestWindow).__lumenoTest.root.devicesStore.find(id)?.is_online ===
        true,
      { timeout: 30_000 },
      cloudBox.uuid,
    );
    await page.evaluate((id) => {
      const hooks = (window as unknown as TestWindow).__lumenoTest;
      hooks.root.currentDeviceStore.setCurrentDevice(id);
      hooks.connection.get().openDevice(id);
    }, cloudBox.uuid);
    await page.waitForFunction(
      () => (window as unknown as TestWindow).__lumenoTest.connection.get().webRTC.channelOpen,
      { timeout: 60_000, polling: 50 },
    );
    const cloudStarts = await playbackStarts(page, 600 + (runs + 1) * 60);
    const cloudPath = await page.evaluate(async (q) => {
      const hooks = (window as unknown as TestWindow).__lumenoTest;
      const r = await hooks.connection.get().webRTC.apiRequest('GET', q, undefined, {}, 60_000);
      return String((r.data as { mp4?: string } | null)?.mp4 ?? '').replace(/^\/app\//, '/');
    }, query);
    if (cloudPath !== path)
      throw new Error(`the cloud appliance named ${cloudPath || 'no file'}, not ${path}`);
    const cloudFile = await timeRecording(page, 'cloud', path, directUrl, bytes.length);
    const cloudExport = await timeExport(page, 7200, lanExport.said);
    // Every figure above must have come over its road: a LAN session serving the cloud
    // appliance would make the cloud figures the LAN's.
    const roads = (await page.evaluate((id) => {
      const hooks = (window as unknown as TestWindow).__lumenoTest;
      return {
        lan: hooks.link.localConnection.isActiveFor(id),
        channel: hooks.connection.get().webRTC.channelOpen,
      };
    }, cloudBox.uuid)) as { lan: boolean; channel: boolean };
    if (roads.lan || !roads.channel)
      throw new Error(`cloud figures on the wrong road: ${JSON.stringify(roads)}`);

    const lanStart = median(lanStarts);
    const cloudStart = median(cloudStarts);
    console.log(
      `playback start LAN: median ${lanStart} ms over ${lanStarts.length} runs (${lanStarts.join(', ')}), ratio to 1500 ms goal ${(lanStart / 1500).toFixed(2)}`,
    );
    console.log(
      `playback start cloud: median ${cloudStart} ms over ${cloudStarts.length} runs (${cloudStarts.join(', ')}), cloud/LAN ${(cloudStart / lanStart).toFixed(2)}`,
    );
    const mib = (bytes.length / 1024 / 1024).toFixed(1);
    for (const [road, t] of [
      ['lan', lanFile],
      ['cloud', cloudFile],
    ] as const)
      console.log(
        `recording ${mib} MiB ${roadName[road]}: apiRequest median ${t.api.toFixed(0)} ms, in ${CHUNK_SIZE / 1024} KiB ranges ${t.inRanges.toFixed(0)} ms, engine XHR median ${t.engine.toFixed(0)} ms, ratio ${(t.api / t.engine).toFixed(2)}, in ranges ${(t.inRanges / t.engine).toFixed(2)}`,
      );
    for (const [road, e] of [
      ['lan', lanExport],
      ['cloud', cloudExport],
    ] as const)
      console.log(
        `export of a ${clipSeconds} s clip with watermark ${roadName[road]}: ${e.seconds.toFixed(1)} s, clip seconds per second ${(clipSeconds / e.seconds).toFixed(2)}`,
      );
  } finally {
    direct.close();
    // A cleanup hiccup (a home folder still being written as the window closes) is not a
    // failed benchmark: the figures above stand.
    const steps: (() => Promise<unknown>)[] = [
      () => app.close(),
      () => cloudAppliance.stop(),
      () => lanAppliance.stop(),
      () => standIns.stop(),
    ];
    for (const step of steps)
      await Promise.resolve()
        .then(step)
        .catch((err: unknown) => console.error('bench: cleanup:', String(err)));
    stopDisplay();
  }
}

main().then(
  () => process.exit(0),
  (err: unknown) => {
    console.error(err);
    process.exit(1);
  },
);
