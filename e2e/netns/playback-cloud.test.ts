/*
 * Recorded video on the cloud road in the real window: an appliance reachable only through the
 * cloud (it has no LAN address at all), so every playlist, segment and export piece travels
 * over the data channel through the page's appliance request path.
 *
 * Runs inside a private network namespace (scripts/test.d/52-e2e-netns.sh makes it): the data
 * channel gathers candidates, and nothing may leave the machine.
 */
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { startAppliance, type RunningAppliance } from '../../testbed/src/appliance/index.ts';
import { ALL_PERMISSIONS } from '../../testbed/src/appliance/state.ts';
import { startStandIns, type StandIns } from '../../testbed/src/index.ts';
import { startApp, stopDisplay, type RunningApp } from '../lib/app.ts';
import { bodyText, clickButton, screenshotSet, settled, signIn } from '../lib/session.ts';

const lanPrefix = process.env.LUMENO_NETNS_LAN;

// The page's own objects as the test hooks expose them; typed loosely on purpose.
/* eslint-disable @typescript-eslint/no-explicit-any */
type TestWindow = { __lumenoTest: any };

describe(
  'recorded video on the cloud road',
  { skip: !lanPrefix && 'runs inside the namespace of 52-e2e-netns.sh', timeout: 300_000 },
  () => {
    let standIns: StandIns;
    let appliance: RunningAppliance;
    let app: RunningApp;
    let uuid = '';
    let downloads = '';

    // On a failed wait, what the screen said and the page's last log lines explain why.
    const explain = async (page: Page, err: unknown): Promise<never> => {
      const text = await bodyText(page).catch(() => '(no page)');
      const log = await page
        .evaluate(() =>
          ((window as unknown as TestWindow).__lumenoTest.logRing.text() as string)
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

    const framesDecoded = (page: Page) =>
      page.evaluate(() => {
        const v = document.querySelector<HTMLVideoElement>('[data-testid="recording-video"]');
        return v ? v.getVideoPlaybackQuality().totalVideoFrames : -1;
      });

    const waitForFrames = (page: Page, atLeast: number, timeout = 45_000) =>
      page
        .waitForFunction(
          (n) =>
            (document
              .querySelector<HTMLVideoElement>('[data-testid="recording-video"]')
              ?.getVideoPlaybackQuality().totalVideoFrames ?? 0) >= n,
          { timeout, polling: 100 },
          atLeast,
        )
        .catch((err: unknown) => explain(page, err));

    // The appliance is the current one and its data channel is open.
    const useAppliance = async (page: Page) => {
      await page.evaluate((id) => {
        const hooks = (window as unknown as TestWindow).__lumenoTest;
        hooks.root.currentDeviceStore.setCurrentDevice(id);
        hooks.connection.get().openDevice(id);
      }, uuid);
      await page
        .waitForFunction(
          () => (window as unknown as TestWindow).__lumenoTest.connection.get().webRTC.channelOpen,
          { timeout: 30_000, polling: 100 },
        )
        .catch((err: unknown) => explain(page, err));
    };

    const spanQuery = (camera: number, seconds: number, endAgoSeconds = 120) => {
      const end = new Date(Math.floor(Date.now() / 1000) * 1000 - endAgoSeconds * 1000);
      const start = new Date(end.getTime() - seconds * 1000);
      return `?camera=${camera}&from=${start.toISOString()}&to=${end.toISOString()}`;
    };

    const openArchive = (page: Page, query: string) =>
      page.evaluate((q) => {
        window.location.hash = `#/archive/video${q}`;
      }, query);

    before(async () => {
      standIns = await startStandIns({ control: false });
      const email = 'cloud-playback@example.test';
      const password = randomBytes(9).toString('base64url');
      const user = standIns.createUser({ email, password, givenName: 'Cloud', familyName: 'Play' });
      const box = standIns.createAppliance(user.id, { name: 'Depot', serialNumber: 'SVP0001' });
      uuid = box.uuid;
      appliance = await startAppliance({
        uuid,
        serial: 'SVP0001',
        name: 'Depot',
        cloud: { socketBase: standIns.cloud.socketUrl, secret: box.secret },
        host: null,
        users: [
          { username: 'admin', password: 'appliance-pass', permissions: [...ALL_PERMISSIONS] },
        ],
        feedHistory: 40,
        detectionIntervalMs: 0,
      });
      app = await startApp({ env: standIns.env });
      downloads = join(app.home, 'Downloads');
      mkdirSync(downloads, { recursive: true });
      await signIn(app.page, email, password);
      await app.page.waitForFunction(
        (id) =>
          (window as unknown as TestWindow).__lumenoTest.root.devicesStore.find(id)?.is_online ===
          true,
        { timeout: 30_000 },
        uuid,
      );
      await useAppliance(app.page);
    });

    after(async () => {
      await app?.close();
      await appliance?.stop();
      await standIns?.stop();
      stopDisplay();
    });

    test('a recorded clip plays over the data channel with frames advancing', async () => {
      assert.equal(appliance.restUrl, null, 'the appliance has no LAN road');
      const started = Date.now();
      await openArchive(app.page, spanQuery(1, 20));
      await waitForFrames(app.page, 1);
      const firstFrameMs = Date.now() - started;
      const first = await framesDecoded(app.page);
      await waitForFrames(app.page, first + 20, 20_000);
      const roads = (await app.page.evaluate((id) => {
        const hooks = (window as unknown as TestWindow).__lumenoTest;
        return {
          lan: hooks.link.localConnection.isActiveFor(id),
          channel: hooks.connection.get().webRTC.channelOpen,
        };
      }, uuid)) as { lan: boolean; channel: boolean };
      assert.deepEqual(roads, { lan: false, channel: true });
      console.log(
        `cloud road: first frame after ${firstFrameMs} ms (including the screen's start)`,
      );
      await screenshotSet(app, 'playback-cloud-archive', async (page) => {
        await useAppliance(page);
        await waitForFrames(page, 5);
      });
    });

    test('an export over the data channel lands in the downloads folder', async () => {
      await openArchive(app.page, spanQuery(1, 4, 300));
      await app.page.waitForSelector('[data-testid="recording-video"]');
      await clickButton(app.page, 'Export this span');
      await waitForText(app.page, 'Saved to ', 90_000);
      if (/without watermark/.test(await bodyText(app.page)))
        await explain(app.page, 'the export was saved without its watermark');
      const files = readdirSync(downloads).filter((f) => f.startsWith('Desktop_camera1_'));
      assert.equal(files.length, 1, files.join(', '));
      const probe = spawnSync('ffprobe', [
        '-v',
        'error',
        '-show_entries',
        'format=format_name:packet=pts_time',
        '-select_streams',
        'v:0',
        '-of',
        'json',
        join(downloads, files[0]!),
      ]);
      const info = JSON.parse(probe.stdout.toString()) as {
        format: { format_name: string };
        packets: { pts_time: string }[];
      };
      assert.match(info.format.format_name, /webm|matroska/);
      const times = info.packets.map((p) => Number(p.pts_time)).filter(Number.isFinite);
      const duration = Math.max(...times) - Math.min(...times);
      console.log(`cloud road: exported ${duration.toFixed(2)} s of a 4 s span`);
      assert.ok(duration > 3.5 && duration < 7, `exported ${duration.toFixed(2)} s of a 4 s span`);
      await settled(app.page);
    });

    test('a clip opens from a feed row and plays over the data channel', async () => {
      const { page } = app;
      await page.setViewport({ width: 1440, height: 860 });
      await page.evaluate(() => {
        window.location.hash = '#/events';
      });
      await page
        .locator('xpath///div[@role="listitem"]//button[@aria-label="Play"]')
        .setTimeout(30_000)
        .click();
      const inDialog = '[role=dialog] [data-testid="recording-video"]';
      await page.waitForSelector(inDialog);
      const frames = () =>
        page.evaluate(
          (sel) =>
            document.querySelector<HTMLVideoElement>(sel)?.getVideoPlaybackQuality()
              .totalVideoFrames ?? 0,
          inDialog,
        );
      await page
        .waitForFunction(
          (sel) =>
            (document.querySelector<HTMLVideoElement>(sel)?.getVideoPlaybackQuality()
              .totalVideoFrames ?? 0) > 0,
          { timeout: 45_000, polling: 100 },
          inDialog,
        )
        .catch((err: unknown) => explain(page, err));
      const first = await frames();
      await page
        .waitForFunction(
          (sel, n) =>
            (document.querySelector<HTMLVideoElement>(sel)?.getVideoPlaybackQuality()
              .totalVideoFrames ?? 0) >= n,
          { timeout: 20_000, polling: 100 },
          inDialog,
          first + 15,
        )
        .catch((err: unknown) => explain(page, err));
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.querySelector('[data-testid="recording-video"]'));
    });
  },
);
