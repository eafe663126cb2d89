/**
 * The appliance's dashboard through repeated link faults: signed in against the stand-ins, the
 * LAN session serving the appliance and the cloud road open beside it, then the cloud socket
 * and the appliance's peers dropped in turn. After every fault the dashboard must show the
 * appliance's cameras again, read afresh from the appliance, with no help from the user.
 *
 * Runs in a network namespace with no route out (52-e2e-netns.sh), since the peers gather
 * WebRTC candidates.
 */
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { ALL_PERMISSIONS } from '../../testbed/src/appliance/state.ts';
import { frontEndMqttAccount } from '../../testbed/src/appliance/mqtt/front-end-account.ts';
import { startAppliance, type RunningAppliance } from '../../testbed/src/appliance/index.ts';
import { startStandIns, type StandIns, type User } from '../../testbed/src/index.ts';
import { startKeyring, type Keyring } from '../../testbed/src/keyring.ts';
import { startApp, stopDisplay, type RunningApp } from '../lib/app.ts';
import { signIn } from '../lib/session.ts';

after(() => stopDisplay());

const applianceSecret = 'drops-admin-1';

/* eslint-disable @typescript-eslint/no-explicit-any */
type TestWindow = { __lumenoTest: any };

// What the dashboard and the connection manager show, for a failure message.
const dashboardState = (page: Page) =>
  page.evaluate(() => {
    const hooks = (window as unknown as TestWindow).__lumenoTest;
    const webRTC = hooks.connection.get().webRTC;
    const store = hooks.root.currentDeviceStore;
    const lastRead = (hooks.logRing.all() as { ts: number; message: string }[])
      .filter((e) => /fetchCameraList|Camera list/.test(e.message))
      .slice(-3)
      .map((e) => `${new Date(e.ts).toISOString()} ${e.message}`);
    return {
      cards: document.querySelectorAll('.cam-card').length,
      state: webRTC.state as string,
      channelOpen: webRTC.channelOpen as boolean,
      lan: hooks.link.localConnection.isActiveFor(webRTC.deviceUuid) as boolean,
      camerasFetched: store.camerasFetched as boolean,
      cameras: store.cameras.length as number,
      lastRead,
    };
  });

describe('link faults under an open dashboard', () => {
  let standIns: StandIns;
  let keyring: Keyring;
  let appliance: RunningAppliance;
  let user: User;
  let app: RunningApp;
  const password = 'drops password 3';

  before(async () => {
    standIns = await startStandIns({ control: false });
    keyring = await startKeyring();
    user = standIns.createUser({
      email: 'drops@example.com',
      password,
      givenName: 'Dee',
      familyName: 'Rops',
    });
    const record = standIns.createAppliance(user.id, {
      name: 'Drops site',
      serialNumber: 'SV20002',
      mode: 2,
    });
    appliance = await startAppliance({
      uuid: record.uuid,
      serial: 'SV20002',
      name: 'Drops site',
      cloud: { socketBase: standIns.cloud.socketUrl, secret: record.secret },
      host: '127.0.0.4',
      users: [{ username: 'admin', password: applianceSecret, permissions: [...ALL_PERMISSIONS] }],
      mqttAccount: frontEndMqttAccount(),
      detectionIntervalMs: 0,
    });
    app = await startApp({ env: { ...standIns.env, DBUS_SESSION_BUS_ADDRESS: keyring.address } });
  });

  after(async () => {
    await app?.close();
    await appliance?.stop();
    await standIns?.stop();
    await keyring?.stop();
  });

  test('the cameras come back after every drop of the socket and the peers', async () => {
    const page = app.page;
    await signIn(page, user.email, password);
    await page.evaluate(
      async (ip: string, secret: string, uuid: string) => {
        const hooks = (window as unknown as TestWindow).__lumenoTest;
        if (!(await hooks.link.localConnection.login(ip, 'admin', secret, uuid)))
          throw new Error('LAN login failed');
        hooks.root.currentDeviceStore.setCurrentDevice(uuid);
        location.hash = `#/device/${uuid}`;
      },
      `${appliance.host}:${appliance.port}`,
      applianceSecret,
      appliance.uuid,
    );
    await page.waitForFunction(
      () => (window as unknown as TestWindow).__lumenoTest.connection.get().webRTC.channelOpen,
      { timeout: 45000, polling: 200 },
    );
    await page.waitForSelector('.cam-card', { timeout: 30000 });
    const cameras = (await dashboardState(page)).cameras;
    assert.ok(cameras > 0, 'the appliance lists no cameras');

    const faults: [string, () => void][] = [
      [
        'the socket, then the peers',
        () => {
          standIns.cloud.hub.dropUsers();
          appliance.controls.dropPeers();
        },
      ],
      [
        'the peers, then the socket',
        () => {
          appliance.controls.dropPeers();
          standIns.cloud.hub.dropUsers();
        },
      ],
      ['the peers alone', () => appliance.controls.dropPeers()],
    ];
    for (const [name, drop] of faults) {
      const droppedAt = Date.now();
      const session = await page.evaluate(
        () => (window as unknown as TestWindow).__lumenoTest.connection.get().webRTC.sessionId,
      );
      drop();
      // Back means: the cloud road rebuilt (a new session with its channel open), the list
      // read from the appliance after the drop, and every camera's card on screen.
      const back = await page
        .waitForFunction(
          (since: number, before: string, count: number) => {
            const hooks = (window as unknown as TestWindow).__lumenoTest;
            const webRTC = hooks.connection.get().webRTC;
            const read = (hooks.logRing.all() as { ts: number; message: string }[]).some(
              (e) => e.ts >= since && e.message.includes('Camera list loaded'),
            );
            return (
              webRTC.sessionId !== before &&
              webRTC.channelOpen &&
              read &&
              hooks.root.currentDeviceStore.camerasFetched &&
              document.querySelectorAll('.cam-card').length === count
            );
          },
          { timeout: 45000, polling: 250 },
          droppedAt,
          session,
          cameras,
        )
        .then(
          () => true,
          () => false,
        );
      const state = await dashboardState(page);
      console.log(
        `drops: ${name}: ${back ? 'back' : 'not back'} after ${Date.now() - droppedAt} ms; ` +
          JSON.stringify(state),
      );
      if (!back) await app.screenshot(`drops-${name.replace(/\W+/g, '-')}`);
      assert.ok(
        back,
        `after dropping ${name} the dashboard did not recover: ${JSON.stringify(state)}`,
      );
    }
  });
});
