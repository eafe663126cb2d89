import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { startAppliance, type RunningAppliance } from '../../testbed/src/appliance/index.ts';
import { frontEndMqttAccount } from '../../testbed/src/appliance/mqtt/front-end-account.ts';
import { startApp, stopDisplay, type RunningApp } from '../lib/app.ts';
import { bodyText, settled, windowSizes } from '../lib/session.ts';

after(() => stopDisplay());

// The page's stores and link as the test hooks expose them; only what this file touches.
interface Hooks {
  root: {
    appStore: { setAuth(flag: boolean): void };
    devicesStore: { setDevices(list: object[]): void };
    themeStore: { setTheme(theme: 'light' | 'dark'): void };
    eventsStore: {
      unseenCount: number;
      events: { payload: Record<string, unknown> }[];
      setNextUrl(url: string | null): void;
    };
    eventsViewStore: { setScope(scope: 'device' | 'all'): void };
    liveActionStore: { pending: object | null };
    allFeedStore: { addHistory(uuid: string, notices: object[]): void };
  };
  link: {
    localConnection: {
      login(ip: string, user: string, pass: string, uuid: string): Promise<boolean>;
    };
    tokens: { write(key: 'accessToken', value: string): Promise<void> };
  };
}
type HooksWindow = { __lumenoTest: Hooks };

const HISTORY = 3000;
const unseenCount = (page: Page) =>
  page.evaluate(() => (window as unknown as HooksWindow).__lumenoTest.root.eventsStore.unseenCount);
const listSize = (page: Page, label: string) =>
  page.evaluate(
    (l) =>
      Number(
        document
          .querySelector(`[aria-label="${l}"] [role=listitem]`)
          ?.getAttribute('aria-setsize') ?? 0,
      ),
    label,
  );

async function shoot(app: RunningApp, name: string) {
  for (const theme of ['light', 'dark'] as const) {
    await app.page.evaluate(
      (th) => (window as unknown as HooksWindow).__lumenoTest.root.themeStore.setTheme(th),
      theme,
    );
    for (const { width, height } of windowSizes) {
      await app.page.setViewport({ width, height });
      await settled(app.page);
      await app.screenshot(`${name}-${theme}-${width}x${height}`);
    }
  }
  await app.page.evaluate(() =>
    (window as unknown as HooksWindow).__lumenoTest.root.themeStore.setTheme('light'),
  );
}

describe('event feed on the LAN road', () => {
  let appliance: RunningAppliance;
  let app: RunningApp;
  let token = '';

  before(async () => {
    appliance = await startAppliance({
      host: '127.0.0.1',
      port: 0,
      feedHistory: HISTORY,
      detectionIntervalMs: 0,
      cameraNames: ['Gate', 'Loading dock', 'Lobby'],
      mqttAccount: frontEndMqttAccount(),
    });
    const res = await fetch(`${appliance.restUrl}/api/token/`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ username: 'admin', password: 'admin-demo' }),
    });
    token = ((await res.json()) as { access: string }).access;
    app = await startApp();
    await app.page.waitForFunction(
      () => (window as unknown as HooksWindow).__lumenoTest !== undefined,
      { timeout: 20000 },
    );
    const address = new URL(appliance.restUrl!).host;
    const loggedIn = await app.page.evaluate(
      async (uuid, addr) => {
        const { root, link } = (window as unknown as HooksWindow).__lumenoTest;
        // No cloud here: the account holds a token the cloud never sees, and the appliance is
        // offline for the cloud, so the link takes the LAN road at once.
        await link.tokens.write('accessToken', 'e2e-no-cloud');
        root.devicesStore.setDevices([
          { uuid, name: 'Front office', serial_number: 'SV1', is_online: false },
        ]);
        root.appStore.setAuth(true);
        return link.localConnection.login(addr, 'admin', 'admin-demo', uuid);
      },
      appliance.uuid,
      address,
    );
    assert.equal(loggedIn, true, 'the page signs in to the appliance on the LAN');
  });

  after(async () => {
    await app?.close();
    await appliance?.stop();
  });

  test('the events page lists the history and its unseen count', async () => {
    await app.page.evaluate(() => (location.hash = '#/events'));
    await app.page.waitForSelector('[aria-label="Events"] [role=listitem]', { timeout: 30000 });
    assert.equal(await listSize(app.page, 'Events'), 30);
    await app.page.waitForFunction(
      () => (window as unknown as HooksWindow).__lumenoTest.root.eventsStore.unseenCount > 0,
    );
    assert.equal(await unseenCount(app.page), appliance.appliance.context.feed.unseenCount());
    await shoot(app, 'events');
  });

  // On a failed wait, what the screen said explains why.
  const waitOrExplain = (page: Page, fn: () => Promise<unknown>, what: string) =>
    fn().catch(async (err: unknown) => {
      const text = await bodyText(page).catch(() => '(no page)');
      throw new Error(`${what}: ${String(err)}\n--- screen:\n${text}`);
    });

  const framesInDialog = (page: Page) =>
    page.evaluate(
      () =>
        document
          .querySelector<HTMLVideoElement>('[role=dialog] [data-testid="recording-video"]')
          ?.getVideoPlaybackQuality().totalVideoFrames ?? 0,
    );

  test('a clip opens from a feed row, plays in its dialog and stops when it closes', async () => {
    const { page } = app;
    await page.setViewport({ width: 1440, height: 860 });
    await page.locator('xpath///div[@role="listitem"]//button[@aria-label="Play"]').click();
    await page.waitForSelector('[role=dialog] [data-testid="recording-video"]');
    await waitOrExplain(
      page,
      () =>
        page.waitForFunction(
          () =>
            (document
              .querySelector<HTMLVideoElement>('[role=dialog] [data-testid="recording-video"]')
              ?.getVideoPlaybackQuality().totalVideoFrames ?? 0) > 0,
          { timeout: 30000, polling: 100 },
        ),
      'the clip did not start',
    );
    const first = await framesInDialog(page);
    await waitOrExplain(
      page,
      () =>
        page.waitForFunction(
          (n) =>
            (document
              .querySelector<HTMLVideoElement>('[role=dialog] [data-testid="recording-video"]')
              ?.getVideoPlaybackQuality().totalVideoFrames ?? 0) >= n,
          { timeout: 15000, polling: 100 },
          first + 15,
        ),
      'the clip stopped advancing',
    );
    const title = await page.$eval('[role=dialog] h2', (h) => h.textContent ?? '');
    assert.match(title, /^(Gate|Loading dock|Lobby) · /);
    await shoot(app, 'feed-clip');
    await page.setViewport({ width: 1440, height: 860 });
    await page.locator('xpath///div[@role="dialog"]//button[normalize-space(.)="Close"]').click();
    await page.waitForFunction(() => !document.querySelector('[data-testid="recording-video"]'));
  });

  test('a snapshot report from a feed row is saved into the downloads folder', async () => {
    const { page } = app;
    const downloads = join(app.home, 'Downloads');
    mkdirSync(downloads, { recursive: true });
    await page.locator('xpath///div[@role="listitem"]//button[@aria-label="Report"]').click();
    await waitOrExplain(
      page,
      () =>
        page.waitForFunction(() => document.body.innerText.includes('Saved to '), {
          timeout: 60000,
        }),
      'the report was not saved',
    );
    const files = readdirSync(downloads).filter((f) => f.startsWith('Desktop_report_camera'));
    assert.equal(files.length, 1, files.join(', '));
    assert.match(files[0]!, /^Desktop_report_camera\d+_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.mp4$/);
    const probe = spawnSync('ffprobe', [
      '-v',
      'error',
      '-show_entries',
      'format=format_name,duration',
      '-of',
      'json',
      join(downloads, files[0]!),
    ]);
    const format = (
      JSON.parse(probe.stdout.toString()) as { format: { format_name: string; duration: string } }
    ).format;
    assert.match(format.format_name, /mp4/);
    assert.ok(Number(format.duration) > 0, `duration ${format.duration}`);
  });

  test('a video export from a feed row shows its progress and is saved by its container', async () => {
    const { page } = app;
    const downloads = join(app.home, 'Downloads');
    mkdirSync(downloads, { recursive: true });
    // A short detection, so that the real-time watermark pass stays short.
    const at = Date.now() - 60_000;
    appliance.appliance.notify({
      notice_type: 'OBJECT_DETECTED',
      camera: 1,
      importance_level: 10,
      object: 'bird',
      datetime: new Date(at).toISOString(),
      data: {
        recorded: true,
        object_first_seen: new Date(at - 1000).toISOString(),
        object_last_seen: new Date(at).toISOString(),
      },
    });
    const row = 'xpath///div[@role="listitem"][.//*[contains(., "Object: Bird")]]';
    await page.locator(`${row}//button[@aria-label="Video"]`).setTimeout(10000).click();
    // While it runs, the running button counts up and offers to stop.
    await waitOrExplain(
      page,
      () =>
        page.waitForFunction(
          () => {
            const rows = [...document.querySelectorAll('[aria-label="Events"] [role=listitem]')];
            const mine = rows.find((r) => r.textContent?.includes('Object: Bird'));
            const video = mine?.querySelector<HTMLButtonElement>('button[aria-label^="Video "]');
            return (
              video?.title === 'Cancel export' &&
              /\d+%|MB/.test(video.getAttribute('aria-label') ?? '')
            );
          },
          { timeout: 30000, polling: 50 },
        ),
      'the export showed no progress',
    );
    await waitOrExplain(
      page,
      () =>
        page.waitForFunction(() => document.body.innerText.includes('Saved to '), {
          timeout: 90000,
        }),
      'the video was not saved',
    );
    assert.doesNotMatch(await bodyText(page), /without watermark/);
    const files = readdirSync(downloads).filter((f) => /^Desktop_camera1_/.test(f));
    assert.equal(files.length, 1, files.join(', '));
    assert.match(files[0]!, /^Desktop_camera1_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.(webm|mkv)$/);
  });

  test('a video export stopped from its feed row leaves no file', async () => {
    const { page } = app;
    const downloads = join(app.home, 'Downloads');
    mkdirSync(downloads, { recursive: true });
    const before = new Set(readdirSync(downloads));
    const at = Date.now() - 90_000;
    appliance.appliance.notify({
      notice_type: 'OBJECT_DETECTED',
      camera: 2,
      importance_level: 10,
      object: 'cat',
      datetime: new Date(at).toISOString(),
      data: {
        recorded: true,
        object_first_seen: new Date(at - 20_000).toISOString(),
        object_last_seen: new Date(at).toISOString(),
      },
    });
    const row = 'xpath///div[@role="listitem"][.//*[contains(., "Object: Cat")]]';
    await page.locator(`${row}//button[@aria-label="Video"]`).setTimeout(10000).click();
    await page.locator(`${row}//button[@title="Cancel export"]`).setTimeout(30000).click();
    await page.locator('xpath///button[normalize-space(.)="Stop export"]').click();
    await waitOrExplain(
      page,
      () =>
        page.waitForFunction(() => document.body.innerText.includes('Export cancelled'), {
          timeout: 30000,
        }),
      'the export did not stop',
    );
    await page.locator(`${row}//button[@aria-label="Video"]`).setTimeout(10000).wait();
    assert.deepEqual(
      readdirSync(downloads).filter((f) => !before.has(f)),
      [],
    );
  });

  test('Live on a feed row opens the dashboard, which takes the camera', async () => {
    const { page } = app;
    await page.evaluate(() => (location.hash = '#/events'));
    await page.locator('xpath///div[@role="listitem"]//button[@aria-label="Live"]').click();
    await waitOrExplain(
      page,
      () =>
        page.waitForFunction(
          () =>
            location.hash.startsWith('#/device/') &&
            (window as unknown as HooksWindow).__lumenoTest.root.liveActionStore.pending === null,
          { timeout: 30000, polling: 100 },
        ),
      'the dashboard did not take the camera',
    );
    await page.evaluate(() => (location.hash = '#/events'));
    await page.waitForSelector('[aria-label="Events"] [role=listitem]', { timeout: 30000 });
  });

  test('pictures that are missing or cannot be decoded give way to the sign', async () => {
    const { page } = app;
    const known = appliance.appliance.context.feed.all().find((n) => n['image'])!;
    const base = { notice_type: 'OBJECT_DETECTED', camera: known['camera'], importance_level: 10 };
    appliance.appliance.notify({
      ...base,
      datetime: new Date().toISOString(),
      object: 'umbrella',
      image: '/api/media/events/999999_bb.jpeg',
    });
    appliance.appliance.notify({
      ...base,
      datetime: new Date().toISOString(),
      object: 'suitcase',
      image: `/api/media/events/${String(known['id'])}_corrupt.jpeg`,
    });
    await waitOrExplain(
      page,
      () =>
        page.waitForFunction(
          () =>
            ['Umbrella', 'Suitcase'].every((word) =>
              [...document.querySelectorAll('[aria-label="Events"] [role=listitem]')].some(
                (row) =>
                  row.textContent?.includes(word) &&
                  row.querySelector('.feed-thumb.is-missing img'),
              ),
            ),
          { timeout: 20000, polling: 100 },
        ),
      'a bad picture did not give way to the sign',
    );
    const broken = await page.evaluate(() =>
      [...document.querySelectorAll<HTMLImageElement>('.feed-panel img')]
        .filter((img) => img.complete && img.naturalWidth === 0)
        .map((img) => img.src.slice(0, 60)),
    );
    assert.deepEqual(broken, [], 'no broken image is shown');
  });

  test('a published notice appears, is marked seen, and another client’s mark counts', async () => {
    const before = await unseenCount(app.page);
    const started = Date.now();
    const notice = appliance.appliance.notify({
      notice_type: 'PPE_VIOLATION_DETECTED',
      datetime: new Date().toISOString(),
      camera: 2,
      camera_name: 'Loading dock',
      object: 'person',
      importance_level: 10,
    });
    await app.page.waitForFunction(
      () =>
        document
          .querySelector('[aria-label="Events"] [role=listitem]')
          ?.textContent?.includes('PPE violation detected'),
      { timeout: 10000 },
    );
    // The one-second goal is reported, not asserted: the machines running this are shared.
    console.log(`notice to row: ${Date.now() - started} ms (goal ≤ 1000 ms)`);
    assert.equal(await unseenCount(app.page), before + 1);

    await app.page
      .locator('xpath///div[@role="listitem"][1]//button[normalize-space(.)="Mark seen"]')
      .click();
    await app.page.waitForFunction(
      (n) => (window as unknown as HooksWindow).__lumenoTest.root.eventsStore.unseenCount === n,
      {},
      before,
    );
    await waitFor(() => appliance.appliance.context.feed.get(notice.id)?.is_seen === true);

    // another client marks an unseen history notice seen; the appliance announces it
    const other = appliance.appliance.context.feed
      .all()
      .find((n) => !n.is_seen && n.id !== notice.id)!;
    const patched = await fetch(`${appliance.restUrl}/api/feed/${other.id}/seen/`, {
      method: 'PATCH',
      headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` },
      body: JSON.stringify({ is_seen: true, source: 'ui' }),
    });
    assert.equal(patched.status, 200);
    await app.page.waitForFunction(
      (n) => (window as unknown as HooksWindow).__lumenoTest.root.eventsStore.unseenCount === n,
      { timeout: 10000 },
      before - 1,
    );
  });

  test('5,000 entries scroll to the end with only the visible rows built', async () => {
    await app.page.evaluate(() => {
      const base = Date.now() - 86_400_000;
      const notices = Array.from({ length: 5000 }, (_, i) => ({
        id: i + 1,
        notice_type: i % 7 === 0 ? 'CAMERA_OFFLINE' : 'OBJECT_DETECTED',
        camera_name: `Site camera ${(i % 12) + 1}`,
        object: 'car',
        importance_level: i % 7 === 0 ? 0 : 10,
        datetime: new Date(base + i * 15_000).toISOString(),
      }));
      const { root } = (window as unknown as HooksWindow).__lumenoTest;
      root.allFeedStore.addHistory('0f0e0d0c-aaaa-bbbb-cccc-000000000001', notices);
      // this appliance's own paging is covered above; here the list must hold still
      root.eventsStore.setNextUrl(null);
      root.eventsViewStore.setScope('all');
    });
    await app.page.waitForFunction(
      () =>
        Number(
          document
            .querySelector('[aria-label="Events"] [role=listitem]')
            ?.getAttribute('aria-setsize'),
        ) >= 5000,
    );
    const end = await app.page.evaluate(async () => {
      const scroller = document.querySelector('.feed-panel .virtual-list')!;
      for (let i = 0; i < 40; i++) {
        scroller.scrollTop += scroller.scrollHeight / 40;
        await new Promise((r) => requestAnimationFrame(() => r(null)));
      }
      scroller.scrollTop = scroller.scrollHeight;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const rows = [...document.querySelectorAll('.feed-panel [role=listitem]')];
      return {
        built: rows.length,
        total: Number(rows[0]?.getAttribute('aria-setsize')),
        last: Math.max(...rows.map((r) => Number(r.getAttribute('aria-posinset')))),
      };
    });
    assert.ok(end.total >= 5000);
    assert.equal(end.last, end.total, 'the last row is reachable');
    assert.ok(end.built < 80, `${end.built} rows built for ${end.total}`);
    await app.page.evaluate(() => {
      document.querySelector('.feed-panel .virtual-list')!.scrollTop = 0;
    });
    await shoot(app, 'feed-all');
    await app.page.evaluate(() =>
      (window as unknown as HooksWindow).__lumenoTest.root.eventsViewStore.setScope('device'),
    );
  });

  test('the snapshot archive lists stored notices and scene reports', async () => {
    await app.page.evaluate(() => (location.hash = '#/archive/snapshots'));
    await app.page.waitForSelector('[aria-label="Archive"] [role=listitem]', { timeout: 30000 });
    await shoot(app, 'archive-snapshots');
    await app.page.locator('xpath///button[normalize-space(.)="All snapshots"]').click();
    await app.page.waitForFunction(
      () =>
        [...document.querySelectorAll('[aria-label="Archive"] [role=listitem]')].some((item) =>
          /\d+%/.test(item.textContent ?? ''),
        ),
      { timeout: 30000 },
    );
    await shoot(app, 'archive-scenes');
  });
});

async function waitFor(check: () => boolean, timeoutMs = 10000): Promise<void> {
  const until = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > until) throw new Error('condition not met in time');
    await new Promise((r) => setTimeout(r, 50));
  }
}
