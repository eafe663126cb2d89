/**
 * Feed scroll benchmark: the events page in the window, scope "all" holding 5,000 entries, is
 * scrolled top to bottom at a steady 600 px per frame (a quick fling); every animation-frame interval is a
 * sample. Prints the median and 95th-percentile frame time and the p95 against the 16 ms goal;
 * it asserts nothing.
 *
 *   bench/feed.sh [passes]        (default 3 passes over the whole list)
 */
import { join } from 'node:path';
import { startAppliance } from '../testbed/src/appliance/index.ts';
import { frontEndMqttAccount } from '../testbed/src/appliance/mqtt/front-end-account.ts';
import { repoRoot, startApp, stopDisplay } from '../e2e/lib/app.ts';

const passes = Number(process.argv[2] ?? '3');
const binary = process.env.LUMENO_BINARY ?? join(repoRoot, 'build', 'bin', 'sentrova-desktop');
const ENTRIES = 5000;

async function main(): Promise<void> {
  const appliance = await startAppliance({
    host: '127.0.0.1',
    port: 0,
    detectionIntervalMs: 0,
    mqttAccount: frontEndMqttAccount(),
  });
  const app = await startApp({ binary });
  try {
    await app.page.setViewport({ width: 1440, height: 860 });
    await app.page.waitForFunction('window.__lumenoTest !== undefined', { timeout: 20000 });
    // The same start as the end-to-end test: signed in, the appliance reached on the LAN only.
    await app.page.evaluate(
      `(async () => {
        const { root, link } = window.__lumenoTest;
        await link.tokens.write('accessToken', 'bench-no-cloud');
        root.devicesStore.setDevices([{ uuid: ${JSON.stringify(appliance.uuid)}, name: 'Bench', is_online: false }]);
        root.appStore.setAuth(true);
        await link.localConnection.login(${JSON.stringify(new URL(appliance.restUrl!).host)}, 'admin', 'admin-demo', ${JSON.stringify(appliance.uuid)});
        const base = Date.now() - 86400000;
        root.allFeedStore.addHistory('bench-other-appliance', Array.from({ length: ${ENTRIES} }, (_, i) => ({
          id: i + 1,
          notice_type: i % 7 === 0 ? 'CAMERA_OFFLINE' : 'OBJECT_DETECTED',
          camera_name: 'Camera ' + ((i % 12) + 1),
          object: 'car',
          importance_level: i % 7 === 0 ? 0 : 10,
          datetime: new Date(base + i * 15000).toISOString(),
        })));
        root.eventsViewStore.setScope('all');
        location.hash = '#/events';
      })()`,
    );
    await app.page.waitForFunction(
      `Number(document.querySelector('.feed-panel [role=listitem]')?.getAttribute('aria-setsize')) >= ${ENTRIES}`,
      { timeout: 30000 },
    );
    const samples = (await app.page.evaluate(
      `(async () => {
        const scroller = document.querySelector('.feed-panel .virtual-list');
        const out = [];
        for (let p = 0; p < ${passes}; p++) {
          scroller.scrollTop = 0;
          await new Promise((r) => requestAnimationFrame(r));
          let last = performance.now();
          while (scroller.scrollTop + scroller.clientHeight < scroller.scrollHeight - 1) {
            scroller.scrollTop += 600;
            await new Promise((r) => requestAnimationFrame(r));
            const now = performance.now();
            out.push(now - last);
            last = now;
          }
        }
        return out;
      })()`,
    )) as number[];
    const sorted = [...samples].sort((a, b) => a - b);
    const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
    const p50 = at(0.5);
    const p95 = at(0.95);
    console.log(
      `feed scroll ${ENTRIES} entries: ${samples.length} frames, median ${p50.toFixed(1)} ms, p95 ${p95.toFixed(1)} ms, p95/16 ms ${(p95 / 16).toFixed(2)}`,
    );
  } finally {
    await app.close();
    await appliance.stop();
    stopDisplay();
  }
}

void main();
