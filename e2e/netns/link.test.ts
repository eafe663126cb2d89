/*
 * The link to appliances in the real window: over the cloud (offer and answer through the
 * cloud socket, the data channel, REST answered in parts, MQTT over the channel), over the LAN
 * (tokens minted through the cloud, the LAN road, LAN MQTT), the fall-back to the cloud when
 * the LAN address disappears, a rebuild after a stalled channel, a second appliance's notices
 * through a feed connection, and a relay-only connection through TURN.
 *
 * Runs inside a private network namespace (scripts/test.d/52-e2e-netns.sh makes it): the
 * appliance's LAN address is on the namespace's own interface, so nothing leaves the machine.
 */
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { startAppliance, type RunningAppliance } from '../../testbed/src/appliance/index.ts';
import { ALL_PERMISSIONS } from '../../testbed/src/appliance/state.ts';
import { frontEndMqttAccount } from '../../testbed/src/appliance/mqtt/front-end-account.ts';
import { startStandIns, type StandIns } from '../../testbed/src/index.ts';
import { startKeyring, type Keyring } from '../../testbed/src/keyring.ts';
import { artifactsDir, startApp, stopDisplay, type RunningApp } from '../lib/app.ts';
import { settled, signIn } from '../lib/session.ts';

const lanPrefix = process.env.LUMENO_NETNS_LAN;
const officeIp = `${lanPrefix}.2`;
const email = 'link@example.test';
const password = 'link-e2e-pass';

// The page as the tests reach it (window.__lumenoTest); typed loosely on purpose: these are
// the page's own objects, driven the way its screens will drive them.
/* eslint-disable @typescript-eslint/no-explicit-any */
type TestWindow = { __lumenoTest: any };

const wait = (page: Page, fn: string, timeout = 30000) =>
  page.waitForFunction(fn, { timeout, polling: 100 });

const logHas = (text: string, since = 0) =>
  `window.__lumenoTest.logRing.all().slice(${since}).some((e) => e.message.includes(${JSON.stringify(text)}))`;

const logCount = (page: Page) =>
  page.evaluate(
    () => (window as unknown as TestWindow).__lumenoTest.logRing.all().length as number,
  );

const manager = (page: Page, expr: string) =>
  page.evaluate(
    `(() => { const webRTC = window.__lumenoTest.connection.get().webRTC; return ${expr}; })()`,
  );

describe(
  'link to appliances',
  { skip: !lanPrefix && 'runs inside the namespace of 52-e2e-netns.sh' },
  () => {
    let standIns: StandIns;
    let keyring: Keyring;
    let office: RunningAppliance;
    let warehouse: RunningAppliance;
    let app: RunningApp;
    let officeUuid = '';
    let warehouseUuid = '';

    before(async () => {
      standIns = await startStandIns({ control: false });
      keyring = await startKeyring();
      const user = standIns.createUser({ email, password, givenName: 'Link' });
      const applianceUser = {
        username: 'admin',
        password: 'appliance-pass',
        permissions: [...ALL_PERMISSIONS],
      };
      const o = standIns.createAppliance(user.id, { name: 'Office', serialNumber: 'SVL0001' });
      const w = standIns.createAppliance(user.id, { name: 'Warehouse', serialNumber: 'SVL0002' });
      officeUuid = o.uuid;
      warehouseUuid = w.uuid;
      office = await startAppliance({
        uuid: o.uuid,
        serial: 'SVL0001',
        name: 'Office',
        cloud: { socketBase: standIns.cloud.socketUrl, secret: o.secret },
        host: officeIp,
        port: 80,
        users: [applianceUser],
        mqttAccount: frontEndMqttAccount(),
      });
      warehouse = await startAppliance({
        uuid: w.uuid,
        serial: 'SVL0002',
        name: 'Warehouse',
        cloud: { socketBase: standIns.cloud.socketUrl, secret: w.secret },
        host: null,
        users: [applianceUser],
      });
      app = await startApp({
        env: { ...standIns.env, DBUS_SESSION_BUS_ADDRESS: keyring.address },
      });
      await signIn(app.page, email, password);
      await wait(app.page, 'window.__lumenoTest.root.devicesStore.devices.length >= 2');
    });

    after(async () => {
      // The page's own log explains a failure better than a time-out does.
      if (app) {
        const text = await app.page
          .evaluate(() => (window as unknown as TestWindow).__lumenoTest.logRing.text() as string)
          .catch(() => '');
        mkdirSync(artifactsDir, { recursive: true });
        writeFileSync(join(artifactsDir, 'link-netns-page.log'), text);
      }
      await app?.close();
      await office?.stop();
      await warehouse?.stop();
      await keyring?.stop();
      await standIns?.stop();
      stopDisplay();
    });

    test('over the cloud: offer and answer, the data channel, REST in parts, MQTT', async () => {
      const { page } = app;
      await page.evaluate(
        (uuid) => (window as unknown as TestWindow).__lumenoTest.connection.get().openDevice(uuid),
        officeUuid,
      );
      await wait(page, `window.__lumenoTest.connection.get().webRTC.channelOpen`);
      assert.equal(await manager(page, 'webRTC.state'), 'pc-connected');
      assert.ok(((await manager(page, 'webRTC.signalingMessagesIn')) as number) > 0);

      office.controls.splitEveryAnswer(true);
      const info = (await page.evaluate(async () => {
        const r = await (window as unknown as TestWindow).__lumenoTest.connection
          .get()
          .webRTC.apiRequest('GET', '/api/system/info/');
        return { status: r.status, serial: r.data?.serial_number };
      })) as { status: number; serial: string };
      office.controls.splitEveryAnswer(false);
      assert.deepEqual(info, { status: 200, serial: 'SVL0001' });

      const mark = await logCount(page);
      office.controls.publish('sentrova/notification', { id: 9001, notice_type: 'MOTION' });
      await wait(page, logHas('MQTT push', mark));
    });

    test("a second appliance's notices arrive through its feed connection", async () => {
      const { page } = app;
      await wait(
        page,
        `window.__lumenoTest.connection.get().feedPool.connectionFor(${JSON.stringify(warehouseUuid)})?.state === 'open'`,
      );
      const mark = await logCount(page);
      warehouse.controls.publish('sentrova/notification', {
        id: 7001,
        notice_type: 'DOORBELL',
        importance_level: 5,
      });
      await wait(page, logHas('FeedConnection notice', mark));
      const reply = (await page.evaluate(
        (uuid) =>
          (window as unknown as TestWindow).__lumenoTest.connection
            .get()
            .feedPool.apiRequestFor(uuid, 'GET', '/api/system/info/')
            .then((r: any) => r && { status: r.status, serial: r.data?.serial_number }),
        warehouseUuid,
      )) as { status: number; serial: string } | null;
      assert.deepEqual(reply, { status: 200, serial: 'SVL0002' });
    });

    test('over the LAN: tokens minted through the cloud', async () => {
      const minted = await app.page.evaluate(
        (ip, uuid) =>
          (window as unknown as TestWindow).__lumenoTest.link.localConnection.loginWithCloudToken(
            ip,
            uuid,
          ),
        officeIp,
        officeUuid,
      );
      assert.equal(minted, true);
    });

    test('over the LAN: requests on the LAN road, LAN MQTT notices', async () => {
      const { page } = app;
      const loggedIn = await page.evaluate(
        (ip, uuid) =>
          (window as unknown as TestWindow).__lumenoTest.link.localConnection.login(
            ip,
            'admin',
            'appliance-pass',
            uuid,
          ),
        officeIp,
        officeUuid,
      );
      assert.equal(loggedIn, true);
      // With the channel stalled, only the LAN road can answer.
      office.controls.stallDataChannel(true);
      try {
        const status = await page.evaluate(async () => {
          const r = await (window as unknown as TestWindow).__lumenoTest.connection
            .get()
            .webRTC.apiRequest('GET', '/api/system/info/', undefined, undefined, 5000);
          return r.status as number;
        });
        assert.equal(status, 200);
      } finally {
        office.controls.stallDataChannel(false);
      }
      await wait(page, 'window.__lumenoTest.connection.get().lanMqtt.connected');
      const mark = await logCount(page);
      office.controls.setRelayState(1, [{ channel: 0, state: true }]);
      await wait(page, logHas('MQTT relay state (LAN)', mark));
    });

    test('falls back to the cloud with a notice when the LAN address disappears', async () => {
      const { page } = app;
      // The mark comes first: the manager's periodic refreshes also take the LAN road and may
      // use up the three failures before the requests below are made.
      const mark = await logCount(page);
      await office.controls.loseLanAddress();
      try {
        // Every request fails on the LAN road until the session gives up on it.
        for (let i = 0; i < 3; i++) {
          await page.evaluate(() =>
            (window as unknown as TestWindow).__lumenoTest.connection
              .get()
              .webRTC.apiRequest('GET', '/api/system/mode/')
              .catch(() => null),
          );
        }
        await wait(page, logHas('cloud fallback after local transport loss', mark));
        const toast = await page.evaluate(
          () => (window as unknown as TestWindow).__lumenoTest.root.toastStore.current?.text,
        );
        assert.equal(
          toast,
          `Lost the local network connection to ${officeIp} — switched to the cloud.`,
        );
        await settled(page);
        await app.screenshot('link-lan-fallback-toast');
        assert.equal(
          await page.evaluate(
            () => (window as unknown as TestWindow).__lumenoTest.link.localConnection.active,
          ),
          false,
        );
        await wait(page, `window.__lumenoTest.connection.get().webRTC.channelOpen`);
        const status = await page.evaluate(async () => {
          const r = await (window as unknown as TestWindow).__lumenoTest.connection
            .get()
            .webRTC.apiRequest('GET', '/api/system/info/');
          return r.status as number;
        });
        assert.equal(status, 200, 'requests are answered over the cloud road');
      } finally {
        await office.controls.restoreLanAddress();
      }
    });

    test('rebuilds the peer connection after the data channel stalls', async () => {
      const { page } = app;
      const before = await manager(page, 'webRTC.sessionId');
      const mark = await logCount(page);
      office.controls.stallDataChannel(true);
      const waking = page
        .evaluate(() =>
          (window as unknown as TestWindow).__lumenoTest.connection
            .get()
            .webRTC.handleWake('test wake'),
        )
        .catch(() => undefined);
      await wait(page, logHas('handleWake: DC probe failed, rebuilding', mark));
      office.controls.stallDataChannel(false);
      await wait(
        page,
        `window.__lumenoTest.connection.get().webRTC.sessionId !== ${JSON.stringify(before)} && window.__lumenoTest.connection.get().webRTC.channelOpen`,
      );
      assert.equal(await manager(page, 'webRTC.state'), 'pc-connected');
      await waking;
    });

    test('connects through the TURN relay alone when the profile asks for it', async () => {
      const { page } = app;
      await page.evaluate(() => localStorage.setItem('ice:relayOnly', '1'));
      try {
        const mark = await logCount(page);
        await page.evaluate((uuid) => {
          const c = (window as unknown as TestWindow).__lumenoTest.connection.get();
          return c.webRTC.reconnect(c.webRTC.token, uuid);
        }, officeUuid);
        await wait(page, `window.__lumenoTest.connection.get().webRTC.channelOpen`, 45000);
        const lines = (await page.evaluate(
          (m) =>
            (window as unknown as TestWindow).__lumenoTest.logRing
              .all()
              .slice(m)
              .map((e: any) => e.message as string),
          mark,
        )) as string[];
        assert.ok(
          lines.some((l) => l.includes('"main connected"') && l.includes('"selectedPair":"relay/')),
          'the selected candidate pair is a relayed one',
        );
      } finally {
        await page.evaluate(() => localStorage.removeItem('ice:relayOnly'));
      }
    });
  },
);
