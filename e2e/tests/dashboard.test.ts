/**
 * The device dashboard in the real window against a stand-in appliance reached on the LAN:
 * arming, the camera search on the appliance's network, bulk recording, the rules' save policy
 * and bulk settings, with screenshots of the dashboard and its dialogs.
 */
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { startAppliance, type RunningAppliance } from '../../testbed/src/appliance/index.ts';
import { ALL_PERMISSIONS } from '../../testbed/src/appliance/state.ts';
import { startStandIns, type StandIns } from '../../testbed/src/index.ts';
import { startKeyring, type Keyring } from '../../testbed/src/keyring.ts';
import { startApp, stopDisplay, type RunningApp } from '../lib/app.ts';
import {
  bodyText,
  clickButton,
  screenshotSet,
  settled,
  signIn,
  windowSizes,
} from '../lib/session.ts';

interface ThemeHooks {
  __lumenoTest: { root: { themeStore: { setTheme(theme: string): void } } };
}

const lan = { username: 'admin', password: 'dash-lan-5' };

async function waitForText(page: Page, text: string, timeout = 20_000): Promise<void> {
  try {
    await page.waitForFunction((s) => document.body.innerText.includes(s), { timeout }, text);
  } catch (err) {
    throw new Error(`"${text}" did not show; the screen said: ${await bodyText(page)}`, {
      cause: err,
    });
  }
}

/** Waits on the stand-in's own state, which the window changed through its requests. */
async function until(check: () => boolean, what: string, timeoutMs = 20_000): Promise<void> {
  const end = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
    await new Promise((r) => setImmediate(r));
    await new Promise((r) => setTimeout(r, 50));
  }
}

const cardCount = (page: Page) =>
  page.evaluate(() => document.querySelectorAll('.cam-card').length);

/** A dialog cannot survive the reload a theme change through storage needs: switch it live. */
async function dialogShots(app: RunningApp, name: string): Promise<void> {
  for (const dark of [false, true]) {
    await app.page.evaluate(
      (d) =>
        (window as unknown as ThemeHooks).__lumenoTest.root.themeStore.setTheme(
          d ? 'dark' : 'light',
        ),
      dark,
    );
    for (const { width, height } of windowSizes) {
      await app.page.setViewport({ width, height });
      await settled(app.page);
      // A dialog taller than the window must scroll inside, never cut its buttons off.
      const cut = await app.page.evaluate(() => {
        const box = document.querySelector('[role="dialog"]')?.getBoundingClientRect();
        return box ? box.bottom > window.innerHeight + 1 || box.top < -1 : true;
      });
      assert.equal(cut, false, `${name} fits the ${width}×${height} window`);
      await app.screenshot(`${name}-${dark ? 'dark' : 'light'}-${width}x${height}`);
    }
  }
  await app.page.evaluate(() =>
    (window as unknown as ThemeHooks).__lumenoTest.root.themeStore.setTheme('light'),
  );
  await app.page.setViewport({ width: 1440, height: 860 });
}

/** The header's items share one line in both window sizes (a long name may still wrap). */
async function oneHeaderLine(page: Page): Promise<void> {
  for (const { width, height } of windowSizes) {
    await page.setViewport({ width, height });
    await settled(page);
    const lines = await page.evaluate(() => {
      const tops = ['.dash-switcher', '.loc-pill', '.dash-arming'].map((s) =>
        document.querySelector(s)!.getBoundingClientRect(),
      );
      return tops.map((r) => Math.round(r.top + r.height / 2));
    });
    const spread = Math.max(...lines) - Math.min(...lines);
    const widths = await page.evaluate(() =>
      [
        '.dash-header',
        '.dash-title',
        '.dash-switcher',
        '.dash-header-side',
        '.loc-panel',
        '.dash-arming',
      ]
        .map((s) => `${s} ${Math.round(document.querySelector(s)!.getBoundingClientRect().width)}`)
        .join(', '),
    );
    assert.ok(
      spread <= 4,
      `header items on one line at ${width}×${height}: centres ${lines.join(', ')}; widths ${widths}`,
    );
  }
  await page.setViewport({ width: 1440, height: 860 });
}

after(() => stopDisplay());

describe('device dashboard', () => {
  let standIns: StandIns;
  let keyring: Keyring;
  let box: RunningAppliance;
  let app: RunningApp;
  const password = 'dashboard e2e 3';

  const ctx = () => box.appliance.context;

  before(async () => {
    standIns = await startStandIns({ turn: false, control: false });
    const user = standIns.createUser({
      email: 'dana@example.test',
      password,
      givenName: 'Dana',
      familyName: 'Reyes',
    });
    const record = standIns.createAppliance(user.id, { name: 'Depot', serialNumber: 'SV30001' });
    box = await startAppliance({
      uuid: record.uuid,
      serial: 'SV30001',
      name: 'Depot',
      cloud: { socketBase: standIns.cloud.socketUrl, secret: record.secret },
      host: '127.0.0.2',
      port: 0,
      users: [{ ...lan, permissions: [...ALL_PERMISSIONS] }],
      cameraNames: ['Gate', 'Yard', 'Dock', 'Office'],
      detectionIntervalMs: 0,
    });
    keyring = await startKeyring();
    app = await startApp({ env: { ...standIns.env, DBUS_SESSION_BUS_ADDRESS: keyring.address } });
    await app.page.setViewport({ width: 1440, height: 860 });
    await signIn(app.page, user.email, password);

    await app.page.evaluate((u) => (location.hash = `#/device/${u}`), box.uuid);
    await connectLocally(app.page, 4);
  });

  /** The user's road to the LAN: the saved login when there is one, else the form. */
  async function connectLocally(page: Page, cameras: number): Promise<void> {
    await page.waitForSelector('.dash-header .dash-switcher', { timeout: 30_000 });
    await page.waitForSelector('.loc-pill, .loc-panel', { timeout: 30_000 });
    if (!(await page.$('.loc-pill'))) {
      await clickButton(page, 'Connect locally');
      await page.waitForSelector('.loc-form, .loc-pill', { timeout: 15_000 });
    }
    if (await page.$('.loc-form')) {
      const inputs = await page.$$('.loc-form input');
      await inputs[0]!.click({ count: 3 });
      await inputs[0]!.type(`${box.host}:${box.port}`);
      await inputs[1]!.click({ count: 3 });
      await inputs[1]!.type(lan.username);
      await inputs[2]!.type(lan.password);
      await page.click('.loc-form button[type="submit"]');
    }
    await page.waitForSelector('.loc-pill', { timeout: 20_000 });
    await page.waitForFunction(
      (n) => document.querySelectorAll('.cam-card').length === n,
      { timeout: 30_000 },
      cameras,
    );
  }

  after(async () => {
    await app?.close();
    await box?.stop();
    await keyring?.stop();
    await standIns?.stop();
  });

  test('the header names the user, keeps its status on one line and arms the appliance', async () => {
    const page = app.page;
    assert.match(
      await page.$eval('nav[aria-label="Main"]', (n) => (n as HTMLElement).innerText),
      /Dana/,
      'the signed-in user is named in the sidebar',
    );
    const active = await page.$$eval('nav[aria-label="Main"] [aria-current="page"]', (els) =>
      els.map((e) => (e as HTMLElement).innerText.trim()),
    );
    assert.ok(
      active.some((a) => a.includes('Dashboard')),
      `active entry: ${active.join(', ')}`,
    );

    // The star makes this appliance the one that opens first.
    await page.click('.dash-star');
    await waitForText(page, 'Depot opens first from now on');
    assert.equal(await page.$eval('.dash-star', (b) => b.getAttribute('aria-pressed')), 'true');

    await page.waitForSelector('.dash-arming input[role="switch"]', { timeout: 30_000 });
    assert.equal(ctx().settings.mode, 'disarm');
    await waitForText(page, 'Disarmed');
    await oneHeaderLine(page);
    await page.click('.dash-arming input[role="switch"]');
    await waitForText(page, 'System armed');
    await until(() => ctx().settings.mode === 'arm', 'the appliance to be armed');
    assert.equal(
      await page.$eval('.dash-arming input', (i) => (i as HTMLInputElement).checked),
      true,
    );

    await oneHeaderLine(page);

    await page.click('.dash-arming input[role="switch"]');
    await waitForText(page, 'System disarmed');
    await until(() => ctx().settings.mode === 'disarm', 'the appliance to be disarmed');
  });

  test('a camera search finds the cameras on the appliance network and adds them', async () => {
    const page = app.page;
    await clickButton(page, 'Search cameras');
    await page.waitForSelector('[role="dialog"] .camsearch-form', { timeout: 10_000 });
    await dialogShots(app, 'dashboard-search');
    const [userField, passField, ipField] = await page.$$('[role="dialog"] .camsearch-form input');

    // A refused start shows the appliance's reason and starts nothing.
    await userField!.type('admin');
    await passField!.type('cam-pass');
    await ipField!.type('10.77.0.300');
    await clickButton(page, 'Start search');
    await waitForText(page, '"10.77.0.300" is not an IPv4 address.');
    assert.equal(await cardCount(page), 4);

    await ipField!.click({ count: 3 });
    await page.keyboard.press('Backspace');
    await clickButton(page, 'Start search');
    await page.waitForFunction(
      () =>
        /Searching… \d\/8/.test(document.querySelector('.camsearch-progress')?.textContent ?? ''),
      { timeout: 15_000 },
    );
    assert.equal(
      await page.$eval(
        '[role="dialog"] .camsearch-form input',
        (i) => (i as HTMLInputElement).disabled,
      ),
      true,
      'the fields are locked while the search runs',
    );
    await page.waitForFunction(
      () => document.querySelectorAll('.camsearch-results li').length === 3,
      {
        timeout: 20_000,
      },
    );
    await page.waitForFunction(() => !document.querySelector('.camsearch-progress'), {
      timeout: 20_000,
    });
    const rows = await page.$$eval('.camsearch-results li', (els) =>
      els.map((e) => (e as HTMLElement).innerText.replace(/\s+/g, ' ')),
    );
    assert.deepEqual(
      rows.map((r) => r.split(' ')[0]),
      ['10.77.0.3', '10.77.0.5', '10.77.0.7'],
    );
    assert.ok(
      rows.every((r) => r.endsWith('Added')),
      rows.join(' | '),
    );
    await dialogShots(app, 'dashboard-search-done');
    // The list is read again when the search ends: the three cameras appear on the dashboard.
    await page.waitForFunction(() => document.querySelectorAll('.cam-card').length === 7, {
      timeout: 20_000,
    });
    await clickButton(page, 'Close');
    await page.waitForFunction(() => !document.querySelector('[role="dialog"]'));
  });

  test('bulk recording, save policy and settings reach every camera', async () => {
    const page = app.page;
    await clickButton(page, 'Manage cameras');
    await page.waitForSelector('[role="dialog"] .bulk', { timeout: 10_000 });
    await waitForText(page, '7 cameras');

    // Apply: a number out of range is brought back into it before it is sent.
    await page.click('[role="dialog"] input[aria-label="Camera priority"]');
    const priority = await page.$('[role="dialog"] input[aria-label^="Camera priority ("]');
    await priority!.click({ count: 3 });
    await priority!.type('42');
    await page.click('[role="dialog"] input[aria-label="Motion threshold"]');
    assert.equal(await priority!.evaluate((i) => (i as HTMLInputElement).value), '10');
    await dialogShots(app, 'dashboard-bulk-apply');
    await clickButton(page, 'Apply to selected');
    await waitForText(page, 'Applied to 7 cameras.');
    assert.ok(
      ctx().cameras.every((c) => c.priority === 10 && c.motion_detection_sensitivity === 50),
      'every camera took the clamped priority and the default threshold',
    );

    // Recording for all, after a question.
    await page.click('xpath///button[@role="tab" and normalize-space(.)="Recording"]');
    await waitForText(page, 'Recording on 7 of 7 cameras');
    await clickButton(page, 'Stop recording on all cameras');
    await waitForText(page, 'Stop recording on all 7 cameras?');
    assert.ok(
      ctx().cameras.every((c) => c.is_recording),
      'nothing changes before the answer',
    );
    await dialogShots(app, 'dashboard-bulk-recording');
    await clickButton(page, 'Stop recording on all cameras');
    await waitForText(page, 'Recording off for 7 cameras.');
    await until(() => ctx().cameras.every((c) => !c.is_recording), 'recording to stop everywhere');
    await waitForText(page, 'Recording on 0 of 7 cameras', 30_000);

    // The save policy of the detection rules.
    await page.click('xpath///button[@role="tab" and normalize-space(.)="Event saving"]');
    await page.waitForSelector('.bulk-policy-field select', { timeout: 15_000 });
    const rules = ctx().cameras.reduce((n, c) => n + c.rules.length, 0);
    await waitForText(page, `Applies to ${rules} detection rules.`);
    await page.select('.bulk-policy-field select', 'save');
    await waitForText(page, `Saved for ${rules} rules.`);
    await dialogShots(app, 'dashboard-bulk-policy');
    await clickButton(page, 'Close');
    await page.waitForFunction(() => !document.querySelector('[role="dialog"]'));
  });

  test('after a reload the LAN login is restored; screenshots of the dashboard', async () => {
    // After a reload the saved LAN login comes back by itself, without a click.
    const files = await screenshotSet(app, 'dashboard', async (page) => {
      await page.waitForSelector('.loc-pill', { timeout: 30_000 });
      await page.waitForFunction(() => document.querySelectorAll('.cam-card').length === 7, {
        timeout: 30_000,
      });
    });
    assert.equal(files.length, 4);
  });
});
