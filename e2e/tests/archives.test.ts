import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { ElementHandle, Page } from 'puppeteer-core';
import { startAppliance, type RunningAppliance } from '../../testbed/src/appliance/index.ts';
import { ALL_PERMISSIONS } from '../../testbed/src/appliance/state.ts';
import { startStandIns, type StandIns } from '../../testbed/src/index.ts';
import { startApp, stopDisplay, type RunningApp } from '../lib/app.ts';
import { bodyText, clickButton, screenshotSet, signIn } from '../lib/session.ts';

after(() => stopDisplay());

const DAY_MS = 86_400_000;
// Days as the recorder and the window both count them: the window runs in UTC here.
const utcDay = (daysAgo: number) =>
  new Date((Math.floor(Date.now() / DAY_MS) - daysAgo) * DAY_MS).toISOString().slice(0, 10);

// The archives on the LAN road: the video archive's calendar and longer views, and the
// snapshot archive's per-card downloads into the downloads folder.
describe('event and snapshot archives', { timeout: 300_000 }, () => {
  let standIns: StandIns;
  let appliance: RunningAppliance;
  let app: RunningApp;
  let uuid = '';
  let downloads = '';
  const appliancePassword = randomBytes(9).toString('base64url');
  const gapDay = utcDay(3);

  const useAppliance = (page: Page) =>
    page.evaluate(
      async (ip, password, id) => {
        const hooks = (window as unknown as { __lumenoTest: any }).__lumenoTest;
        const ok = await hooks.link.localConnection.login(ip, 'admin', password, id);
        if (!ok) throw new Error('LAN login failed: ' + hooks.link.localConnection.lastError);
        hooks.root.currentDeviceStore.setCurrentDevice(id);
      },
      `${appliance.host}:${appliance.port}`,
      appliancePassword,
      uuid,
    );

  const open = (page: Page, hash: string) =>
    page.evaluate((h) => {
      window.location.hash = h;
    }, hash);

  // On a failed wait, what the screen said explains why.
  const explain = async (page: Page, err: unknown): Promise<never> => {
    const text = await bodyText(page).catch(() => '(no page)');
    throw new Error(`${String(err)}\n--- screen:\n${text}`);
  };
  const waitFor = (page: Page, fn: string, timeout = 30_000) =>
    page.waitForFunction(fn, { timeout }).catch((err: unknown) => explain(page, err));
  const waitForText = (page: Page, text: string, timeout = 30_000) =>
    waitFor(page, `document.body.innerText.includes(${JSON.stringify(text)})`, timeout);

  const recordedBuckets = (page: Page) =>
    page.$$eval('.va-bucket[data-recorded="true"]', (els) =>
      els.map((e) => (e as HTMLElement).dataset.from!),
    );
  const allBuckets = (page: Page) =>
    page.$$eval('.va-bucket', (els) =>
      els.map((e) => {
        const d = (e as HTMLElement).dataset;
        return { from: d.from!, recorded: d.recorded === 'true' };
      }),
    );

  // The calendar shows six weeks; earlier days are a month back.
  async function calendarDay(page: Page, day: string): Promise<ElementHandle<Element>> {
    for (let n = 0; n < 3; n++) {
      const cell = await page.$(`.mcal [data-day="${day}"]`);
      if (cell) return cell;
      await page.click('.mcal button[aria-label="Previous month"]');
    }
    throw new Error(`${day} is not in the calendar`);
  }
  const openCalendar = async (page: Page) => {
    await page.click('.va-controls .mcal-trigger');
    await waitFor(
      page,
      `!!document.querySelector('.mcal') && !document.querySelector('.mcal-legend .spinner')`,
    );
  };

  before(async () => {
    standIns = await startStandIns({ turn: false, control: false });
    const email = 'archives@sentrova.test';
    const password = randomBytes(9).toString('base64url');
    const user = standIns.createUser({ email, password, givenName: 'Ari', familyName: 'Chive' });
    const box = standIns.createAppliance(user.id, {
      name: 'Front office',
      serialNumber: 'SV20014',
      mode: 2,
    });
    uuid = box.uuid;
    appliance = await startAppliance({
      uuid,
      serial: 'SV20014',
      name: 'Front office',
      host: '127.0.0.2',
      port: 0,
      feedHistory: 400,
      detectionIntervalMs: 0,
      recordedDays: 10,
      cameraNames: ['Gate', 'Loading dock'],
      users: [
        { username: 'admin', password: appliancePassword, permissions: [...ALL_PERMISSIONS] },
      ],
    });
    appliance.controls.leaveUnrecorded([gapDay]);
    app = await startApp({ env: { ...standIns.env, TZ: 'UTC' } });
    downloads = join(app.home, 'Downloads');
    mkdirSync(downloads, { recursive: true });
    await signIn(app.page, email, password);
    await useAppliance(app.page);
  });

  after(async () => {
    await app?.close();
    await appliance?.stop();
    await standIns?.stop();
  });

  test('the calendar marks recorded days and opens the day picked', async () => {
    const page = app.page;
    await open(page, '#/archive/video');
    await waitFor(page, `document.querySelectorAll('.va-bucket').length > 0`);
    await openCalendar(page);
    const marked = async (day: string) =>
      (await calendarDay(page, day)).evaluate((b) => b.classList.contains('is-marked'));
    assert.deepEqual(
      [await marked(utcDay(1)), await marked(utcDay(2)), await marked(gapDay)],
      [true, true, false],
      'yesterday and the day before recorded, the left-out day not',
    );
    assert.equal(await marked(utcDay(11)), false, 'nothing before the recorder began');
    assert.equal(await marked(utcDay(10)), true);

    await (await calendarDay(page, utcDay(1))).click();
    await waitFor(page, `!document.querySelector('.mcal')`);
    await waitFor(page, `document.querySelectorAll('.va-bucket').length === 288`);
    const recorded = await recordedBuckets(page);
    // Five-minute buckets; the recorder pauses in the first five minutes of every hour.
    assert.equal(recorded.length, 264);
    assert.ok(recorded.every((from) => from.startsWith(utcDay(1))));

    await openCalendar(page);
    await (await calendarDay(page, gapDay)).click();
    await waitFor(
      page,
      `document.querySelector('.va-bucket')?.dataset.from.startsWith(${JSON.stringify(gapDay)})`,
    );
    assert.deepEqual(await recordedBuckets(page), [], 'an empty day shows no recording');
  });

  test('the week view spans the last seven days, and a click opens that day', async () => {
    const page = app.page;
    await page.evaluate(() =>
      [...document.querySelectorAll<HTMLButtonElement>('.va-views button')]
        .find((b) => b.textContent === 'Week')!
        .click(),
    );
    await waitFor(
      page,
      `document.querySelector('.va-bucket')?.dataset.from.startsWith(${JSON.stringify(utcDay(7))})`,
    );
    const buckets = await allBuckets(page);
    // Hourly buckets from midnight seven days back until now.
    const hours = Math.ceil((Date.now() - Date.parse(`${utcDay(7)}T00:00:00Z`)) / 3600_000);
    assert.ok(Math.abs(buckets.length - hours) <= 1, `${buckets.length} buckets for ${hours} h`);
    const onDay = (d: string) => buckets.filter((b) => b.from.startsWith(d));
    assert.equal(onDay(gapDay).length, 24);
    assert.ok(
      onDay(gapDay).every((b) => !b.recorded),
      'the left-out day is empty',
    );
    assert.ok(
      onDay(utcDay(2)).every((b) => b.recorded),
      'a recorded day is recorded all day',
    );
    const labels = await page.$$eval('.va-tick-label', (els) => els.length);
    assert.ok(labels >= 7, `${labels} day labels`);

    await page.select('select[name="grouping"]', 'rule');
    await waitForText(page, 'Person at Gate');

    const target = await page.$(`.va-bucket[data-from="${utcDay(2)}T12:00:00.000Z"]`);
    assert.ok(target, 'a bucket at noon two days ago');
    await target.click();
    await waitFor(
      page,
      `document.querySelector('.va-views [aria-pressed="true"]')?.textContent === 'Day' &&
       document.querySelectorAll('.va-bucket').length === 288 &&
       document.querySelector('.va-bucket').dataset.from.startsWith(${JSON.stringify(utcDay(2))})`,
    );
  });

  // A button of the n-th card in the list as it is shown now.
  const clickCardButton = (page: Page, row: number, label: string) =>
    page.evaluate(
      (i, l) => {
        const card = document.querySelectorAll('[aria-label="Archive"] .archive-row')[i];
        const button = [
          ...(card?.querySelectorAll<HTMLButtonElement>('.archive-buttons button') ?? []),
        ].find((b) => b.textContent === l);
        if (!button) throw new Error(`no ${l} button on card ${i}`);
        button.click();
      },
      row,
      label,
    );

  test('a played span shows its detections per class and its notices', async () => {
    const page = app.page;
    const end = new Date(Math.floor(Date.now() / 1000) * 1000 - 60_000);
    const start = new Date(end.getTime() - 15 * 60_000);
    await open(
      page,
      `#/archive/video?camera=1&from=${start.toISOString()}&to=${end.toISOString()}`,
    );
    await waitFor(
      page,
      `!!document.querySelector('.va-scenes') && !document.querySelector('.va-scenes-wait')`,
    );
    const lanes = await page.$$eval('.va-scenes .va-lane', (els) =>
      els.map((e) => ({
        label: e.querySelector('.va-lane-label')?.textContent ?? '',
        runs: e.querySelectorAll('.va-lane-run').length,
      })),
    );
    // Camera 1 has a notice with its snapshot every three minutes in the stand-in's history.
    const classLanes = lanes.filter((l) => l.label && l.label !== 'Notices');
    assert.ok(classLanes.length > 0 && classLanes.every((l) => l.runs > 0), JSON.stringify(lanes));
    assert.ok(
      classLanes.every((l) => !/^Class \d+$/.test(l.label)),
      'classes are named',
    );
    assert.ok((lanes.find((l) => l.label === 'Notices')?.runs ?? 0) >= 3, JSON.stringify(lanes));
  });

  const savedFiles = () => readdirSync(downloads).filter((f) => f.startsWith('Desktop_'));

  test('a card saves its snapshot into the downloads folder; a broken picture says so', async () => {
    const page = app.page;
    const broken = appliance.appliance.context.notify({
      notice_type: 'OBJECT_DETECTED',
      datetime: new Date().toISOString(),
      camera: 1,
      camera_name: 'Gate',
      object: 'person',
      importance_level: 10,
      data: { object: 'person', object_class_id: 0, recorded: false },
    });
    // The appliance names every notice's picture; this one points at nothing.
    broken['image'] = '/api/media/events/broken_bb.jpeg';
    await open(page, '#/archive/snapshots');
    await waitFor(
      page,
      `document.querySelectorAll('[aria-label="Archive"] .archive-row').length > 3`,
    );
    await waitFor(page, `!!document.querySelector('[data-testid="snapshot-missing"]')`);
    assert.match(await bodyText(page), /Snapshot unavailable|person/i);

    // The broken one first: its download fails on its card and saves nothing.
    const rowOf = (missing: boolean) =>
      page.evaluate(
        (m) =>
          [...document.querySelectorAll('[aria-label="Archive"] .archive-row')].findIndex(
            (r) =>
              !!r.querySelector('[data-testid="snapshot-missing"]') === m &&
              [...r.querySelectorAll('.archive-buttons button')].some(
                (b) => b.textContent === 'Snapshot',
              ),
          ),
        missing,
      );
    const brokenRow = await rowOf(true);
    assert.ok(brokenRow >= 0, `the broken notice ${broken.id} is listed`);
    await clickCardButton(page, brokenRow, 'Snapshot');
    await waitForText(page, 'Download failed: File fetch HTTP 404');
    assert.deepEqual(savedFiles(), []);

    const goodRow = await rowOf(false);
    assert.ok(goodRow >= 0, 'a notice with its picture is listed');
    await clickCardButton(page, goodRow, 'Snapshot');
    await waitForText(page, 'Saved to ', 30_000);
    const files = savedFiles();
    assert.equal(files.length, 1, files.join(', '));
    assert.match(files[0]!, /^Desktop_camera\d+_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.jpeg$/);
    const bytes = readFileSync(join(downloads, files[0]!));
    assert.deepEqual([bytes[0], bytes[1]], [0xff, 0xd8], 'a JPEG picture');
  });

  test('a video download cancelled half-way leaves no file', async () => {
    const page = app.page;
    const before = new Set(readdirSync(downloads));
    const row = await page.evaluate(() =>
      [...document.querySelectorAll('[aria-label="Archive"] .archive-row')].findIndex((r) =>
        [...r.querySelectorAll('.archive-buttons button')].some((b) => b.textContent === 'MP4'),
      ),
    );
    assert.ok(row >= 0, 'a recorded notice is listed');
    await clickCardButton(page, row, 'MP4');
    await waitForText(page, 'Adding watermark', 60_000);
    await clickButton(page, 'Cancel');
    await waitForText(page, 'Stop this download?');
    await clickButton(page, 'Stop download');
    await waitForText(page, 'Download cancelled');
    assert.deepEqual(
      readdirSync(downloads).filter((f) => !before.has(f)),
      [],
    );
  });

  test('screenshots of each archive', async () => {
    await screenshotSet(app, 'archive-events', async (page) => {
      await useAppliance(page);
      await open(page, '#/events');
      await waitFor(
        page,
        `document.querySelectorAll('[aria-label="Events"] [role=listitem]').length > 3`,
      );
    });
    await screenshotSet(app, 'archive-snapshots', async (page) => {
      await useAppliance(page);
      await open(page, '#/archive/snapshots');
      await waitFor(
        page,
        `document.querySelectorAll('[aria-label="Archive"] .archive-row').length > 3`,
      );
    });
    await screenshotSet(app, 'archive-video', async (page) => {
      await useAppliance(page);
      await open(page, '#/archive/video');
      await waitFor(page, `document.querySelectorAll('.va-bucket').length > 0`);
      await openCalendar(page);
    });
    const end = new Date(Math.floor(Date.now() / 1000) * 1000 - 60_000);
    const span = `from=${new Date(end.getTime() - 15 * 60_000).toISOString()}&to=${end.toISOString()}`;
    await screenshotSet(app, 'archive-video-playing', async (page) => {
      await useAppliance(page);
      await open(page, `#/archive/video?camera=1&${span}`);
      await waitFor(page, `document.querySelectorAll('.va-scenes .va-lane-run').length > 0`);
      await waitFor(
        page,
        `(document.querySelector('[data-testid="recording-video"]')?.getVideoPlaybackQuality().totalVideoFrames ?? 0) > 2`,
      );
    });
    await screenshotSet(app, 'archive-video-week', async (page) => {
      await useAppliance(page);
      await open(page, '#/archive/video');
      await waitFor(
        page,
        `document.querySelectorAll('.va-views button:not(:disabled)').length > 1`,
      );
      await page.evaluate(() =>
        [...document.querySelectorAll<HTMLButtonElement>('.va-views button')]
          .find((b) => b.textContent === 'Week')!
          .click(),
      );
      await waitFor(page, `document.querySelectorAll('.va-bucket').length > 100`);
    });
  });
});
