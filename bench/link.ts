/**
 * The link to an appliance on its two roads, in the real window against the stand-ins:
 *   - connect: from `connect` to "pc-connected" over the cloud (offer and answer through the
 *     cloud socket, ICE, the data channel) and over the LAN (a saved LAN session restored while
 *     the appliance is offline in the cloud);
 *   - a 1 MiB REST answer over the data channel against the same answer on the LAN road
 *     (goal: the channel at least half the LAN road's rate), and where the channel's time goes
 *     (until the first piece, while the pieces arrive, the page's work after the last);
 *   - the median round trip of a small GET on each road.
 * Prints figures and ratios from this one run; asserts nothing.
 *
 * The cloud road gathers WebRTC candidates, so this runs inside a private network namespace
 * with no route out (bench/link.sh makes it; LUMENO_NETNS_LAN names its LAN's first three
 * octets, the appliance answering at .2).
 *
 *   bench/link.sh [runs]      (default 5)
 */
import { randomBytes } from 'node:crypto';
import { startApp, stopDisplay, type RunningApp } from '../e2e/lib/app.ts';
import { signIn } from '../e2e/lib/session.ts';
import { startAppliance } from '../testbed/src/appliance/index.ts';
import { ALL_PERMISSIONS } from '../testbed/src/appliance/state.ts';
import { startStandIns } from '../testbed/src/index.ts';

const runs = Math.max(1, Number(process.argv[2] ?? '5'));
const lanPrefix = process.env.LUMENO_NETNS_LAN;
const MIB = 1024 * 1024;
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;
const ms = (x: number) => `${x.toFixed(1)} ms`;

// The page's own objects (window.__lumenoTest), reached the way its screens reach them.
/* eslint-disable @typescript-eslint/no-explicit-any */
type TestWindow = { __lumenoTest: any };
type Page = RunningApp['page'];

// Connects afresh and waits in the page for "pc-connected", timed in the page itself.
function timeConnect(page: Page, uuid: string): Promise<number> {
  return page.evaluate(async (id) => {
    const w = (window as unknown as TestWindow).__lumenoTest.connection.get().webRTC;
    const began = performance.now();
    void w.reconnect(w.token, id);
    while (w.state !== 'pc-connected') {
      if (performance.now() - began > 60_000)
        throw new Error(`no "pc-connected" within 60 s (state ${w.state}: ${w.lastError})`);
      await new Promise((r) => setTimeout(r, 1));
    }
    return performance.now() - began;
  }, uuid);
}

// Round trips of `count` GETs of `path`, one after another, on whichever road serves now.
function timeGets(page: Page, path: string, count: number, bytes: number): Promise<number[]> {
  return page.evaluate(
    async (p, n, size) => {
      const w = (window as unknown as TestWindow).__lumenoTest.connection.get().webRTC;
      const times: number[] = [];
      for (let i = 0; i < n; i++) {
        const began = performance.now();
        const r = await w.apiRequest('GET', p, undefined, {}, 60_000);
        const took = performance.now() - began;
        const got = r.bytes?.length ?? r.text?.length ?? 0;
        if (r.status !== 200 || (size >= 0 && got !== size))
          throw new Error(`GET ${p}: HTTP ${r.status}, ${got} bytes`);
        times.push(took);
      }
      return times;
    },
    path,
    count,
    bytes,
  );
}

// Where the time of one large answer over the data channel goes: until its first piece
// arrives, while its pieces arrive, and in the page after the last one (reassembly, decoding).
// A string: the helper the TypeScript runner adds to named functions does not exist in the page.
function timePieces(
  page: Page,
  path: string,
): Promise<{ first: number; spread: number; page: number }> {
  return page.evaluate(`(async () => {
    const w = window.__lumenoTest.connection.get().webRTC;
    const arrivals = [];
    const note = () => arrivals.push(performance.now());
    w.dataChannel.addEventListener('message', note);
    const began = performance.now();
    try {
      await w.apiRequest('GET', ${JSON.stringify(path)}, undefined, {}, 60000);
    } finally {
      w.dataChannel.removeEventListener('message', note);
    }
    const done = performance.now();
    const last = arrivals[arrivals.length - 1] ?? done;
    return { first: (arrivals[0] ?? done) - began, spread: last - (arrivals[0] ?? last), page: done - last };
  })()`) as Promise<{ first: number; spread: number; page: number }>;
}

async function main(): Promise<void> {
  if (!lanPrefix) throw new Error('run through bench/link.sh (a private network namespace)');
  const standIns = await startStandIns({ turn: false, control: false });
  const email = 'bench-link@sentrova.test';
  const password = randomBytes(9).toString('base64url');
  const user = standIns.createUser({ email, password, givenName: 'Bench' });
  const box = standIns.createAppliance(user.id, { name: 'Bench', serialNumber: 'SV40001' });
  const appliancePassword = randomBytes(9).toString('base64url');
  const appliance = await startAppliance({
    uuid: box.uuid,
    serial: 'SV40001',
    name: 'Bench',
    host: `${lanPrefix}.2`,
    port: 80,
    cloud: { socketBase: standIns.cloud.socketUrl, secret: box.secret },
    users: [{ username: 'admin', password: appliancePassword, permissions: [...ALL_PERMISSIONS] }],
    detectionIntervalMs: 0,
  });
  const app = await startApp({ env: standIns.env });
  const page = app.page;
  const small = '/api/system/mode/';
  const large = `/api/bench/payload/?bytes=${MIB}`;
  const smallCount = Math.max(5, runs * 4);
  try {
    await signIn(page, email, password);
    await page.waitForFunction(
      (id) =>
        (window as unknown as TestWindow).__lumenoTest.root.devicesStore.find(id)?.is_online ===
        true,
      { timeout: 30_000 },
      box.uuid,
    );
    // The first connect also loads the ICE server list and warms the engine; not counted.
    await page.evaluate(
      (id) => (window as unknown as TestWindow).__lumenoTest.connection.get().openDevice(id),
      box.uuid,
    );
    await page.waitForFunction(
      () => (window as unknown as TestWindow).__lumenoTest.connection.get().webRTC.channelOpen,
      { timeout: 60_000 },
    );

    // Cloud road: the data channel carries every request while no LAN session serves.
    const cloudConnect: number[] = [];
    for (let i = 0; i < runs; i++) cloudConnect.push(await timeConnect(page, box.uuid));
    await page.waitForFunction(
      () => (window as unknown as TestWindow).__lumenoTest.connection.get().webRTC.channelOpen,
      { timeout: 60_000 },
    );
    await timeGets(page, large, 1, MIB);
    const cloudLarge = await timeGets(page, large, runs, MIB);
    const pieces: { first: number; spread: number; page: number }[] = [];
    for (let i = 0; i < runs; i++) pieces.push(await timePieces(page, large));
    const cloudSmall = await timeGets(page, small, smallCount, -1);

    // LAN road: a LAN session for the appliance takes every request.
    const loggedIn = await page.evaluate(
      (ip, pw, id) =>
        (window as unknown as TestWindow).__lumenoTest.link.localConnection.login(
          ip,
          'admin',
          pw,
          id,
        ),
      `${lanPrefix}.2`,
      appliancePassword,
      box.uuid,
    );
    if (!loggedIn) throw new Error('LAN login failed');
    await timeGets(page, large, 1, MIB);
    const lanLarge = await timeGets(page, large, runs, MIB);
    const lanSmall = await timeGets(page, small, smallCount, -1);

    // Connecting on the LAN road: offline in the cloud, the saved session is restored.
    appliance.controls.goOffline();
    await page.waitForFunction(
      (id) =>
        (window as unknown as TestWindow).__lumenoTest.root.devicesStore.find(id)?.is_online ===
        false,
      { timeout: 30_000 },
      box.uuid,
    );
    const lanConnect: number[] = [];
    for (let i = 0; i < runs; i++) {
      await page.evaluate(() =>
        (window as unknown as TestWindow).__lumenoTest.link.localConnection.deactivate(),
      );
      lanConnect.push(await timeConnect(page, box.uuid));
    }

    const rate = (t: number) => MIB / (1024 * 1024) / (t / 1000);
    const cloudRate = rate(median(cloudLarge));
    const lanRate = rate(median(lanLarge));
    console.log(
      `link connect to pc-connected: cloud median ${ms(median(cloudConnect))}, LAN median ${ms(median(lanConnect))} (${runs} runs each)`,
    );
    console.log(
      `link 1 MiB answer: data channel median ${ms(median(cloudLarge))} (${cloudRate.toFixed(1)} MiB/s), LAN median ${ms(median(lanLarge))} (${lanRate.toFixed(1)} MiB/s), channel/LAN rate ${(cloudRate / lanRate).toFixed(2)}`,
    );
    console.log(
      `link 1 MiB over the data channel, medians: first piece after ${ms(median(pieces.map((p) => p.first)))}, the pieces over ${ms(median(pieces.map((p) => p.spread)))}, the page's work after the last piece ${ms(median(pieces.map((p) => p.page)))}`,
    );
    console.log(
      `link small GET round trip: data channel median ${ms(median(cloudSmall))}, LAN median ${ms(median(lanSmall))} (${smallCount} each), channel/LAN ${(median(cloudSmall) / median(lanSmall)).toFixed(2)}`,
    );
  } finally {
    await app.close();
    await appliance.stop();
    await standIns.stop();
    stopDisplay();
  }
}

main().then(
  () => process.exit(0),
  (error: unknown) => {
    console.error(error);
    process.exit(1);
  },
);
