/*
 * Appliance administration over the cloud road: the appliance has no LAN address, so every
 * request of the settings screens travels over the peer connection's data channel. A settings
 * change across a reload, a backup downloaded and restored, the update followed to its end, a
 * disk formatted with progress, and a user given a role that the appliance then holds against
 * them.
 *
 * Runs inside a private network namespace (scripts/test.d/52-e2e-netns.sh makes it): the
 * peer connection gathers its candidates there, with no route out.
 */
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { startAppliance, type RunningAppliance } from '../../testbed/src/appliance/index.ts';
import { ALL_PERMISSIONS } from '../../testbed/src/appliance/state.ts';
import { startStandIns, type StandIns } from '../../testbed/src/index.ts';
import { startKeyring, type Keyring } from '../../testbed/src/keyring.ts';
import { startApp, stopDisplay, type RunningApp } from '../lib/app.ts';
import { bodyText, clickButton, signIn } from '../lib/session.ts';

const inNamespace = !!process.env.LUMENO_NETNS_LAN;
const email = 'admin-cloud@example.test';
const password = 'admin-cloud-pass';

interface Hooks {
  root: {
    currentDeviceStore: { setCurrentDevice(uuid: string): void };
    devicesStore: { devices: unknown[] };
    permissionsStore: { codenames: Set<string> };
  };
  connection: { get(): { webRTC: { channelOpen: boolean; deviceUuid: string | null } } };
  link: { localConnection: { isActiveFor(uuid: string): boolean } };
}
type HooksWindow = { __lumenoTest: Hooks };

// A wait that fails says what the screen showed instead.
async function waitText(page: Page, text: string, timeout = 30000): Promise<void> {
  try {
    await page.waitForFunction((s) => document.body.innerText.includes(s), { timeout }, text);
  } catch (err) {
    const shown = (await bodyText(page).catch(() => '')).replace(/\s+/g, ' ').slice(0, 800);
    throw new Error(`"${text}" did not appear; the screen showed: ${shown}`, { cause: err });
  }
}

// Appliance actions are enabled once the data channel is open; a click before does nothing.
async function press(page: Page, label: string): Promise<void> {
  await page.waitForFunction(
    (l) =>
      [...document.querySelectorAll('button')].some(
        (b) => b.textContent?.trim() === l && !b.disabled,
      ),
    { timeout: 30000 },
    label,
  );
  await page.evaluate((l) => {
    [...document.querySelectorAll('button')]
      .find((b) => b.textContent?.trim() === l && !b.disabled)
      ?.scrollIntoView({ block: 'center' });
  }, label);
  await clickButton(page, label);
}

async function fillDialog(page: Page, label: string, value: string): Promise<void> {
  const input = await page.waitForSelector(
    `xpath///div[@role="dialog"]//label[.//span[normalize-space(.)="${label}"]]//input`,
  );
  await input!.click({ count: 3 });
  await input!.type(value);
}

async function chooseRole(page: Page, shown: string): Promise<void> {
  const select = await page.waitForSelector(
    'xpath///div[@role="dialog"]//label[.//span[normalize-space(.)="Role*"]]//select',
  );
  const value = await select!.evaluate(
    (el, s) => [...(el as HTMLSelectElement).options].find((o) => o.text === s)?.value ?? '',
    shown,
  );
  assert.notEqual(value, '', `no role "${shown}" offered`);
  await select!.select(value);
}

const menuItem = (page: Page, label: string) =>
  page.locator(`xpath///button[@role="menuitem"][normalize-space(.)="${label}"]`).click();

const selectedTimezone = (page: Page, zone: string) =>
  page.waitForFunction(
    (z) => [...document.querySelectorAll('select')].some((s) => s.value === z),
    { timeout: 30000 },
    zone,
  );

describe(
  'appliance administration over the cloud road',
  { skip: !inNamespace && 'runs inside the namespace of 52-e2e-netns.sh' },
  () => {
    let standIns: StandIns;
    let keyring: Keyring;
    let box: RunningAppliance;
    let app: RunningApp;

    // The appliance chosen, then the screen at `hash` once it shows `ready`.
    async function openScreen(page: Page, hash: string, ready: string): Promise<void> {
      await page.waitForFunction(() => !document.querySelector('.start-screen'), {
        timeout: 30000,
      });
      await page.waitForFunction(
        () => (window as unknown as HooksWindow).__lumenoTest?.root.devicesStore.devices.length,
        { timeout: 30000 },
      );
      await page.evaluate(
        (uuid, h) => {
          (window as unknown as HooksWindow).__lumenoTest.root.currentDeviceStore.setCurrentDevice(
            uuid,
          );
          location.hash = h;
        },
        box.uuid,
        hash,
      );
      await waitText(page, ready);
    }

    before(async () => {
      standIns = await startStandIns({ turn: false, control: false });
      keyring = await startKeyring();
      const user = standIns.createUser({ email, password, givenName: 'Ines' });
      const record = standIns.createAppliance(user.id, {
        name: 'Harbour',
        serialNumber: 'SVC0001',
      });
      box = await startAppliance({
        uuid: record.uuid,
        serial: 'SVC0001',
        name: 'Harbour',
        cloud: { socketBase: standIns.cloud.socketUrl, secret: record.secret },
        host: null,
        cameraNames: ['Quay'],
        detectionIntervalMs: 0,
        users: [
          { username: 'admin', password: 'cloud-admin-1', permissions: [...ALL_PERMISSIONS] },
        ],
      });
      const m = box.appliance.context.maintenance;
      m.update.runMs = 3000;
      m.formatMs = 3000;
      app = await startApp({
        env: { ...standIns.env, DBUS_SESSION_BUS_ADDRESS: keyring.address },
        timeoutMs: 60000,
      });
      await signIn(app.page, email, password);
    });

    after(async () => {
      await app?.close();
      await box?.stop();
      await keyring?.stop();
      await standIns?.stop();
      stopDisplay();
    });

    test('a settings change survives a reload', async () => {
      const { page } = app;
      // The settings card shows once the configuration came back over the road in use.
      await openScreen(page, '#/system', 'Timezone');
      const road = await page.evaluate((uuid) => {
        const hooks = (window as unknown as HooksWindow).__lumenoTest;
        const webRTC = hooks.connection.get().webRTC;
        return {
          channel: webRTC.deviceUuid === uuid && webRTC.channelOpen,
          lan: hooks.link.localConnection.isActiveFor(uuid),
        };
      }, box.uuid);
      assert.deepEqual(road, { channel: true, lan: false }, 'the screen is served by the cloud');
      await page.waitForSelector('select');
      await page.evaluate(() => {
        const select = [...document.querySelectorAll('label')]
          .find((l) => l.textContent?.startsWith('Timezone'))
          ?.querySelector('select') as HTMLSelectElement;
        const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value')!.set!;
        set.call(select, 'Europe/London');
        select.dispatchEvent(new Event('change', { bubbles: true }));
      });
      await press(page, 'Save');
      await waitText(page, 'Settings saved');
      assert.equal(box.appliance.context.settings.config['timezone'], 'Europe/London');
      await page.reload();
      await openScreen(page, '#/system', 'Timezone');
      await selectedTimezone(page, 'Europe/London');
    });

    test('a backup is downloaded over the data channel and restored', async () => {
      const { page } = app;
      await openScreen(page, '#/system', 'Download settings');
      await press(page, 'Download settings');
      await page.waitForSelector('input[type="password"]');
      for (const field of await page.$$('input[type="password"]')) await field.type('harbour-7');
      await press(page, 'Download');
      await waitText(page, 'Saved to ', 60000);
      const saved = (await bodyText(page)).match(/Saved to (\S+)/)?.[1];
      assert.ok(saved, 'the page names the saved file');
      const file = readFileSync(saved);
      box.appliance.context.settings.config['timezone'] = 'Asia/Tokyo';
      // Restoring is the appliance's own interface's job; the page then shows the result.
      const restored = await box.appliance.dispatch({
        method: 'POST',
        path: '/api/system/restore_backup/',
        query: new URLSearchParams(),
        headers: { 'content-type': 'application/json' },
        body: Buffer.from(JSON.stringify({ file: file.toString('base64'), password: 'harbour-7' })),
        road: 'cloud',
        origin: 'http://localhost',
      });
      assert.equal(restored.status, 200, restored.body.toString());
      await page.reload();
      await openScreen(page, '#/system', 'Timezone');
      await selectedTimezone(page, 'Europe/London');
    });

    test('the appliance update is followed to its end', async () => {
      const { page } = app;
      await openScreen(page, '#/system', 'Check for update');
      await press(page, 'Check for update');
      await waitText(page, 'Software update for the device is available.');
      await press(page, 'Update');
      await waitText(page, 'Updating…', 10000);
      await waitText(page, 'Update finished. The appliance may restart.', 60000);
      await waitText(page, '4.3.0');
    });

    test('a disk is formatted with progress and joins the archive volume', async () => {
      const { page } = app;
      await openScreen(page, '#/archive/actions', 'Enclosure disks (2)');
      await press(page, 'Format');
      await waitText(page, 'Format disk /dev/sdb? All data on it will be permanently erased.');
      await page.click('.confirm-ok');
      await waitText(page, 'The disk is being formatted. Do not disconnect');
      await waitText(page, 'Disk /dev/sdb has been formatted and added to the archive volume');
      const disk = box.appliance.context.maintenance.disks.find((d) => d.name === '/dev/sdb');
      assert.equal(disk?.status, 'volume_member');
    });

    test('a user created and given a role is refused what the role does not grant', async () => {
      const { page } = app;
      await openScreen(page, '#/users', 'Add user');
      await press(page, 'Add role');
      await fillDialog(page, 'Role name', 'Night shift');
      await clickButton(page, 'Save');
      await waitText(page, 'Night shift');
      await page.locator('button[aria-label="Actions for Night shift"]').click();
      await menuItem(page, 'Edit permissions');
      await waitText(page, 'View cameras');
      await page.locator('xpath///label[normalize-space(.)="View cameras"]/input').click();
      await clickButton(page, 'Save');
      await waitText(page, 'Permissions saved');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.querySelector('div[role="dialog"]'));

      await press(page, 'Add user');
      await fillDialog(page, 'Username*', 'dora');
      await fillDialog(page, 'Password*', 'dora-pass-1');
      await chooseRole(page, 'Night shift');
      await clickButton(page, 'Save');
      await page.waitForFunction(
        () =>
          [...document.querySelectorAll('.users-row')].some(
            (r) => r.textContent?.includes('dora') && r.textContent.includes('Night shift'),
          ),
        { timeout: 30000 },
      );

      // The cloud now vouches for dora: the appliance holds her role against her.
      box.appliance.cloudAccount = 'dora';
      try {
        await page.reload();
        await openScreen(
          page,
          '#/network',
          "You don't have permission to view the network settings",
        );
        await page.evaluate(() => {
          location.hash = '#/users';
        });
        await waitText(page, "You don't have permission to view users and roles");
        const codenames = await page.evaluate(() => [
          ...(window as unknown as HooksWindow).__lumenoTest.root.permissionsStore.codenames,
        ]);
        assert.deepEqual(codenames, ['view_camera']);
      } finally {
        box.appliance.cloudAccount = null;
      }
    });
  },
);
