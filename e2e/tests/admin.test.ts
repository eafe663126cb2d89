/**
 * Appliance administration on the LAN road: users and roles, the network screens through the
 * short drop a network change causes, and the advanced screen's server override across a
 * restart. The appliance's REST listener is on loopback; the cloud only lists the appliance.
 */
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { startAppliance, type RunningAppliance } from '../../testbed/src/appliance/index.ts';
import { startStandIns, type StandIns, type User } from '../../testbed/src/index.ts';
import { startKeyring, type Keyring } from '../../testbed/src/keyring.ts';
import { startApp, stopDisplay, type RunningApp } from '../lib/app.ts';
import { bodyText, clickButton, screenshotSet, settled, signIn } from '../lib/session.ts';

interface Hooks {
  link: {
    localConnection: {
      login(ip: string, user: string, password: string, uuid: string): Promise<boolean>;
    };
    envStore: { config: Record<string, unknown> };
  };
  root: { permissionsStore: { codenames: Set<string>; loaded: boolean } };
}
type HooksWindow = { __lumenoTest: Hooks };

const password = 'admin-e2e-Pass1';
const servicePassword = 'lumeno-service';

const go = (page: Page, path: string) =>
  page.evaluate((p) => {
    location.hash = p;
  }, path);

// A wait that fails says what the screen showed instead.
const waitText = async (page: Page, text: string, timeout = 30000) => {
  try {
    await page.waitForFunction((s) => document.body.innerText.includes(s), { timeout }, text);
  } catch (err) {
    const shown = (await bodyText(page).catch(() => '')).replace(/\s+/g, ' ').slice(0, 600);
    throw new Error(`"${text}" did not appear; the screen showed: ${shown}`, { cause: err });
  }
};

const waitGone = (page: Page, text: string, timeout = 30000) =>
  page.waitForFunction((s) => !document.body.innerText.includes(s), { timeout }, text);

// The account's tokens outlive a window in the credential store, so a new window may start
// signed in already.
async function ensureSignedIn(page: Page) {
  const first = await page.waitForSelector(
    'nav[aria-label="Main"], input[placeholder="Enter Email"]',
    { timeout: 30000 },
  );
  const signedIn = await first!.evaluate((el) => el.tagName === 'NAV');
  if (!signedIn) await signIn(page, standInUser.email, password);
}
let standInUser: User;

async function lanLogin(page: Page, address: string, user: string, pass: string, uuid: string) {
  const ok = await page.evaluate(
    (a, u, p, id) =>
      (window as unknown as HooksWindow).__lumenoTest.link.localConnection.login(a, u, p, id),
    address,
    user,
    pass,
    uuid,
  );
  assert.equal(ok, true, `LAN sign-in as ${user} failed`);
}

// Fills the labelled field of the open dialog.
async function fill(page: Page, label: string, value: string) {
  const input = await page.waitForSelector(
    `xpath///div[@role="dialog"]//label[.//span[normalize-space(.)="${label}"]]//input`,
  );
  await input!.click({ count: 3 });
  await input!.type(value);
}

async function chooseRole(page: Page, shown: string) {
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

async function openRowMenu(page: Page, name: string) {
  await page.locator(`button[aria-label="Actions for ${name}"]`).click();
}

async function closeDialog(page: Page) {
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.querySelector('div[role="dialog"]'));
}

const menuItem = (page: Page, label: string) =>
  page.locator(`xpath///button[@role="menuitem"][normalize-space(.)="${label}"]`).click();

describe('appliance administration on the LAN road', () => {
  let standIns: StandIns;
  let keyring: Keyring;
  let user: User;
  let appliance: RunningAppliance;
  let lan: string;
  let home = '';

  before(async () => {
    standIns = await startStandIns({ turn: false, control: false });
    keyring = await startKeyring();
    user = standIns.createUser({ email: 'rosa@example.com', password, givenName: 'Rosa' });
    standInUser = user;
    const { uuid } = standIns.createAppliance(user.id, { name: 'Depot' });
    appliance = await startAppliance({
      uuid,
      host: '127.0.0.2',
      port: 0,
      cameraNames: ['Gate'],
      detectionIntervalMs: 0,
      networkChangeDropMs: 3000,
    });
    lan = `${appliance.host}:${appliance.port}`;
  });
  after(async () => {
    await appliance?.stop();
    await standIns?.stop();
    await keyring?.stop();
    if (home) rmSync(home, { recursive: true, force: true });
    await stopDisplay();
  });

  const env = () => ({ ...standIns.env, DBUS_SESSION_BUS_ADDRESS: keyring.address });

  test('a user created, given a role, and refused a page for lack of a right', async () => {
    const app: RunningApp = await startApp({ env: env(), timeoutMs: 60000 });
    const { page } = app;
    try {
      await signIn(page, user.email, password);
      await lanLogin(page, lan, 'admin', 'admin-demo', appliance.uuid);
      await go(page, '/users');
      await waitText(page, 'Add user');
      await waitText(page, 'Appliance account');
      const usersReady = (p: Page) => waitText(p, 'Add user');
      await screenshotSet(app, 'users', usersReady);
      await screenshotSet(app, 'users-add-dialog', async (p) => {
        await usersReady(p);
        await clickButton(p, 'Add user');
        await p.waitForSelector('div[role="dialog"] input');
      });
      await closeDialog(page);

      // A name the appliance refuses never leaves the dialog.
      await clickButton(page, 'Add user');
      await fill(page, 'Username*', 'carol smith');
      await clickButton(page, 'Save');
      await waitText(page, 'Invalid username.');
      await fill(page, 'Username*', 'carol');
      await fill(page, 'Password*', 'carol-pass-1');
      await chooseRole(page, 'Editor');
      await fill(page, 'Email — needed for the mobile-app invitation', 'carol@example.com');
      await clickButton(page, 'Save');
      await waitGone(page, 'Add user\nUsername*');
      await waitText(page, 'carol@example.com');

      // A custom role without the network right, given to the new user.
      await clickButton(page, 'Add role');
      await fill(page, 'Role name', 'viewer');
      await clickButton(page, 'Save');
      await waitText(page, 'A role named “viewer” already exists.');
      await fill(page, 'Role name', 'Night shift');
      await clickButton(page, 'Save');
      await waitText(page, 'Night shift');
      const openPermissions = async (p: Page) => {
        await waitText(p, 'Night shift');
        await openRowMenu(p, 'Night shift');
        await menuItem(p, 'Edit permissions');
        await waitText(p, 'View cameras');
      };
      await openPermissions(page);
      for (const label of ['View cameras', 'Access feed'])
        await page.locator(`xpath///label[normalize-space(.)="${label}"]/input`).click();
      await clickButton(page, 'Save');
      await waitText(page, 'Permissions saved');

      await screenshotSet(app, 'users-permissions-dialog', openPermissions);
      await closeDialog(page);
      await openRowMenu(page, 'carol');
      await menuItem(page, 'Edit');
      await chooseRole(page, 'Night shift');
      await clickButton(page, 'Save');
      await page.waitForFunction(
        () =>
          [...document.querySelectorAll('.users-row')].some(
            (r) => r.textContent?.includes('carol') && r.textContent.includes('Night shift'),
          ),
        { timeout: 20000 },
      );

      // Signed in as carol, the appliance itself refuses what the role does not grant.
      await lanLogin(page, lan, 'carol', 'carol-pass-1', appliance.uuid);
      await page.reload();
      await go(page, '/network');
      await waitText(page, "You don't have permission to view the network settings");
      await go(page, '/users');
      await waitText(page, "You don't have permission to view users and roles");
      const codenames = await page.evaluate(() => [
        ...(window as unknown as HooksWindow).__lumenoTest.root.permissionsStore.codenames,
      ]);
      assert.deepEqual(codenames.sort(), ['view_camera', 'view_feed']);
      await screenshotSet(app, 'users-denied', (p) => waitText(p, "You don't have permission"));

      // Back as the owner: deleting names what is lost and asks first.
      await lanLogin(page, lan, 'admin', 'admin-demo', appliance.uuid);
      await page.reload();
      await go(page, '/users');
      await waitText(page, 'carol@example.com');
      await openRowMenu(page, 'carol');
      await menuItem(page, 'Delete');
      await waitText(page, 'Delete carol?');
      await settled(page);
      await app.screenshot('users-delete-question');
      assert.match(await bodyText(page), /it can no longer sign in/);
      await clickButton(page, 'Cancel');
      assert.match(await bodyText(page), /carol@example\.com/);
      await openRowMenu(page, 'carol');
      await menuItem(page, 'Delete');
      await page
        .locator('xpath///div[@role="alertdialog"]//button[normalize-space(.)="Delete"]')
        .click();
      await waitGone(page, 'carol@example.com');
    } finally {
      await app.close();
    }
  });

  // Run after the users test, the window starts signed in and the dashboard opens the
  // appliance over the cloud, which never answers here: the LAN session must carry the screens
  // while that attempt is still under way.
  test('a network change drops the appliance for a moment and the screen recovers', async () => {
    const app = await startApp({ env: env(), timeoutMs: 60000 });
    const { page } = app;
    try {
      await ensureSignedIn(page);
      await lanLogin(page, lan, 'admin', 'admin-demo', appliance.uuid);
      // The app sessions linked through the appliance's cloud account.
      await go(page, '/mobile-apps');
      await waitText(page, 'Connected apps: 2');
      const apps = await bodyText(page);
      assert.ok(
        apps.indexOf('Pixel 8') < apps.indexOf('Desktop app'),
        'a phone is a mobile session',
      );
      assert.ok(
        apps.indexOf('Office PC') > apps.indexOf('This computer'),
        'a Linux app is a desktop one',
      );
      await screenshotSet(app, 'mobile-apps', (p) => waitText(p, 'Connected apps: 2'));

      // The partner-access pane on its host page: found, asked about, granted.
      await go(page, '/alerts');
      await waitText(page, 'Grant or revoke access to your appliance for a Quorix organization.');
      await clickButton(page, 'Provide access to my appliance');
      await screenshotSet(app, 'alerts-partner-access', (p) =>
        waitText(p, 'Provide access to my appliance'),
      );
      await clickButton(page, 'Provide access to my appliance');
      await fill2(page, 'Your organization ID', 'ACME-1');
      await clickButton(page, 'Search');
      await waitText(page, 'Alarm receiving center');
      await clickButton(page, 'Confirm');
      await waitText(page, 'Are you sure you want to provide "Acme Security" with full access');
      await page.click('.confirm-ok');
      await waitText(page, 'This appliance appears under Pending Devices');

      await go(page, '/profile');
      await waitText(page, 'Use TURN relay servers');
      await screenshotSet(app, 'profile', (p) => waitText(p, 'Ring for my own conferences'));

      await go(page, '/network');
      await waitText(page, 'External IP');
      await waitText(page, 'eth0');
      await screenshotSet(app, 'network', (p) => waitText(p, 'External IP'));

      await go(page, '/network/wifi/wlan0');
      await waitText(page, 'Warehouse');
      await screenshotSet(app, 'network-wifi', (p) => waitText(p, 'Warehouse'));

      await go(page, '/network/ethernet/eth0');
      await waitText(page, 'Primary gateway');
      await screenshotSet(app, 'network-ethernet', (p) => waitText(p, 'Primary gateway'));
      await page.locator('xpath///label[normalize-space(.)="Static"]/input').click();
      await fill2(page, 'IP address', '192.168.1.300.1');
      await clickButton(page, 'Apply');
      await waitText(page, 'IP must look like 192.168.1.10');
      await fill2(page, 'IP address', '192.168.7.20');
      await fill2(page, 'Mask', '255.255.255.0');
      await fill2(page, 'Gateway', '192.168.7.1');
      await fill2(page, 'DNS', '1.1.1.1, 9.9.9.9');

      let dropped = false;
      const watch = setInterval(() => {
        void fetch(`http://${lan}/api/verify/`).catch(() => {
          dropped = true;
        });
      }, 200);
      try {
        await clickButton(page, 'Apply');
        await waitText(page, 'waiting for it to answer again');
        await app.screenshot('network-ethernet-recovering-light-1440x860');
        await waitText(page, 'The appliance answers again with the new settings.', 45000);
      } finally {
        clearInterval(watch);
      }
      assert.ok(dropped, 'the LAN address went away during the change');
      // What was typed stays, and the appliance reports it.
      assert.equal(
        await page.$eval(
          'xpath///label[.//span[normalize-space(.)="IP address"]]//input',
          (el) => (el as HTMLInputElement).value,
        ),
        '192.168.7.20',
      );
      await go(page, '/network');
      await waitText(page, '192.168.7.20');
      assert.match(await bodyText(page), /1\.1\.1\.1, 9\.9\.9\.9/);
    } finally {
      await app.close();
    }
  });

  test("the advanced screen's server override takes effect after a restart", async () => {
    const realm = standIns.env.LUMENO_KEYCLOAK_REALM!;
    let app = await startApp({ env: env(), keepHome: true, timeoutMs: 60000 });
    home = app.home;
    try {
      const { page } = app;
      await page.waitForFunction(() => !document.querySelector('.start-screen'), {
        timeout: 30000,
      });
      await go(page, '/connections');
      await page.waitForSelector('input[placeholder="Service password"]');
      await page.type('input[placeholder="Service password"]', servicePassword);
      await clickButton(page, 'OK');
      await waitText(page, 'Server settings');
      await screenshotSet(app, 'advanced', async (p) => {
        await p.waitForSelector('input[placeholder="Service password"]');
        await p.type('input[placeholder="Service password"]', servicePassword);
        await clickButton(p, 'OK');
        await waitText(p, 'Server settings');
      });
      assert.equal(
        await page.$eval(
          'xpath///label[.//span[normalize-space(.)="Realm"]]//input',
          (el) => (el as HTMLInputElement).value,
        ),
        realm,
      );
      await fill2(page, 'WebRTC source_type', '-1');
      await fill2(page, 'Client ID', 'partner-desktop');
      await clickButton(page, 'Save & reload');
      await waitText(page, 'Saved. Reloading…');
      // The reload asks for the service password again: the overrides were stored by then.
      await page.waitForSelector('input[placeholder="Service password"]', { timeout: 20000 });
      assert.equal(
        await page.evaluate(() => localStorage.getItem('envOverride:KEYCLOAK_CLIENT_ID')),
        'partner-desktop',
      );
    } finally {
      await app.close();
    }
    app = await startApp({ env: env(), home, keepHome: true, timeoutMs: 60000 });
    try {
      await app.page.waitForFunction(() => !document.querySelector('.start-screen'), {
        timeout: 30000,
      });
      const config = JSON.parse(
        await app.page.evaluate(() =>
          JSON.stringify((window as unknown as HooksWindow).__lumenoTest.link.envStore.config),
        ),
      ) as Record<string, unknown>;
      assert.equal(config['KEYCLOAK_CLIENT_ID'], 'partner-desktop');
      assert.equal(config['WEBRTC_SOURCE_TYPE'], -1);
      assert.equal(config['KEYCLOAK_REALM'], realm, 'an untouched field stores no override');
    } finally {
      await app.close();
    }
  });
});

// Fills a labelled field on the screen (outside dialogs).
async function fill2(page: Page, label: string, value: string) {
  const input = await page.waitForSelector(
    `xpath///label[.//span[normalize-space(.)="${label}"]]//input`,
  );
  await input!.click({ count: 3 });
  await input!.press('Backspace');
  await input!.type(value);
}
