import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { startAppliance, type RunningAppliance } from '../../testbed/src/appliance/index.ts';
import { frontEndMqttAccount } from '../../testbed/src/appliance/mqtt/front-end-account.ts';
import { ALL_PERMISSIONS } from '../../testbed/src/appliance/state.ts';
import { startStandIns, type StandIns, type User } from '../../testbed/src/index.ts';
import { startKeyring, type Keyring } from '../../testbed/src/keyring.ts';
import { startApp, stopDisplay, type RunningApp } from '../lib/app.ts';
import { bodyText, clickButton, screenshotSet, signIn } from '../lib/session.ts';

interface Hooks {
  __lumenoTest: {
    root: { currentDeviceStore: { setCurrentDevice(uuid: string): void } };
    link: {
      localConnection: {
        login(ip: string, user: string, password: string, uuid: string): Promise<boolean>;
      };
    };
  };
}

const applianceUser = { username: 'admin', password: 'lan-admin-7' };

// Text the page shows, or what it showed instead when the wait ran out.
async function waitForText(page: Page, text: string, timeout = 30000): Promise<void> {
  try {
    await page.waitForFunction((s) => document.body.innerText.includes(s), { timeout }, text);
  } catch (err) {
    const shown = await bodyText(page).catch(() => '');
    throw new Error(`"${text}" did not appear: ${(err as Error).message}\n${shown.slice(-1500)}`);
  }
}

// The page enables appliance actions once the link is up; a click before that does nothing.
async function press(page: Page, label: string): Promise<void> {
  await page.waitForFunction(
    (l) =>
      [...document.querySelectorAll('button')].some(
        (b) => b.textContent?.trim() === l && !b.disabled,
      ),
    { timeout: 20000 },
    label,
  );
  // Toasts sit at the bottom of the window; a user would not click through one either.
  await page.evaluate((l) => {
    [...document.querySelectorAll('button')]
      .find((b) => b.textContent?.trim() === l && !b.disabled)
      ?.scrollIntoView({ block: 'center' });
  }, label);
  await clickButton(page, label);
}

after(() => stopDisplay());

describe('system page and archive actions on the LAN road', () => {
  let standIns: StandIns;
  let keyring: Keyring;
  let user: User;
  let box: RunningAppliance;
  let app: RunningApp;
  const password = 'system e2e 4';

  // The appliance chosen and reached over the LAN, then the screen at `hash`.
  async function openScreen(page: Page, hash: string, ready: string): Promise<void> {
    await page.waitForFunction(() => !document.querySelector('.start-screen'), { timeout: 20000 });
    await page.waitForFunction(() => (globalThis as unknown as Partial<Hooks>).__lumenoTest, {
      timeout: 20000,
    });
    const ok = await page.evaluate(
      async (ip, user, pass, uuid) => {
        const hooks = (globalThis as unknown as Hooks).__lumenoTest;
        const done = await hooks.link.localConnection.login(ip, user, pass, uuid);
        hooks.root.currentDeviceStore.setCurrentDevice(uuid);
        return done;
      },
      `${box.host}:${box.port}`,
      applianceUser.username,
      applianceUser.password,
      box.uuid,
    );
    assert.ok(ok, 'the LAN login must succeed');
    await page.evaluate((h) => {
      location.hash = h;
    }, hash);
    await waitForText(page, ready);
  }

  before(async () => {
    standIns = await startStandIns({ turn: false, control: false });
    user = standIns.createUser({
      email: 'sam@example.com',
      password,
      givenName: 'Sam',
      familyName: 'Okafor',
    });
    const record = standIns.createAppliance(user.id, {
      name: 'Front office',
      serialNumber: 'SV20001',
    });
    box = await startAppliance({
      uuid: record.uuid,
      serial: 'SV20001',
      name: 'Front office',
      cloud: { socketBase: standIns.cloud.socketUrl, secret: record.secret },
      host: '127.0.0.2',
      port: 0,
      users: [{ ...applianceUser, permissions: [...ALL_PERMISSIONS] }],
      mqttAccount: frontEndMqttAccount(),
    });
    const m = box.appliance.context.maintenance;
    m.update.runMs = 3000;
    m.formatMs = 3000;
    keyring = await startKeyring();
    app = await startApp({ env: { ...standIns.env, DBUS_SESSION_BUS_ADDRESS: keyring.address } });
    await signIn(app.page, user.email, password);
  });

  after(async () => {
    await app?.close();
    await box?.stop();
    await standIns?.stop();
    await keyring?.stop();
  });

  test('the system page shows the appliance, in both themes and sizes', async () => {
    await openScreen(app.page, '#/system', 'SV20001');
    // Each card loads on its own; all of them arrive.
    for (const s of ['Appliance Settings', 'System info', '4.2.0', 'LED control', 'Sync Time'])
      await waitForText(app.page, s);
    assert.ok((await bodyText(app.page)).includes('NTP Time Synchronization'));
    await screenshotSet(app, 'system', (page) => openScreen(page, '#/system', 'SV20001'));
    await press(app.page, 'View system status');
    await waitForText(app.page, 'Pick a container (⌨) to tail its log live.');
    await app.page.click('button[aria-label="Tail this container\'s log: recorder"]');
    await waitForText(app.page, 'recorder: heartbeat');
    await app.screenshot('system-status-dialog');
    await app.page.keyboard.press('Escape');
    await app.page.waitForFunction(() => !document.body.innerText.includes('System Status'));
  });

  test('a settings change survives a reload', async () => {
    await openScreen(app.page, '#/system', 'Timezone');
    await app.page.waitForSelector('select');
    await app.page.evaluate(() => {
      const select = [...document.querySelectorAll('label')]
        .find((l) => l.textContent?.startsWith('Timezone'))
        ?.querySelector('select') as HTMLSelectElement;
      const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value')!.set!;
      set.call(select, 'Europe/Berlin');
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await press(app.page, 'Save');
    await waitForText(app.page, 'Settings saved');
    assert.equal(box.appliance.context.settings.config['timezone'], 'Europe/Berlin');
    await app.page.reload();
    await openScreen(app.page, '#/system', 'Timezone');
    await app.page.waitForFunction(
      () => [...document.querySelectorAll('select')].some((s) => s.value === 'Europe/Berlin'),
      { timeout: 20000 },
    );
  });

  test('a backup is refused with white space in its password, then downloaded and restored', async () => {
    await openScreen(app.page, '#/system', 'Download settings');
    await press(app.page, 'Download settings');
    await app.page.waitForSelector('input[type="password"]');
    const fields = await app.page.$$('input[type="password"]');
    await fields[0]!.type('two words');
    await fields[1]!.type('two words');
    await press(app.page, 'Download');
    await waitForText(app.page, 'The password cannot contain spaces');
    await app.screenshot('system-backup-refused');
    for (const f of fields) {
      await f.click({ clickCount: 3 });
      await f.press('Backspace');
      await f.type('s3cret');
    }
    await press(app.page, 'Download');
    await waitForText(app.page, 'Preparing…', 5000);
    await waitForText(app.page, 'Saved to ');
    const saved = (await bodyText(app.page)).match(/Saved to (\S+)/)?.[1];
    assert.ok(saved, 'the page names the saved file');
    const file = readFileSync(saved);
    // The settings move away from the backup, then the appliance's own interface restores it.
    box.appliance.context.settings.config['timezone'] = 'Asia/Tokyo';
    const restored = await box.appliance.dispatch({
      method: 'POST',
      path: '/api/system/restore_backup/',
      query: new URLSearchParams(),
      headers: { 'content-type': 'application/json' },
      body: Buffer.from(JSON.stringify({ file: file.toString('base64'), password: 's3cret' })),
      road: 'cloud',
      origin: 'http://127.0.0.2',
    });
    assert.equal(restored.status, 200, restored.body.toString());
    await app.page.reload();
    await openScreen(app.page, '#/system', 'Timezone');
    await app.page.waitForFunction(
      () => [...document.querySelectorAll('select')].some((s) => s.value === 'Europe/Berlin'),
      { timeout: 20000 },
    );
  });

  test('the appliance update is followed to its end', async () => {
    await openScreen(app.page, '#/system', 'Check for update');
    await press(app.page, 'Check for update');
    await waitForText(app.page, 'Software update for the device is available.');
    await press(app.page, 'Update');
    await waitForText(app.page, 'Updating…', 5000);
    await waitForText(app.page, 'Update finished. The appliance may restart.', 60000);
    await waitForText(app.page, '4.3.0');
    await app.screenshot('system-update-finished');
  });

  test('a task that fails says why', async () => {
    await openScreen(app.page, '#/system', 'Download logs');
    box.appliance.context.maintenance.tasks.faults.failNext = 'Not enough space for the archive';
    await press(app.page, 'Download logs');
    await waitForText(app.page, 'Error downloading logs: Not enough space for the archive');
  });

  test('a disk is formatted with progress and joins the archive volume', async () => {
    await openScreen(app.page, '#/archive/actions', 'Enclosure disks (2)');
    await screenshotSet(app, 'archive-actions', (page) =>
      openScreen(page, '#/archive/actions', 'Enclosure disks (2)'),
    );
    await press(app.page, 'Configure');
    await waitForText(app.page, 'When the cleaner removes old data');
    await app.screenshot('archive-split-dialog');
    await press(app.page, 'Cancel');
    await press(app.page, 'Format');
    await waitForText(app.page, 'Format disk /dev/sdb? All data on it will be permanently erased.');
    await app.page.click('.confirm-ok');
    await waitForText(app.page, 'Formatting of /dev/sdb started');
    await waitForText(app.page, 'The disk is being formatted. Do not disconnect');
    await app.screenshot('archive-actions-formatting');
    await waitForText(app.page, 'Disk /dev/sdb has been formatted and added to the archive volume');
    const disk = box.appliance.context.maintenance.disks.find((d) => d.name === '/dev/sdb');
    assert.equal(disk?.status, 'volume_member');
  });
});
