import assert from 'node:assert/strict';
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { startAppliance, type RunningAppliance } from '../../testbed/src/appliance/index.ts';
import { ALL_PERMISSIONS } from '../../testbed/src/appliance/state.ts';
import { startStandIns, type StandIns, type User } from '../../testbed/src/index.ts';
import { startApp, stopDisplay, type RunningApp } from '../lib/app.ts';
import { bodyText, clickButton, screenshotSet, signIn } from '../lib/session.ts';

// The appliance list, the LAN search and pairing in the real window. Discovery multicasts and
// the scan probes addresses, so the whole test runs in a private network namespace joined by
// one cable to a second namespace, where an appliance announces itself; nothing leaves them.
// The outer run only builds the namespaces and runs this file again inside the first one.
const INSIDE = process.env.LUMENO_E2E_LAN_NS;
const tag = `${process.pid % 100000}`;
const NS_APP = `lumeno-list-${tag}`;
const NS_LAN = `lumeno-lan-${tag}`;
const APP_ADDR = '10.79.0.1';
const LAN_ADDR = '10.79.0.2';
const DEPOT_HOST = '127.0.0.3';
const here = fileURLToPath(import.meta.url);
const testbedDir = fileURLToPath(new URL('../../testbed/', import.meta.url));

const canMakeNamespaces =
  process.getuid?.() === 0 &&
  (() => {
    try {
      execFileSync('ip', ['-V'], { stdio: 'ignore' });
      return true;
    } catch {
      return false;
    }
  })();

const ip = (...args: string[]) => execFileSync('ip', args, { stdio: 'pipe' });

if (!INSIDE) {
  describe('appliance list, search and pairing (in a private network namespace)', () => {
    before(() => {
      if (!canMakeNamespaces) return;
      ip('netns', 'add', NS_APP);
      ip('netns', 'add', NS_LAN);
      ip('link', 'add', `lla${tag}`, 'type', 'veth', 'peer', 'name', `lll${tag}`);
      ip('link', 'set', `lla${tag}`, 'netns', NS_APP);
      ip('link', 'set', `lll${tag}`, 'netns', NS_LAN);
      for (const [ns, dev, addr] of [
        [NS_APP, `lla${tag}`, APP_ADDR],
        [NS_LAN, `lll${tag}`, LAN_ADDR],
      ] as const) {
        ip('-n', ns, 'addr', 'add', `${addr}/24`, 'dev', dev);
        ip('-n', ns, 'link', 'set', 'lo', 'up');
        ip('-n', ns, 'link', 'set', dev, 'up');
        // Multicast needs a route; the only one leads into the other namespace.
        ip('-n', ns, 'route', 'add', 'default', 'dev', dev);
      }
    });
    after(() => {
      if (!canMakeNamespaces) return;
      for (const ns of [NS_APP, NS_LAN]) {
        try {
          ip('netns', 'del', ns);
        } catch {
          // Already gone.
        }
      }
    });

    test(
      'runs inside the namespace',
      {
        skip: !canMakeNamespaces && 'needs root and iproute2 to make network namespaces',
        timeout: 600_000,
      },
      async () => {
        const env: Record<string, string> = {
          ...(process.env as Record<string, string>),
          LUMENO_E2E_LAN_NS: NS_LAN,
        };
        // The display is started inside: an outer X server's abstract socket is not visible there.
        delete env.DISPLAY;
        // A test run inside a test run would otherwise report in the outer runner's private format.
        delete env.NODE_TEST_CONTEXT;
        const child = spawn(
          'ip',
          ['netns', 'exec', NS_APP, process.execPath, '--import', 'tsx', '--test', here],
          { env, stdio: ['ignore', 'pipe', 'pipe'] },
        );
        let output = '';
        child.stdout.on('data', (d: Buffer) => (output += d.toString()));
        child.stderr.on('data', (d: Buffer) => (output += d.toString()));
        const code = await new Promise<number | null>((r) => child.once('exit', r));
        console.log(output);
        assert.equal(code, 0, 'the run inside the namespace failed (its output is above)');
      },
    );
  });
} else {
  after(() => stopDisplay());

  // The appliance on the other side of the cable: announced by mDNS, not in any account.
  function startLanAppliance(): { child: ChildProcess; ready: Promise<{ serial: string }> } {
    const options = {
      host: LAN_ADDR,
      port: 80,
      name: 'Lobby',
      serial: 'SV30003',
      cloud: null,
      mdns: { address: LAN_ADDR },
      users: [{ username: 'admin', password: 'lobby-admin-1', permissions: ALL_PERMISSIONS }],
    };
    const child = spawn(
      'ip',
      [
        'netns',
        'exec',
        INSIDE!,
        process.execPath,
        '--import',
        'tsx',
        'src/appliance/tools/serve.ts',
        JSON.stringify(options),
      ],
      { cwd: testbedDir, stdio: ['pipe', 'pipe', 'inherit'] },
    );
    const ready = new Promise<{ serial: string }>((resolve, reject) => {
      createInterface({ input: child.stdout! }).once('line', (l) => resolve(JSON.parse(l)));
      child.once('exit', (c) => reject(new Error(`LAN appliance exited (${c})`)));
    });
    return { child, ready };
  }

  const cardSelector = (name: string) => `article.appliance-card[aria-label="${name}"]`;
  const cardNames = (page: Page) =>
    page.$$eval('article.appliance-card', (cards) =>
      cards.map((c) => c.getAttribute('aria-label')),
    );
  const waitText = (page: Page, text: string, timeout = 20000) =>
    page.waitForFunction((t) => document.body.innerText.includes(t), { timeout }, text);
  const toastText = (page: Page, text: string) =>
    page.waitForFunction(
      (t) => [...document.querySelectorAll('.toast')].some((n) => n.textContent?.includes(t)),
      { timeout: 20000 },
      text,
    );

  async function openSearch(page: Page) {
    await page.evaluate(() => (location.hash = '#/devices/search'));
    await page.waitForSelector('.search-screen', { timeout: 20000 });
  }

  async function scan(page: Page, target: string) {
    const field = await page.waitForSelector('.search-scan input');
    await field!.evaluate((el) => (el as HTMLInputElement).select());
    await field!.type(target);
    await clickButton(page, 'Scan');
  }

  describe('appliance list, search and pairing', () => {
    let standIns: StandIns;
    let user: User;
    let office: RunningAppliance;
    let warehouse: RunningAppliance;
    let depot: RunningAppliance;
    let lan: ChildProcess;
    let depotUuid: string;
    let app: RunningApp;
    const password = 'list-e2e-pw 7';

    before(async () => {
      standIns = await startStandIns({ turn: false, control: false });
      user = standIns.createUser({ email: 'lea@example.com', password, givenName: 'Lea' });
      const a = standIns.createAppliance(user.id, {
        name: 'Front office',
        serialNumber: 'SV10001',
        mode: 2,
      });
      const b = standIns.createAppliance(user.id, {
        name: 'Warehouse',
        serialNumber: 'SV10002',
        mode: 1,
      });
      const users = [
        { username: 'admin', password: 'office-admin-1', permissions: [...ALL_PERMISSIONS] },
      ];
      office = await startAppliance({
        uuid: a.uuid,
        serial: 'SV10001',
        name: 'Front office',
        host: '127.0.0.2',
        port: 80,
        cloud: { socketBase: standIns.cloud.socketUrl, secret: a.secret },
        users,
        detectionIntervalMs: 0,
      });
      warehouse = await startAppliance({
        uuid: b.uuid,
        serial: 'SV10002',
        name: 'Warehouse',
        host: null,
        cloud: { socketBase: standIns.cloud.socketUrl, secret: b.secret },
        users,
        detectionIntervalMs: 0,
      });
      // Known to the cloud but in no account yet, still on its factory password.
      const fresh = standIns.cloud.registry.create({ name: 'SV40004', serialNumber: 'SV40004' });
      depotUuid = fresh.record.uuid;
      depot = await startAppliance({
        uuid: depotUuid,
        serial: 'SV40004',
        name: 'Depot',
        host: DEPOT_HOST,
        port: 80,
        cloud: { socketBase: standIns.cloud.socketUrl, secret: fresh.secret },
        pairing: standIns.cloud.deviceAuth,
        users: [
          {
            username: 'admin',
            password: 'factory',
            needToChangePassword: true,
            permissions: [...ALL_PERMISSIONS],
          },
        ],
        detectionIntervalMs: 0,
      });
      const started = startLanAppliance();
      lan = started.child;
      await started.ready;
      app = await startApp({ env: standIns.env, timeoutMs: 60000 });
    });

    after(async () => {
      await app?.close();
      lan?.stdin?.end();
      if (lan && lan.exitCode === null) await new Promise((r) => lan.once('exit', r));
      for (const a of [office, warehouse, depot]) await a?.stop();
      await standIns?.stop();
    });

    test('the list shows both appliances online; rename, favourite and mute work', async () => {
      const { page } = app;
      await signIn(page, user.email, password);
      await page.waitForSelector(cardSelector('Front office'), { timeout: 20000 });
      await page.waitForSelector(cardSelector('Warehouse'));
      await page.waitForFunction(
        () =>
          [...document.querySelectorAll('article.appliance-card')].every((c) =>
            c.textContent?.includes('Online'),
          ),
        { timeout: 20000 },
      );
      const text = await bodyText(page);
      assert.match(text, /2 appliances · 2 online/);
      assert.match(text, /Disarmed/, 'Front office reports mode 2');
      assert.match(text, /Armed/, 'Warehouse reports mode 1');
      await page.waitForFunction(() => document.querySelector('.ws-ok')?.textContent === 'live', {
        timeout: 20000,
      });
      // A reload on the list opens the likeliest appliance first; the list is one step back
      // and stays open.
      await screenshotSet(app, 'appliance-list', async (p) => {
        await p.waitForFunction(() => location.hash.startsWith('#/device/'), { timeout: 20000 });
        await p.evaluate(() => (location.hash = '#/devices'));
        await p.waitForSelector(cardSelector('Warehouse'), { timeout: 20000 });
        await p.waitForFunction(() => document.querySelector('.ws-ok')?.textContent === 'live', {
          timeout: 20000,
        });
        assert.equal(await p.evaluate(() => location.hash), '#/devices');
      });

      // Rename in place: Enter saves through the account API.
      await page.click(`${cardSelector('Warehouse')} button[aria-haspopup="menu"]`);
      await clickButton(page, 'Rename');
      const field = await page.waitForSelector(`${cardSelector('Warehouse')} .appliance-rename`);
      await field!.evaluate((el) => (el as HTMLInputElement).select());
      await field!.type('Warehouse North');
      await page.keyboard.press('Enter');
      await toastText(page, 'Name updated');
      await page.waitForSelector(cardSelector('Warehouse North'));
      assert.equal(standIns.cloud.registry.get(warehouse.uuid)?.name, 'Warehouse North');

      // The favourite goes to the top (the list had Front office first by creation order).
      assert.deepEqual(await cardNames(page), ['Front office', 'Warehouse North']);
      await page.click(`${cardSelector('Warehouse North')} button.star`);
      await toastText(page, 'Warehouse North opens first from now on');
      await page.waitForFunction(
        () =>
          document.querySelector('article.appliance-card')?.getAttribute('aria-label') ===
          'Warehouse North',
      );

      // Muting is kept on this computer and shown on the card.
      await page.click(`${cardSelector('Front office')} button.bell`);
      await toastText(page, 'Alerts of Front office muted on this computer');
      await page.waitForSelector(`${cardSelector('Front office')} .pill-muted`);
      const muted = await page.evaluate(() => localStorage.getItem('mutedDeviceUuids'));
      assert.deepEqual(JSON.parse(muted ?? '[]'), [office.uuid]);

      // Removal asks first and names what is lost; cancelling keeps the appliance.
      await page.click(`${cardSelector('Front office')} button[aria-haspopup="menu"]`);
      await clickButton(page, 'Remove');
      const question = await page.$eval(
        `${cardSelector('Front office')} .appliance-confirm`,
        (n) => n.textContent ?? '',
      );
      assert.match(question, /Remove Front office from your account\? You lose remote access/);
      await app.screenshot('appliance-list-remove-question');
      await clickButton(page, 'Cancel');
      assert.ok(standIns.cloud.registry.ownedBy(office.uuid, user.id));
    });

    test('the search finds the LAN appliance by a typed range and by mDNS, and refuses a /21', async () => {
      const { page } = app;
      await openSearch(page);
      await scan(page, '10.79.0.1-5');
      await toastText(page, '1 appliance found');
      await waitText(page, `Appliance at ${LAN_ADDR}`);

      await scan(page, '10.0.0.0/21');
      await toastText(page, 'subnet too large — /22 (1024 addresses) is the maximum');
      assert.equal(await page.$$eval('.search-result', (r) => r.length), 1, 'nothing was added');

      await clickButton(page, 'Search this network');
      await page.waitForSelector('[role="progressbar"]', { timeout: 5000 });
      await page.waitForFunction(
        () =>
          [...document.querySelectorAll('.search-result')].some((r) =>
            r.textContent?.includes('Lobby'),
          ),
        { timeout: 20000 },
      );
      const row = await page.$eval('.search-result', (r) => r.textContent ?? '');
      assert.match(row, new RegExp(`Lobby${LAN_ADDR.replace(/\./g, '\\.')}:1883 · fw 4\\.2\\.0`));
      await screenshotSet(app, 'appliance-search', async (p) => {
        await p.waitForSelector('nav[aria-label="Main"]', { timeout: 20000 });
        await openSearch(p);
        await scan(p, '10.79.0.1-5');
        await p.waitForSelector('.search-result', { timeout: 20000 });
      });
    });

    test('a new appliance is paired through its password change and the browser step', async () => {
      const { page } = app;
      const openDialog = async (p: Page) => {
        await p.waitForSelector('nav[aria-label="Main"]', { timeout: 20000 });
        await openSearch(p);
        await scan(p, DEPOT_HOST);
        const hit = await p.waitForSelector('.search-result', { timeout: 20000 });
        await hit!.click();
        await p.waitForSelector('.pair-body[data-step="login"]', { timeout: 5000 });
      };
      await screenshotSet(app, 'appliance-pairing', openDialog);
      await openDialog(page);
      const inputs = await page.$$('.pair-body input');
      await inputs[0]!.type('admin');
      await inputs[1]!.type('factory');
      await clickButton(page, 'Continue');
      await page.waitForSelector('.pair-body[data-step="password"]', { timeout: 20000 });
      const pw = await page.$$('.pair-body input');
      await pw[0]!.type('depot-secret-9');
      await pw[1]!.type('depot-secret-9');
      await clickButton(page, 'Save and continue');
      await toastText(page, 'Appliance password changed');
      await page.waitForSelector('.pair-body[data-step="authorize"]', { timeout: 20000 });
      await app.screenshot('appliance-pairing-authorize');
      const code = await page.$eval('.pair-code', (n) => n.textContent ?? '');
      assert.match(code, /^Code: [A-Z]{4}-[A-Z]{4}$/);

      // The user's browser: the recorded address shows the code; the account confirms it.
      const url = app.openedUrls().find((u) => u.includes('/pair/?code='));
      assert.ok(url, `the confirmation page was opened: ${app.openedUrls().join(', ')}`);
      const form = await (await fetch(url)).text();
      assert.ok(form.includes(code.replace('Code: ', '')), 'the page shows the same code');
      const confirmed = await fetch(url.split('?')[0]!, {
        method: 'POST',
        body: new URLSearchParams({
          code: code.replace('Code: ', ''),
          username: user.email,
          password,
          decision: 'accept',
        }),
      });
      assert.equal(confirmed.status, 200);

      await page.waitForSelector('.pair-body[data-step="done"]', { timeout: 20000 });
      await toastText(page, 'Appliance at 127.0.0.3 is now linked to your account');
      await clickButton(page, 'OK');
      await page.waitForFunction(() => location.hash === '#/devices', { timeout: 5000 });
      await page.waitForSelector(`article.appliance-card[data-uuid="${depotUuid}"]`, {
        timeout: 40000,
      });
      assert.equal(standIns.cloud.registry.ownerOf(depotUuid), user.id);
      await assert.doesNotReject(
        fetch(`http://${DEPOT_HOST}/api/token/`, {
          method: 'POST',
          headers: { 'content-type': 'application/json' },
          body: JSON.stringify({ username: 'admin', password: 'depot-secret-9' }),
        }).then((r) => assert.equal(r.status, 200)),
        'the appliance took the new password',
      );
    });
  });
}
