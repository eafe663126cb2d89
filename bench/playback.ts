/**
 * Recorded-video benchmark on the LAN road, in the real window against the stand-in appliance:
 *   - playback start: from opening a clip in the video archive to its first decoded frame
 *     (goal 1.5 s);
 *   - a recorder file of about 20 MiB through the appliance request path against the same
 *     bytes fetched by the engine itself (XHR from a loopback server);
 *   - export throughput: clip seconds exported (download, watermark, save) per second.
 * Prints figures and ratios from this one run; asserts nothing.
 *
 *   npx tsx bench/playback.ts [runs]      (default 3)
 */
import { randomBytes } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import { startApp, stopDisplay } from '../e2e/lib/app.ts';
import { clickButton, signIn } from '../e2e/lib/session.ts';
import { startAppliance } from '../testbed/src/appliance/index.ts';
import { ALL_PERMISSIONS } from '../testbed/src/appliance/state.ts';
import { startStandIns } from '../testbed/src/index.ts';

const runs = Number(process.argv[2] ?? '3');
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

async function main(): Promise<void> {
  const standIns = await startStandIns({ turn: false, control: false });
  const email = 'bench@sentrova.test';
  const password = randomBytes(9).toString('base64url');
  const user = standIns.createUser({ email, password, givenName: 'Bench', familyName: 'Mark' });
  const box = standIns.createAppliance(user.id, {
    name: 'Bench',
    serialNumber: 'SV30001',
    mode: 2,
  });
  const appliancePassword = randomBytes(9).toString('base64url');
  const appliance = await startAppliance({
    uuid: box.uuid,
    serial: 'SV30001',
    name: 'Bench',
    host: '127.0.0.2',
    port: 0,
    users: [{ username: 'admin', password: appliancePassword, permissions: [...ALL_PERMISSIONS] }],
  });
  const app = await startApp({ env: standIns.env });
  const page = app.page;
  try {
    mkdirSync(join(app.home, 'Downloads'), { recursive: true });
    await signIn(page, email, password);
    await page.evaluate(
      async (ip, pw, id) => {
        const hooks = (window as unknown as { __lumenoTest: any }).__lumenoTest;
        if (!(await hooks.link.localConnection.login(ip, 'admin', pw, id)))
          throw new Error('LAN login failed');
        hooks.root.currentDeviceStore.setCurrentDevice(id);
      },
      `${appliance.host}:${appliance.port}`,
      appliancePassword,
      box.uuid,
    );

    // Playback start: every run a different span, so nothing is served from an earlier run.
    const starts: number[] = [];
    for (let i = 0; i < runs + 1; i++) {
      const end = new Date(Math.floor(Date.now() / 1000) * 1000 - (600 + i * 60) * 1000);
      const start = new Date(end.getTime() - 20_000);
      const began = Date.now();
      await page.evaluate((q) => {
        window.location.hash = `#/archive/video${q}`;
      }, `?camera=1&from=${start.toISOString()}&to=${end.toISOString()}`);
      await page.waitForFunction(
        () =>
          (document
            .querySelector<HTMLVideoElement>('[data-testid="recording-video"]')
            ?.getVideoPlaybackQuality().totalVideoFrames ?? 0) > 0,
        { timeout: 30_000, polling: 10 },
      );
      // The first run also loads the screen's code and the camera list; it is not counted.
      if (i > 0) starts.push(Date.now() - began);
    }
    const startMs = median(starts);
    console.log(
      `playback start LAN: median ${startMs} ms over ${starts.length} runs (${starts.join(', ')}), ratio to 1500 ms goal ${(startMs / 1500).toFixed(2)}`,
    );

    // About 20 MiB: a span of the camera that records above 1080 lines.
    const token = await page.evaluate(
      () =>
        (window as unknown as { __lumenoTest: any }).__lumenoTest.link.localConnection
          .accessToken as string,
    );
    let path = '';
    let bytes = Buffer.alloc(0);
    for (let seconds = 8; bytes.length < 18 * 1024 * 1024 && seconds <= 600; seconds *= 2) {
      const r = await fetch(
        `${appliance.restUrl}/api/recorder/8/mp4/?start=2024-05-01_13-00-00&end=2024-05-01_${String(13 + Math.floor(seconds / 3600)).padStart(2, '0')}-${String(Math.floor((seconds % 3600) / 60)).padStart(2, '0')}-${String(seconds % 60).padStart(2, '0')}`,
        { headers: { authorization: `Bearer ${token}` } },
      );
      path = String(((await r.json()) as { mp4: string }).mp4).replace(/^\/app\//, '/');
      bytes = Buffer.from(
        await (
          await fetch(`${appliance.restUrl}${path}`, {
            headers: { authorization: `Bearer ${token}` },
          })
        ).arrayBuffer(),
      );
    }
    const direct = createServer((_req, res) => {
      res.writeHead(200, {
        'content-type': 'video/mp4',
        'content-length': String(bytes.length),
        'access-control-allow-origin': '*',
      });
      res.end(bytes);
    });
    await new Promise<void>((r) => direct.listen(0, '127.0.0.1', () => r()));
    const directUrl = `http://127.0.0.1:${(direct.address() as AddressInfo).port}/file.mp4`;
    const viaApi: number[] = [];
    const viaEngine: number[] = [];
    for (let i = 0; i < runs; i++) {
      const t = await page.evaluate(
        async (p, url) => {
          const hooks = (window as unknown as { __lumenoTest: any }).__lumenoTest;
          const local = hooks.link.localConnection;
          let t0 = performance.now();
          const r = await local.apiRequest('GET', p, undefined, {}, 60_000);
          const api = performance.now() - t0;
          const apiBytes = r.bytes?.length ?? 0;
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
          return { api, engine: performance.now() - t0, apiBytes, engineBytes };
        },
        path,
        directUrl,
      );
      if (t.apiBytes !== bytes.length || t.engineBytes !== bytes.length)
        throw new Error(`sizes differ: ${t.apiBytes} / ${t.engineBytes} / ${bytes.length}`);
      viaApi.push(t.api);
      viaEngine.push(t.engine);
    }
    direct.close();
    const mib = (bytes.length / 1024 / 1024).toFixed(1);
    console.log(
      `recording ${mib} MiB: apiRequest median ${median(viaApi).toFixed(0)} ms, engine XHR median ${median(viaEngine).toFixed(0)} ms, ratio ${(median(viaApi) / median(viaEngine)).toFixed(2)}`,
    );

    // Export throughput: a 10 s span, from the click to the saved file.
    const clip = 10;
    const end = new Date(Math.floor(Date.now() / 1000) * 1000 - 3600_000);
    await page.evaluate(
      (q) => {
        window.location.hash = `#/archive/video${q}`;
      },
      `?camera=1&from=${new Date(end.getTime() - clip * 1000).toISOString()}&to=${end.toISOString()}`,
    );
    await page.waitForSelector('[data-testid="recording-video"]');
    const began = Date.now();
    await clickButton(page, 'Export this span');
    await page.waitForFunction(() => document.body.innerText.includes('Saved to '), {
      timeout: 120_000,
    });
    const seconds = (Date.now() - began) / 1000;
    console.log(
      `export of a ${clip} s clip with watermark: ${seconds.toFixed(1)} s, clip seconds per second ${(clip / seconds).toFixed(2)}`,
    );
  } finally {
    // A cleanup hiccup (a home folder still being written as the window closes) is not a
    // failed benchmark: the figures above stand.
    for (const step of [() => app.close(), () => appliance.stop(), () => standIns.stop()])
      await Promise.resolve()
        .then(step)
        .catch((err: unknown) => console.error('bench: cleanup:', String(err)));
    stopDisplay();
  }
}

main().catch((err: unknown) => {
  console.error(err);
  process.exit(1);
});
