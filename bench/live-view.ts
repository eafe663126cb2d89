/**
 * Live-view benchmark in the real window against the stand-in appliances:
 *   - time from pressing "LIVE" to the tile's first painted frame, per tile, on the cloud road
 *     (four tiles, goal 2 s) and on the LAN road (nine tiles, goal 1 s);
 *   - CPU of the app's process tree with nine live tiles against Debian's chromium showing the
 *     same nine streams from the same appliance in a plain page of the same tile size
 *     (goal 1.1x);
 *   - PSS of the app's process tree after ten minutes of nine live tiles against after one
 *     (with --short: after 15 s against after 5 s, so that the run stays well under a minute).
 * Prints figures and ratios from this one run; asserts nothing.
 *
 * WebRTC gathers candidates, so the run re-executes itself inside a private network namespace
 * whose only route leads into a veth pair that ends inside it.
 *
 *   bench/live-view.ts [--short]
 */
import { spawn, spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'puppeteer-core';
import {
  ensureDisplay,
  freePort,
  puppeteer,
  repoRoot,
  startApp,
  stopDisplay,
} from '../e2e/lib/app.ts';
import { signIn } from '../e2e/lib/session.ts';
import { startAppliance } from '../testbed/src/appliance/index.ts';
import { ALL_PERMISSIONS } from '../testbed/src/appliance/state.ts';
import { startStandIns } from '../testbed/src/index.ts';
import { startKeyring } from '../testbed/src/keyring.ts';

const NS_ADDRESS = '10.214.0.1';
const short = process.argv.includes('--short');
// Seconds after the ninth tile went live at which memory is read, and the CPU window's length.
const memoryAt = short ? [5, 15] : [60, 600];
const cpuSeconds = short ? 8 : 30;

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)] ?? 0;

function children(pid: number): number[] {
  const out: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

function tree(root: number): number[] {
  const all: number[] = [];
  const todo = [root];
  while (todo.length > 0) {
    const pid = todo.pop()!;
    all.push(pid);
    todo.push(...children(pid));
  }
  return all;
}

// CPU seconds (user + system) per process of a tree, so that a window counts only processes
// present at both of its ends.
function treeCpu(root: number): Map<number, number> {
  const out = new Map<number, number>();
  for (const pid of tree(root)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      out.set(pid, (Number(f[11]) + Number(f[12])) / 100);
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

function processName(pid: number): string {
  try {
    const comm = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    const type = readFileSync(`/proc/${pid}/cmdline`, 'utf8')
      .split('\0')
      .find((a) => a.startsWith('--type='));
    return type ? `${comm} (${type.slice(7)})` : comm;
  } catch {
    return String(pid);
  }
}

interface CpuUse {
  total: number;
  // Percent of a core per kind of process, for reading where the time goes.
  parts: string;
}

// CPU of a process tree over a window, with the frames its page decoded meanwhile.
async function cpuOver(root: number, seconds: number): Promise<CpuUse> {
  const before = treeCpu(root);
  const t0 = performance.now();
  await sleep(seconds * 1000);
  const after = treeCpu(root);
  const wall = (performance.now() - t0) / 1000;
  const byName = new Map<string, number>();
  let used = 0;
  for (const [pid, cpu] of after) {
    const d = cpu - (before.get(pid) ?? cpu);
    used += d;
    const name = processName(pid);
    byName.set(name, (byName.get(name) ?? 0) + d);
  }
  const parts = [...byName]
    .filter(([, d]) => d > 0)
    .sort((a, b) => b[1] - a[1])
    .map(([name, d]) => `${name} ${((d / wall) * 100).toFixed(0)}`)
    .join(', ');
  return { total: (used / wall) * 100, parts };
}

// Decoded frames per second over all videos of a page, measured in the page.
const FRAME_RATE = `new Promise((resolve) => {
  const count = () => [...document.querySelectorAll('video')]
    .reduce((n, v) => n + v.getVideoPlaybackQuality().totalVideoFrames, 0);
  const n0 = count();
  const t0 = performance.now();
  setTimeout(() => resolve(((count() - n0) * 1000) / (performance.now() - t0)), 3000);
})`;

// PSS of a process tree, in total and per kind of process, in MiB.
function treePss(root: number): { total: number; parts: string } {
  let total = 0;
  const byName = new Map<string, number>();
  for (const pid of tree(root)) {
    try {
      const kib = Number(
        /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0,
      );
      total += kib / 1024;
      const name = processName(pid);
      byName.set(name, (byName.get(name) ?? 0) + kib / 1024);
    } catch {
      // gone meanwhile
    }
  }
  const parts = [...byName].map(([name, mib]) => `${name} ${mib.toFixed(0)}`).join(', ');
  return { total, parts };
}

// Presses a card's "LIVE" and resolves with the milliseconds until the tile painted its first
// frame (the tile counts painted frames on its video element). A string, so that the
// TypeScript loader's helpers are not shipped into the page.
async function timeToFirstFrame(page: Page, id: number): Promise<number> {
  const button = `.cam-card[data-camera="${id}"] .cam-live-btn`;
  await page.waitForSelector(button, { timeout: 30_000 });
  return (await page.evaluate(`new Promise((resolve, reject) => {
    const t0 = performance.now();
    document.querySelector('${button}').click();
    const check = () => {
      const v = document.querySelector('.live-tile[data-camera="${id}"] video');
      if (v && Number(v.dataset.frames || 0) > 0) resolve(performance.now() - t0);
      else if (performance.now() - t0 > 30000) reject(new Error('camera ${id} showed no frame within 30 s'));
      else requestAnimationFrame(check);
    };
    check();
  })`)) as number;
}

// The same nine streams in a plain page: each camera on its own peer connection through the
// appliance's live-view endpoints, as any page would do it.
function plainPage(tiles: { width: number; height: number }[]): string {
  return `<!doctype html><meta charset="utf-8"><title>nine streams</title>
<style>body{margin:0;background:#111;display:flex;flex-wrap:wrap;gap:8px;padding:8px}
video{background:#000;object-fit:contain}</style>
<script>
const SIZES = ${JSON.stringify(tiles)};
const api = async (method, path, body, token) => {
  const r = await fetch(path, { method, headers: { 'content-type': 'application/json',
    ...(token ? { authorization: 'Bearer ' + token } : {}) }, body: body ? JSON.stringify(body) : undefined });
  return r.json();
};
window.live = (async () => {
  const { access } = await api('POST', '/api/token/', JSON.parse(decodeURIComponent(location.hash.slice(1))));
  const cameras = (await api('GET', '/api/camera/', null, access)).slice(0, 9);
  await Promise.all(cameras.map(async (camera) => {
    const video = document.createElement('video');
    const size = SIZES[cameras.indexOf(camera)];
    video.style.width = size.width + 'px';
    video.style.height = size.height + 'px';
    video.muted = true; video.autoplay = true; video.playsInline = true;
    document.body.append(video);
    const pc = new RTCPeerConnection({ iceServers: [] });
    const session = crypto.randomUUID();
    pc.addTransceiver('video', { direction: 'recvonly' });
    pc.addTransceiver('audio', { direction: 'recvonly' });
    pc.ontrack = (e) => { if (e.track.kind === 'video') video.srcObject = new MediaStream([e.track]); };
    pc.onicecandidate = (e) => { if (e.candidate) api('POST', '/api/webrtc/add-candidate/',
      { session_id: session, candidate_init: e.candidate.toJSON() }, access); };
    await pc.setLocalDescription(await pc.createOffer());
    const { answer } = await api('POST', '/api/webrtc/live-view/', { rtspURL: camera.stream_url_auth,
      camera_id: camera.id, session_id: session, offer: pc.localDescription }, access);
    await pc.setRemoteDescription(answer);
    const { items } = await api('GET', '/api/webrtc/get-candidates/' + session + '/', null, access);
    for (const c of items || []) await pc.addIceCandidate(c).catch(() => undefined);
    await new Promise((r) => { const f = () => video.getVideoPlaybackQuality().totalVideoFrames > 0 ? r() : setTimeout(f, 100); f(); });
  }));
  return document.querySelectorAll('video').length;
})();
</script>`;
}

// Serves the plain page and passes its API calls on to the appliance, so that the page is of
// one origin like the app's.
async function servePlainPage(html: string, appliance: string) {
  const server = createServer((req: IncomingMessage, res: ServerResponse) => {
    if (!req.url?.startsWith('/api/')) {
      res.writeHead(200, { 'content-type': 'text/html' }).end(html);
      return;
    }
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => {
      const headers: Record<string, string> = {};
      for (const name of ['content-type', 'authorization'])
        if (typeof req.headers[name] === 'string') headers[name] = req.headers[name];
      fetch(`${appliance}${req.url}`, {
        method: req.method,
        headers,
        body: chunks.length > 0 ? Buffer.concat(chunks) : undefined,
      })
        .then(async (r) => {
          res.writeHead(r.status, { 'content-type': r.headers.get('content-type') ?? '' });
          res.end(Buffer.from(await r.arrayBuffer()));
        })
        .catch(() => res.writeHead(502).end());
    });
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  return { url: `http://127.0.0.1:${(server.address() as AddressInfo).port}/`, server };
}

async function chromiumCpu(url: string, login: string): Promise<CpuUse & { fps: number }> {
  const display = await ensureDisplay();
  const port = await freePort();
  const profile = mkdtempSync(join(tmpdir(), 'lumeno-bench-live-'));
  const child = spawn(
    'chromium',
    [
      `--remote-debugging-port=${port}`,
      `--user-data-dir=${profile}`,
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      '--no-default-browser-check',
      '--autoplay-policy=no-user-gesture-required',
      '--window-size=1440,860',
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
      `${url}#${encodeURIComponent(login)}`,
    ],
    { stdio: 'ignore', env: { ...process.env, DISPLAY: display } },
  );
  try {
    let browser;
    for (let i = 0; i < 400 && !browser; i++) {
      browser = await puppeteer
        .connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null })
        .catch(() => undefined);
      if (!browser) await sleep(50);
    }
    if (!browser) throw new Error('chromium did not open its DevTools endpoint');
    let page;
    for (let i = 0; i < 400 && !page; i++) {
      page = (await browser.pages()).find((p) => p.url().startsWith(url));
      if (!page) await sleep(50);
    }
    if (!page) throw new Error('chromium did not open the plain page');
    const shown = await page.evaluate('window.live');
    if (shown !== 9) throw new Error(`the plain page showed ${String(shown)} streams`);
    const [cpu, fps] = await Promise.all([
      cpuOver(child.pid!, cpuSeconds),
      page.evaluate(FRAME_RATE) as Promise<number>,
    ]);
    await browser.disconnect();
    return { ...cpu, fps };
  } finally {
    child.kill('SIGTERM');
    await new Promise((r) => child.once('exit', r));
    for (let i = 0; i < 20; i++) {
      try {
        rmSync(profile, { recursive: true, force: true });
        break;
      } catch {
        await sleep(250);
      }
    }
  }
}

function hasChromium(): boolean {
  return spawnSync('sh', ['-c', 'command -v chromium']).status === 0;
}

async function inside(): Promise<void> {
  const standIns = await startStandIns({ turn: false, control: false });
  const password = randomBytes(9).toString('base64url');
  const user = standIns.createUser({ email: 'bench@sentrova.test', password, givenName: 'Bench' });
  const o = standIns.createAppliance(user.id, { name: 'Front office', serialNumber: 'SV40001' });
  const w = standIns.createAppliance(user.id, { name: 'Warehouse', serialNumber: 'SV40002' });
  const lanPassword = randomBytes(9).toString('base64url');
  const users = [{ username: 'admin', password: lanPassword, permissions: [...ALL_PERMISSIONS] }];
  const common = { users, iceHostAddresses: [NS_ADDRESS], detectionIntervalMs: 0 };
  const office = await startAppliance({
    ...common,
    uuid: o.uuid,
    serial: 'SV40001',
    name: 'Front office',
    cloud: { socketBase: standIns.cloud.socketUrl, secret: o.secret },
    host: '127.0.0.2',
    port: 0,
    cameraNames: Array.from({ length: 9 }, (_, i) => `Cam ${i + 1}`),
  });
  const warehouse = await startAppliance({
    ...common,
    uuid: w.uuid,
    serial: 'SV40002',
    name: 'Warehouse',
    cloud: { socketBase: standIns.cloud.socketUrl, secret: w.secret },
    host: null,
    cameraNames: Array.from({ length: 4 }, (_, i) => `Dock ${i + 1}`),
  });
  const keyring = await startKeyring();
  const app = await startApp({
    env: { ...standIns.env, DBUS_SESSION_BUS_ADDRESS: keyring.address },
  });
  const page = app.page;
  try {
    await page.setViewport({ width: 1440, height: 860 });
    await signIn(page, 'bench@sentrova.test', password);

    const open = async (uuid: string) => {
      await page.evaluate((u) => (location.hash = `#/device/${u}`), uuid);
      await page.waitForSelector('.cam-card', { timeout: 60_000 });
    };
    await open(warehouse.uuid);
    const cloud: number[] = [];
    for (let id = 1; id <= 4; id++) cloud.push(await timeToFirstFrame(page, id));

    await page.evaluate(
      async (ip, pw, id) => {
        const hooks = (
          window as unknown as {
            __lumenoTest: {
              link: {
                localConnection: {
                  login(a: string, u: string, p: string, d: string): Promise<boolean>;
                };
              };
            };
          }
        ).__lumenoTest;
        if (!(await hooks.link.localConnection.login(ip, 'admin', pw, id)))
          throw new Error('LAN login failed');
      },
      `127.0.0.2:${office.port}`,
      lanPassword,
      office.uuid,
    );
    await open(office.uuid);
    await page.waitForFunction(() => document.querySelectorAll('.live-tile').length === 0);
    const lan: number[] = [];
    for (let id = 1; id <= 9; id++) lan.push(await timeToFirstFrame(page, id));
    const liveSince = performance.now();
    // The plain page shows each stream at the size of its tile here.
    const tiles = await page.evaluate(() =>
      [...document.querySelectorAll('.live-tile video')].map((v) => {
        const r = v.getBoundingClientRect();
        return { width: Math.round(r.width), height: Math.round(r.height) };
      }),
    );
    const ms = (xs: number[]) => xs.map((x) => Math.round(x)).join(' ');
    console.log(`first frame per tile, cloud road, ms: ${ms(cloud)}`);
    console.log(
      `first frame cloud road: median ${Math.round(median(cloud))} ms, slowest ${Math.round(Math.max(...cloud))} ms, slowest / 2000 ms goal ${(Math.max(...cloud) / 2000).toFixed(2)}`,
    );
    console.log(`first frame per tile, LAN road, ms: ${ms(lan)}`);
    console.log(
      `first frame LAN road: median ${Math.round(median(lan))} ms, slowest ${Math.round(Math.max(...lan))} ms, slowest / 1000 ms goal ${(Math.max(...lan) / 1000).toFixed(2)}`,
    );

    // Memory is read at its times from the ninth tile going live, while the rest runs.
    const memory = (async () => {
      const pss: number[] = [];
      for (const at of memoryAt) {
        const wait = liveSince + at * 1000 - performance.now();
        if (wait > 0) await sleep(wait);
        const { live, heap } = await page.evaluate(() => ({
          live: [...document.querySelectorAll<HTMLElement>('.live-tile')].filter(
            (t) => t.dataset.status === 'live',
          ).length,
          // Chromium's own figure of the page's script heap.
          heap:
            (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory
              ?.usedJSHeapSize ?? 0,
        }));
        const now = treePss(app.pid);
        pss.push(now.total);
        console.log(
          `after ${at} s of nine live tiles: PSS ${now.total.toFixed(0)} MiB (${now.parts}), page script heap ${(heap / 1048576).toFixed(0)} MiB, ${live} tiles live`,
        );
      }
      console.log(
        `nine live tiles, PSS after ${memoryAt[1]} s / after ${memoryAt[0]} s: ${pss[1]!.toFixed(0)} MiB / ${pss[0]!.toFixed(0)} MiB, ratio ${(pss[1]! / pss[0]!).toFixed(2)}`,
      );
    })();
    const [appCpu, appFps] = await Promise.all([
      cpuOver(app.pid, cpuSeconds),
      page.evaluate(FRAME_RATE) as Promise<number>,
    ]);
    console.log(
      `app, % of a core by process: ${appCpu.parts}; ${appFps.toFixed(0)} frames/s decoded`,
    );
    await memory;
    const { url, server } = await servePlainPage(
      plainPage(tiles),
      `http://127.0.0.2:${office.port}`,
    );
    let plain: (CpuUse & { fps: number }) | null = null;
    try {
      if (hasChromium())
        plain = await chromiumCpu(
          url,
          JSON.stringify({ username: 'admin', password: lanPassword }),
        );
    } finally {
      server.close();
    }
    if (plain) {
      console.log(
        `chromium, % of a core by process: ${plain.parts}; ${plain.fps.toFixed(0)} frames/s decoded`,
      );
      console.log(
        `nine live tiles, CPU over ${cpuSeconds} s: app ${appCpu.total.toFixed(0)} % of a core, chromium plain page ${plain.total.toFixed(0)} %, ratio app/chromium ${(appCpu.total / plain.total).toFixed(2)}`,
      );
    } else {
      console.log('nine live tiles, CPU against chromium: skipped, chromium is not installed');
    }
  } finally {
    await app.close();
    await office.stop();
    await warehouse.stop();
    await keyring.stop();
    await standIns.stop();
    stopDisplay();
  }
}

async function outside(): Promise<void> {
  const script = [
    'set -e',
    'ip link set lo up',
    'ip link add dark0 type veth peer name dark1',
    `ip addr add ${NS_ADDRESS}/24 dev dark0`,
    'ip link set dark0 up',
    'ip link set dark1 up',
    // Both ends of the pair stay inside: the default route leads nowhere.
    'ip route add default dev dark0',
    'exec "$@"',
  ].join('\n');
  const env: NodeJS.ProcessEnv = { ...process.env, LIVE_BENCH_NETNS: '1' };
  // Xvfb's abstract socket and the session bus do not cross namespaces: both start inside.
  delete env.DISPLAY;
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const child = spawn(
    'unshare',
    [
      ...(process.getuid?.() === 0 ? [] : ['--map-root-user']),
      '-n',
      'bash',
      '-c',
      script,
      '_',
      join(repoRoot, 'e2e', 'node_modules', '.bin', 'tsx'),
      fileURLToPath(import.meta.url),
      ...process.argv.slice(2),
    ],
    { env, stdio: 'inherit' },
  );
  const code = await new Promise<number | null>((r) => child.on('exit', r));
  process.exit(code ?? 1);
}

const run = process.env.LIVE_BENCH_NETNS === '1' ? inside : outside;
run().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
