import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { startAppliance, type RunningAppliance } from '../../testbed/src/appliance/index.ts';
import { ALL_PERMISSIONS } from '../../testbed/src/appliance/state.ts';
import { startStandIns, type StandIns } from '../../testbed/src/index.ts';
import { startApp, stopDisplay, type RunningApp } from '../lib/app.ts';
import { bodyText, clickButton, screenshotSet, settled, signIn } from '../lib/session.ts';

after(() => stopDisplay());

// Recorded video on the LAN road: the window plays recordings fetched through the appliance
// request path and exports clips into the downloads folder. (The cloud road needs WebRTC inside
// a private network namespace and is not part of this file.)
describe('recorded video and exports', { timeout: 600_000 }, () => {
  let standIns: StandIns;
  let appliance: RunningAppliance;
  let app: RunningApp;
  let uuid = '';
  let downloads = '';
  const appliancePassword = randomBytes(9).toString('base64url');

  // The appliance becomes the current one over a LAN session, as a dashboard would make it.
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

  const openArchive = async (query: string) => {
    await app.page.evaluate((q) => {
      window.location.hash = `#/archive/video${q}`;
    }, query);
  };

  const spanQuery = (camera: number, seconds: number, endAgoSeconds = 120) => {
    const end = new Date(Math.floor(Date.now() / 1000) * 1000 - endAgoSeconds * 1000);
    const start = new Date(end.getTime() - seconds * 1000);
    return `?camera=${camera}&from=${start.toISOString()}&to=${end.toISOString()}`;
  };

  const waitForFrames = (page: Page, atLeast: number, timeout = 30_000) =>
    page
      .waitForFunction(
        (n) =>
          (document
            .querySelector<HTMLVideoElement>('[data-testid="recording-video"]')
            ?.getVideoPlaybackQuality().totalVideoFrames ?? 0) >= n,
        { timeout },
        atLeast,
      )
      .catch((err: unknown) => explain(page, err));

  const framesDecoded = (page: Page) =>
    page.evaluate(() => {
      const v = document.querySelector<HTMLVideoElement>('[data-testid="recording-video"]');
      return v ? v.getVideoPlaybackQuality().totalVideoFrames : -1;
    });

  // On a failed wait, what the screen said and the page's last log lines explain why.
  const explain = async (page: Page, err: unknown): Promise<never> => {
    const text = await bodyText(page).catch(() => '(no page)');
    const log = await page
      .evaluate(() =>
        (window as unknown as { __lumenoTest: any }).__lumenoTest.logRing
          .text()
          .split('\n')
          .slice(-25)
          .join('\n'),
      )
      .catch((e: unknown) => String(e));
    throw new Error(`${String(err)}\n--- screen:\n${text}\n--- page log:\n${log}`);
  };

  const waitForText = (page: Page, text: string, timeout = 30_000) =>
    page
      .waitForFunction((s) => document.body.innerText.includes(s), { timeout }, text)
      .catch((err: unknown) => explain(page, err));

  before(async () => {
    standIns = await startStandIns({ turn: false, control: false });
    const email = 'playback@sentrova.test';
    const password = randomBytes(9).toString('base64url');
    const user = standIns.createUser({ email, password, givenName: 'Play', familyName: 'Back' });
    const box = standIns.createAppliance(user.id, {
      name: 'Front office',
      serialNumber: 'SV20001',
      mode: 2,
    });
    uuid = box.uuid;
    appliance = await startAppliance({
      uuid,
      serial: 'SV20001',
      name: 'Front office',
      host: '127.0.0.2',
      port: 0,
      users: [
        { username: 'admin', password: appliancePassword, permissions: [...ALL_PERMISSIONS] },
      ],
    });
    app = await startApp({ env: standIns.env });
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

  test('a recorded clip plays on the LAN road with frames advancing', async () => {
    const started = Date.now();
    await openArchive(spanQuery(1, 20));
    await waitForFrames(app.page, 1);
    const firstFrameMs = Date.now() - started;
    const first = await framesDecoded(app.page);
    await waitForFrames(app.page, first + 20, 15_000);
    const lanActive = await app.page.evaluate(
      (id) =>
        (window as unknown as { __lumenoTest: any }).__lumenoTest.link.localConnection.isActiveFor(
          id,
        ),
      uuid,
    );
    assert.equal(lanActive, true, 'played over the LAN session');
    console.log(`first frame after ${firstFrameMs} ms (including the screen's start)`);

    await screenshotSet(app, 'playback-archive', async (page) => {
      await useAppliance(page);
      await waitForFrames(page, 5);
    });
  });

  test('a recording the engine cannot decode says so instead of spinning', async () => {
    await openArchive(spanQuery(9, 10));
    await waitForText(app.page, "can't be played here");
    const spinning = await app.page.evaluate(
      () => !!document.querySelector('.rec-overlay .spinner'),
    );
    assert.equal(spinning, false);
    await settled(app.page);
    await app.screenshot('playback-unplayable');
  });

  test('a busy recorder is retried with a note, then the clip plays', async () => {
    appliance.controls.recorderBusy(2);
    await openArchive(spanQuery(1, 15, 200));
    await waitForText(app.page, 'still preparing the video');
    await waitForFrames(app.page, 1);
  });

  test('a segment that fails mid-playback ends in a stream error with a way to retry', async () => {
    // Each recorded second is one segment; the sixth of the clip fails on every request.
    appliance.controls.failSegments(['seg005.ts']);
    try {
      const end = Math.floor(Date.now() / 12_000) * 12_000 - 120_000;
      const q = `?camera=2&from=${new Date(end - 12_000).toISOString()}&to=${new Date(end).toISOString()}`;
      // The player is torn down on the error, taking its frame count along: keep the most seen.
      await app.page.evaluate(() => {
        const w = window as unknown as { __mostFrames: number };
        w.__mostFrames = 0;
        const timer = setInterval(() => {
          const v = document.querySelector<HTMLVideoElement>('[data-testid="recording-video"]');
          const n = v ? v.getVideoPlaybackQuality().totalVideoFrames : 0;
          w.__mostFrames = Math.max(w.__mostFrames, n);
          if (document.body.innerText.includes('Video stream error')) clearInterval(timer);
        }, 20);
      });
      await openArchive(q);
      await waitForText(app.page, 'Video stream error', 45_000);
      const most = await app.page.evaluate(
        () => (window as unknown as { __mostFrames: number }).__mostFrames,
      );
      assert.ok(most > 0, 'the segments before the bad one played');
      assert.match(await bodyText(app.page), /Try again/);
    } finally {
      appliance.controls.failSegments([]);
    }
  });

  const savedFiles = () => readdirSync(downloads).filter((f) => f.startsWith('Desktop_camera'));

  test('an export is watermarked, limited to 1080 lines and saved with its real container', async () => {
    await openArchive(spanQuery(8, 6));
    await app.page.waitForSelector('[data-testid="recording-video"]');
    await clickButton(app.page, 'Export this span');
    await waitForText(app.page, 'Adding watermark', 60_000);
    await waitForText(app.page, 'Saved to ', 120_000);
    if (/without watermark/.test(await bodyText(app.page)))
      await explain(app.page, 'the export was saved without its watermark');
    const files = savedFiles();
    assert.equal(files.length, 1, files.join(', '));
    assert.match(files[0]!, /^Desktop_camera8_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.(webm|mkv)$/);
    const probe = spawnSync('ffprobe', [
      '-v',
      'error',
      '-show_entries',
      'format=format_name:stream=codec_type,width,height:packet=pts_time',
      '-select_streams',
      'v:0',
      '-of',
      'json',
      join(downloads, files[0]!),
    ]);
    const info = JSON.parse(probe.stdout.toString()) as {
      format: { format_name: string };
      streams: { width: number; height: number }[];
      packets: { pts_time: string }[];
    };
    assert.match(info.format.format_name, /webm|matroska/);
    assert.deepEqual([info.streams[0]!.width, info.streams[0]!.height], [1920, 1080]);
    // The recorder writes no duration into the header: measure it from the frames.
    const times = info.packets.map((p) => Number(p.pts_time)).filter(Number.isFinite);
    const duration = Math.max(...times) - Math.min(...times);
    // Re-encoded in real time: on a loaded machine the file runs somewhat long, never short.
    console.log(`exported ${duration.toFixed(2)} s of a 6 s span`);
    assert.ok(duration > 5.5 && duration < 9, `exported ${duration.toFixed(2)} s of a 6 s span`);
    await settled(app.page);
    await app.screenshot('playback-exported');
  });

  test('an export cancelled half-way leaves no file behind', async () => {
    const before = new Set(readdirSync(downloads));
    await openArchive(spanQuery(1, 30, 400));
    await app.page.waitForSelector('[data-testid="recording-video"]');
    await clickButton(app.page, 'Export this span');
    await waitForText(app.page, 'Adding watermark', 60_000);
    await clickButton(app.page, 'Cancel export');
    await waitForText(app.page, 'Stop exporting?');
    await clickButton(app.page, 'Stop export');
    await waitForText(app.page, 'Export cancelled');
    const added = readdirSync(downloads).filter((f) => !before.has(f));
    assert.deepEqual(added, []);
  });
});
