/**
 * Live view end to end: nine cameras over the LAN and four through the cloud in the real window.
 * WebRTC gathers candidates, so the whole test runs inside a private network namespace whose
 * only route leads into a veth pair that ends inside it: the file re-runs itself there.
 */
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { startAppliance, type RunningAppliance } from '../../testbed/src/appliance/index.ts';
import { ALL_PERMISSIONS } from '../../testbed/src/appliance/state.ts';
import { startStandIns, type StandIns } from '../../testbed/src/index.ts';
import { startKeyring, type Keyring } from '../../testbed/src/keyring.ts';
import { startApp, stopDisplay, type RunningApp } from '../lib/app.ts';
import { bodyText, settled, signIn, windowSizes as windowSizesForLive } from '../lib/session.ts';

const NS_ADDRESS = '10.213.0.1';
const LAN_TEXT = 'Stream limit reached — up to 9 simultaneous cameras on a local connection.';
const CLOUD_TEXT =
  'Stream limit reached — up to 4 simultaneous cameras over the cloud. Stop one to start another.';

const inNamespace = process.env.LIVE_VIEW_NETNS === '1';

if (!inNamespace) {
  test('live view inside a private network namespace', async () => {
    const file = fileURLToPath(import.meta.url);
    const script = [
      'set -e',
      'ip link set lo up',
      // Both ends of the pair stay inside: the default route leads nowhere.
      'ip link add dark0 type veth peer name dark1',
      `ip addr add ${NS_ADDRESS}/24 dev dark0`,
      'ip link set dark0 up',
      'ip link set dark1 up',
      'ip route add default dev dark0',
      `exec node --import tsx --test --test-reporter=tap "${file}"`,
    ].join('\n');
    const env: NodeJS.ProcessEnv = { ...process.env, LIVE_VIEW_NETNS: '1' };
    delete env.DISPLAY;
    // Otherwise the inner runner takes itself for a nested call and runs nothing.
    delete env.NODE_TEST_CONTEXT;
    // Xvfb's abstract socket does not cross namespaces: start one inside.
    const child = spawn('unshare', ['-n', 'bash', '-c', script], {
      env,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    child.stdout.on('data', (d: Buffer) => {
      out += d.toString();
      process.stderr.write(d);
    });
    child.stderr.on('data', (d: Buffer) => process.stderr.write(d));
    const code = await new Promise<number | null>((resolve) => child.on('exit', resolve));
    assert.equal(code, 0, `the live-view run inside the namespace failed:\n${out.slice(-4000)}`);
    assert.match(out, /^# tests 4$/m, 'every live-view test ran inside the namespace');
    assert.match(out, /^# fail 0$/m);
  });
} else {
  after(() => stopDisplay());
  describe('live view', () => {
    let standIns: StandIns;
    let keyring: Keyring;
    let office: RunningAppliance;
    let warehouse: RunningAppliance;
    let app: RunningApp;
    const password = 'live view 42';
    const lanPassword = 'lan-secret-1';

    before(async () => {
      standIns = await startStandIns({ turn: false, control: false });
      const user = standIns.createUser({ email: 'viewer@example.test', password, givenName: 'Vi' });
      const o = standIns.createAppliance(user.id, {
        name: 'Front office',
        serialNumber: 'SV20001',
      });
      const w = standIns.createAppliance(user.id, { name: 'Warehouse', serialNumber: 'SV20002' });
      const users = [
        { username: 'admin', password: lanPassword, permissions: [...ALL_PERMISSIONS] },
      ];
      office = await startAppliance({
        uuid: o.uuid,
        serial: 'SV20001',
        name: 'Front office',
        cloud: { socketBase: standIns.cloud.socketUrl, secret: o.secret },
        host: '127.0.0.2',
        port: 0,
        users,
        iceHostAddresses: [NS_ADDRESS],
        cameraNames: Array.from({ length: 11 }, (_, i) => `Cam ${i + 1}`),
        silentCameraIds: [11],
        detectionIntervalMs: 0,
      });
      warehouse = await startAppliance({
        uuid: w.uuid,
        serial: 'SV20002',
        name: 'Warehouse',
        cloud: { socketBase: standIns.cloud.socketUrl, secret: w.secret },
        host: null,
        users,
        iceHostAddresses: [NS_ADDRESS],
        cameraNames: Array.from({ length: 5 }, (_, i) => `Dock ${i + 1}`),
        detectionIntervalMs: 0,
      });
      keyring = await startKeyring();
      app = await startApp({ env: { ...standIns.env, DBUS_SESSION_BUS_ADDRESS: keyring.address } });
      await app.page.setViewport({ width: 1440, height: 860 });
      await signIn(app.page, 'viewer@example.test', password);
    });

    after(async () => {
      await app?.close();
      await office?.stop();
      await warehouse?.stop();
      await keyring?.stop();
      await standIns?.stop();
    });

    const open = async (uuid: string, beforeCards?: () => Promise<void>) => {
      await app.page.evaluate((u) => (location.hash = `#/device/${u}`), uuid);
      await app.page.waitForSelector('.dash-header .dash-switcher', { timeout: 30_000 });
      await beforeCards?.();
      try {
        await app.page.waitForSelector('.cam-card', { timeout: 30_000 });
      } catch (err) {
        await app.screenshot(`live-view-open-failed-${uuid.slice(0, 8)}`);
        throw new Error(`no camera cards; the screen said: ${await bodyText(app.page)}`, {
          cause: err,
        });
      }
    };

    test('nine cameras go live on the LAN with frames advancing; a tenth is refused', async () => {
      const page = app.page;
      await open(office.uuid, async () => {
        await clickText(page, 'Connect locally');
        await page.waitForSelector('.loc-form', { timeout: 10_000 });
        const inputs = await page.$$('.loc-form input');
        await inputs[0]!.type(`127.0.0.2:${office.port}`);
        await inputs[1]!.type('admin');
        await inputs[2]!.type(lanPassword);
        await page.click('.loc-form button[type="submit"]');
        await page.waitForSelector('.loc-pill', { timeout: 20_000 });
      });
      for (let id = 1; id <= 9; id++) await goLive(page, id);
      await waitLive(page, 9);
      await framesAdvance(page, 9);
      await liveScreenshots(app, 'dashboard-9-live');
      await goLive(page, 10);
      await waitForBody(page, LAN_TEXT);
      assert.equal(await tileCount(page), 9);
    });

    // The main stream shows nothing for 8 s, the tile moves to the substream, which stays dark
    // for another 8 s: only then the overlay stays.
    test('a camera that never sends a picture says so', async () => {
      const page = app.page;
      await page.click('.live-tile[data-camera="9"] button[aria-label="Stop live view"]');
      await page.waitForFunction(() => document.querySelectorAll('.live-tile').length === 8);
      await goLive(page, 11);
      await waitForBody(page, 'No picture from the camera for a while', 60_000);
      await liveScreenshots(app, 'dashboard-dark-camera');
      // The substream was tried and remembered for this appliance before giving up.
      const stored = await page.evaluate(() => localStorage.getItem('live:substreamCameras'));
      assert.match(stored ?? '', new RegExp(`"${office.uuid}":\\[11\\]`));
      // The stop button stays within reach above the overlay.
      await page.hover('.live-tile[data-camera="11"]');
      await page.click('.live-tile[data-camera="11"] button[aria-label="Stop live view"]');
      await page.waitForFunction(() => document.querySelectorAll('.live-tile').length === 8, {
        timeout: 10_000,
      });
    });

    test('through the cloud four go live, a fifth is refused, a dropped peer recovers', async () => {
      const page = app.page;
      await open(warehouse.uuid);
      assert.equal(await tileCount(page), 0, 'leaving the LAN appliance stops its streams');
      for (let id = 1; id <= 4; id++) await goLive(page, id);
      await waitLive(page, 4, 60_000);
      await framesAdvance(page, 4);
      await liveScreenshots(app, 'dashboard-4-live');
      await goLive(page, 5);
      await waitForBody(page, CLOUD_TEXT);
      // Each tile's stream is replaced once its session is rebuilt; the old one keeps its id.
      const streamIds = () =>
        page.evaluate(() =>
          Object.fromEntries(
            [...document.querySelectorAll<HTMLElement>('.live-tile')].map((t) => [
              t.dataset.camera!,
              (t.querySelector('video')!.srcObject as MediaStream | null)?.id ?? '',
            ]),
          ),
        );
      const before = await streamIds();
      assert.equal(Object.values(before).filter(Boolean).length, 4);
      warehouse.controls.dropPeers();
      try {
        await page.waitForFunction(
          (prev: Record<string, string>) => {
            const tiles = [...document.querySelectorAll<HTMLElement>('.live-tile')];
            return (
              tiles.length === 4 &&
              tiles.every((t) => {
                const v = t.querySelector('video')!;
                const stream = v.srcObject as MediaStream | null;
                return (
                  t.dataset.status === 'live' &&
                  !!stream &&
                  stream.id !== prev[t.dataset.camera!] &&
                  v.getVideoPlaybackQuality().totalVideoFrames > 0
                );
              })
            );
          },
          { timeout: 90_000, polling: 500 },
          before,
        );
      } catch (err) {
        throw new Error(
          `the tiles did not come back on new sessions after the drop: ${JSON.stringify(await streamIds())}\n` +
            `live-view log:\n${await liveLog(page)}`,
          { cause: err },
        );
      }
      await framesAdvance(page, 4);
    });

    test('the appliance going offline while its dashboard is open shows why and a retry', async () => {
      warehouse.controls.goOffline();
      await waitForBody(app.page, 'Warehouse is offline', 60_000);
      await app.page.waitForSelector('xpath///button[normalize-space(.)="Retry"]');
    });
  });
}

async function clickText(page: Page, label: string) {
  await page.locator(`xpath///button[normalize-space(.)="${label}"]`).click();
}

// A toast (the refusal of the previous start, say) can lie over the button for a few seconds;
// a click there would land on the toast, so the button must be the topmost thing at its centre.
async function goLive(page: Page, id: number) {
  const selector = `.cam-card[data-camera="${id}"] .cam-live-btn`;
  await page.waitForSelector(selector, { timeout: 20_000 });
  await page.$eval(selector, (b) => b.scrollIntoView({ block: 'center' }));
  try {
    await page.waitForFunction(
      (sel: string) => {
        const b = document.querySelector(sel);
        if (!b) return false;
        const r = b.getBoundingClientRect();
        const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return !!top && b.contains(top);
      },
      { timeout: 20_000, polling: 100 },
      selector,
    );
  } catch (err) {
    throw new Error(`the LIVE button of camera ${id} stayed covered: ${await bodyText(page)}`, {
      cause: err,
    });
  }
  await page.click(selector);
}

const tileCount = (page: Page) =>
  page.evaluate(() => document.querySelectorAll('.live-tile').length);

async function waitLive(page: Page, n: number, timeout = 30_000) {
  await page.waitForFunction(
    (count: number) => {
      const tiles = [...document.querySelectorAll<HTMLElement>('.live-tile')];
      return tiles.length === count && tiles.every((t) => t.dataset.status === 'live');
    },
    { timeout, polling: 250 },
    n,
  );
}

function decodedFrames(page: Page): Promise<Record<string, number>> {
  return page.evaluate(() => {
    const out: Record<string, number> = {};
    for (const t of document.querySelectorAll<HTMLElement>('.live-tile')) {
      out[t.dataset.camera!] = t.querySelector('video')!.getVideoPlaybackQuality().totalVideoFrames;
    }
    return out;
  });
}

// Every tile decodes at least 15 new frames (about a second of video) and paints them.
async function framesAdvance(page: Page, n: number) {
  const start = await decodedFrames(page);
  assert.equal(Object.keys(start).length, n);
  await page.waitForFunction(
    (prev: Record<string, number>) =>
      [...document.querySelectorAll<HTMLElement>('.live-tile')].every((t) => {
        const v = t.querySelector('video')!;
        return (
          v.getVideoPlaybackQuality().totalVideoFrames >= (prev[t.dataset.camera!] ?? 0) + 15 &&
          Number(v.dataset.frames ?? 0) > 0 &&
          v.videoWidth > 0
        );
      }),
    { timeout: 30_000, polling: 500 },
    start,
  );
}

async function waitForBody(page: Page, text: string, timeout = 15_000) {
  try {
    await page.waitForFunction(
      (s: string) => document.body.innerText.includes(s),
      { timeout, polling: 200 },
      text,
    );
  } catch (err) {
    const shot = `live-view-missing-${text.slice(0, 12).replace(/\W+/g, '-')}`;
    await page
      .screenshot({ path: `${process.env.LIVE_VIEW_ARTIFACTS ?? '/tmp'}/${shot}.png` })
      .catch(() => undefined);
    throw new Error(
      `"${text}" never showed; the screen said: ${await bodyText(page)}\n` +
        `live-view log:\n${await liveLog(page)}`,
      { cause: err },
    );
  }
}

// The page's own log lines about live view: what a failure needs to be understood.
const liveLog = (page: Page): Promise<string> =>
  page
    .evaluate(() =>
      (window as unknown as { __lumenoTest: { logRing: { text(): string } } }).__lumenoTest.logRing
        .text()
        .split('\n')
        .filter((l) => /live|camera stream/i.test(l))
        .slice(-40)
        .join('\n'),
    )
    .catch((e: unknown) => `(no log: ${String(e)})`);

// Theme switched in place: a reload would end the live sessions being shown.
async function liveScreenshots(app: RunningApp, name: string) {
  for (const dark of [false, true]) {
    await app.page.evaluate((d) => {
      const hooks = (
        window as unknown as {
          __lumenoTest: { root: { themeStore: { setTheme(t: string): void } } };
        }
      ).__lumenoTest;
      hooks.root.themeStore.setTheme(d ? 'dark' : 'light');
    }, dark);
    for (const { width, height } of windowSizesForLive) {
      await app.page.setViewport({ width, height });
      await settled(app.page);
      // Overflow inside a tile would show as scrollbars the user has to fight.
      const overflow = await app.page.evaluate(() =>
        [...document.querySelectorAll<HTMLElement>('.live-tile')].some(
          (t) => t.scrollHeight > t.clientHeight + 1 || t.scrollWidth > t.clientWidth + 1,
        ),
      );
      assert.equal(overflow, false, `a tile overflows at ${width}x${height}`);
      // A short camera name fits every tile whole, however small the tile.
      const cut = await app.page.evaluate(() =>
        [...document.querySelectorAll<HTMLElement>('.live-chip-name')]
          .filter((n) => n.scrollWidth > n.clientWidth + 1)
          .map((n) => n.textContent),
      );
      assert.deepEqual(cut, [], `chips cut at ${width}x${height}`);
      // No overlay hides which camera a tile shows.
      const hidden = await app.page.evaluate(() =>
        [...document.querySelectorAll<HTMLElement>('.live-chip')]
          .filter((c) => {
            const r = c.getBoundingClientRect();
            const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
            return !top || !c.contains(top);
          })
          .map((c) => c.textContent),
      );
      assert.deepEqual(hidden, [], `chips covered at ${width}x${height}`);
      // The tools of the smallest tile, shown on hover, stay inside it.
      await app.page.hover('.live-tile:last-child');
      await app.page.waitForFunction(
        () =>
          getComputedStyle(document.querySelector('.live-tile:last-child .live-tools')!).opacity ===
          '1',
      );
      const toolsOut = await app.page.evaluate(() => {
        const tile = document.querySelector('.live-tile:last-child')!.getBoundingClientRect();
        const tools = document.querySelector('.live-tile:last-child .live-tools')!;
        return [...tools.querySelectorAll('button, input')]
          .map((e) => e.getBoundingClientRect())
          .filter((r) => r.width > 0)
          .some((r) => r.left < tile.left || r.right > tile.right || r.top < tile.top);
      });
      assert.equal(toolsOut, false, `a tile's tools stick out at ${width}x${height}`);
      await app.screenshot(`${name}-${dark ? 'dark' : 'light'}-${width}x${height}`);
    }
  }
  await app.page.evaluate(() =>
    (
      window as unknown as { __lumenoTest: { root: { themeStore: { setTheme(t: string): void } } } }
    ).__lumenoTest.root.themeStore.setTheme('light'),
  );
  await app.page.setViewport({ width: 1440, height: 860 });
}
