/*
 * The link to appliances in the real window: over the cloud (offer and answer through the
 * cloud socket, the data channel, REST answered in parts, MQTT over the channel), over the LAN
 * (tokens minted through the cloud, the LAN road, LAN MQTT), the fall-back to the cloud when
 * the LAN address disappears, a rebuild after a stalled channel, a second appliance's notices
 * through a feed connection, a relay-only connection through TURN, and an appliance offline in
 * the cloud found on the LAN by its serial in an mDNS announcement (a real responder).
 *
 * Runs inside a private network namespace (scripts/test.d/52-e2e-netns.sh makes it): the
 * appliance's LAN address is on the namespace's own interface, so nothing leaves the machine.
 */
import assert from 'node:assert/strict';
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type IncomingHttpHeaders, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { startAppliance, type RunningAppliance } from '../../testbed/src/appliance/index.ts';
import { ALL_PERMISSIONS } from '../../testbed/src/appliance/state.ts';
import { frontEndMqttAccount } from '../../testbed/src/appliance/mqtt/front-end-account.ts';
import { startStandIns, type StandIns } from '../../testbed/src/index.ts';
import { startKeyring, type Keyring } from '../../testbed/src/keyring.ts';
import { artifactsDir, startApp, stopDisplay, type RunningApp } from '../lib/app.ts';
import type { PageWindow } from '../lib/binding.ts';
import { settled, signIn } from '../lib/session.ts';

const lanPrefix = process.env.LUMENO_NETNS_LAN;
const officeIp = `${lanPrefix}.2`;
// Addresses on the namespace's LAN for the appliances found by mDNS: where one was, where it
// moved to, where another was, and where a neighbouring device answers.
const depotOldIp = `${lanPrefix}.3`;
const depotIp = `${lanPrefix}.4`;
const annexIp = `${lanPrefix}.5`;
const neighbourIp = `${lanPrefix}.6`;
const extraIps = [depotOldIp, depotIp, annexIp, neighbourIp];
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

// A real mDNS responder on the namespace's LAN announcing the given services, each with its
// own host name and address. It runs in a mount namespace of its own, so its service folder,
// host table and run directory are private; it answers on the LAN interface only, as an
// appliance on the other end of the cable would.
interface Announced {
  name: string;
  host: string;
  address: string;
  txt: Record<string, string>;
}

async function startResponder(services: Announced[]): Promise<{ stop(): void }> {
  const dir = mkdtempSync(join(tmpdir(), 'lumeno-mdns-'));
  writeFileSync(
    join(dir, 'avahi.conf'),
    [
      '[server]',
      'host-name=lumeno-link-responder',
      'domain-name=local',
      'use-ipv4=yes',
      'use-ipv6=no',
      'allow-interfaces=lan0',
      'enable-dbus=no',
      'ratelimit-interval-usec=1000000',
      'ratelimit-burst=1000',
      '[wide-area]',
      'enable-wide-area=no',
      '[publish]',
      'publish-addresses=no',
      'publish-hinfo=no',
      'publish-workstation=no',
      'publish-domain=no',
      '[reflector]',
      'enable-reflector=no',
      '',
    ].join('\n'),
  );
  const xml = (text: string) => text.replace(/[<>&'"]/g, (c) => `&#${c.charCodeAt(0)};`);
  services.forEach((svc, i) =>
    writeFileSync(
      join(dir, `service${i}.service`),
      `<?xml version="1.0" standalone='no'?>
<!DOCTYPE service-group SYSTEM "avahi-service.dtd">
<service-group>
  <name>${xml(svc.name)}</name>
  <service>
    <type>_mqtt._tcp</type>
    <port>1883</port>
    <host-name>${xml(svc.host)}</host-name>
${Object.entries(svc.txt)
  .map(([k, v]) => `    <txt-record>${xml(`${k}=${v}`)}</txt-record>`)
  .join('\n')}
  </service>
</service-group>
`,
    ),
  );
  writeFileSync(join(dir, 'hosts'), services.map((s) => `${s.address} ${s.host}\n`).join(''));
  const child: ChildProcess = spawn(
    'unshare',
    [
      '--mount',
      '--propagation',
      'private',
      'sh',
      '-c',
      'mount -t tmpfs tmpfs /etc/avahi && mkdir /etc/avahi/services && ' +
        'cp "$1"/*.service /etc/avahi/services/ && cp "$1/hosts" /etc/avahi/hosts && ' +
        'mount -t tmpfs tmpfs /run && mkdir /run/avahi-daemon && ' +
        'exec avahi-daemon -f "$1/avahi.conf" --no-drop-root --no-chroot --no-rlimits',
      'sh',
      dir,
    ],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  // A test process that dies early must not leave the responder running in the namespace.
  const killOnExit = () => child.kill();
  process.once('exit', killOnExit);
  const stop = () => {
    process.off('exit', killOnExit);
    child.kill();
    rmSync(dir, { recursive: true, force: true });
  };
  // Ready once every service and host name is established (after the responder's probing).
  const pending = new Set([
    ...services.map((svc) => `Service "${svc.name}"`),
    ...services.map((svc) => `Static host name "${svc.host}"`),
  ]);
  const output: string[] = [];
  try {
    await new Promise<void>((resolve, reject) => {
      const timer = setTimeout(
        () => reject(new Error(`mDNS responder not ready in 20 s:\n${output.join('\n')}`)),
        20000,
      );
      const onLine = (line: string) => {
        output.push(line);
        for (const p of pending)
          if (line.startsWith(p) && line.includes('successfully established')) pending.delete(p);
        if (pending.size === 0) {
          clearTimeout(timer);
          resolve();
        }
      };
      createInterface({ input: child.stdout! }).on('line', onLine);
      createInterface({ input: child.stderr! }).on('line', onLine);
      child.once('exit', (code) => {
        clearTimeout(timer);
        reject(new Error(`mDNS responder exited (${code}):\n${output.join('\n')}`));
      });
    });
  } catch (err) {
    stop();
    throw err;
  }
  return { stop };
}

// An HTTP server that answers nothing useful and remembers every request that reached it.
async function startRecorder(
  host: string,
): Promise<{ requests: { url: string; headers: IncomingHttpHeaders }[]; close(): Promise<void> }> {
  const requests: { url: string; headers: IncomingHttpHeaders }[] = [];
  const server: Server = createServer((req, res) => {
    requests.push({ url: req.url ?? '', headers: req.headers });
    res.writeHead(404).end();
  });
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(80, host, () => resolve());
  });
  return {
    requests,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

describe(
  'link to appliances',
  { skip: !lanPrefix && 'runs inside the namespace of 52-e2e-netns.sh' },
  () => {
    let standIns: StandIns;
    let keyring: Keyring;
    let office: RunningAppliance;
    let warehouse: RunningAppliance;
    let depot: RunningAppliance;
    let annex: RunningAppliance;
    let app: RunningApp;
    let officeUuid = '';
    let warehouseUuid = '';
    let depotUuid = '';
    let annexUuid = '';

    before(async () => {
      for (const ip of extraIps) execFileSync('ip', ['addr', 'add', `${ip}/24`, 'dev', 'lan0']);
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
      // Offline in the cloud: reachable on the LAN or not at all.
      const d = standIns.createAppliance(user.id, { name: 'Depot', serialNumber: 'SVL0003' });
      const a = standIns.createAppliance(user.id, { name: 'Annex', serialNumber: 'SVL0005' });
      officeUuid = o.uuid;
      warehouseUuid = w.uuid;
      depotUuid = d.uuid;
      annexUuid = a.uuid;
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
      depot = await startAppliance({
        uuid: d.uuid,
        serial: 'SVL0003',
        name: 'Depot',
        cloud: null,
        host: depotOldIp,
        port: 80,
        users: [applianceUser],
      });
      annex = await startAppliance({
        uuid: a.uuid,
        serial: 'SVL0005',
        name: 'Annex',
        cloud: null,
        host: annexIp,
        port: 80,
        users: [applianceUser],
      });
      app = await startApp({
        env: { ...standIns.env, DBUS_SESSION_BUS_ADDRESS: keyring.address },
      });
      await signIn(app.page, email, password);
      await wait(app.page, 'window.__lumenoTest.root.devicesStore.devices.length >= 4');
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
      await depot?.stop();
      await annex?.stop();
      await keyring?.stop();
      await standIns?.stop();
      stopDisplay();
      for (const ip of extraIps) {
        try {
          execFileSync('ip', ['addr', 'del', `${ip}/24`, 'dev', 'lan0'], { stdio: 'ignore' });
        } catch {
          // Not added.
        }
      }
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

    describe('an appliance offline in the cloud, looked for on the LAN by mDNS', () => {
      let responder: { stop(): void } | undefined;
      let neighbour: Awaited<ReturnType<typeof startRecorder>> | undefined;

      // A LAN session saved for each appliance, then not active (as after a restart).
      const saveSession = async (page: Page, ip: string, uuid: string) => {
        const ok = await page.evaluate(
          async (ip, uuid) => {
            const local = (window as unknown as TestWindow).__lumenoTest.link.localConnection;
            const done = (await local.login(ip, 'admin', 'appliance-pass', uuid)) as boolean;
            local.deactivate();
            return done;
          },
          ip,
          uuid,
        );
        assert.equal(ok, true, `LAN login at ${ip}`);
      };

      before(async () => {
        const { page } = app;
        await saveSession(page, depotOldIp, depotUuid);
        await saveSession(page, annexIp, annexUuid);
        // The depot got a new address since; the annex is gone, and a neighbouring device
        // whose serial starts with the annex's answers at another address.
        await depot.controls.moveLanAddress(depotIp);
        await annex.stop();
        neighbour = await startRecorder(neighbourIp);
        responder = await startResponder([
          {
            name: 'Depot recorder',
            host: 'depot-recorder.local',
            address: depotIp,
            txt: { serial: 'SVL0003', model: 'S4' },
          },
          {
            name: 'Neighbour unit',
            host: 'neighbour.local',
            address: neighbourIp,
            txt: { serial: 'SVL00051', model: 'S4' },
          },
        ]);
      });

      after(async () => {
        responder?.stop();
        await neighbour?.close();
      });

      test('restores the saved session at the address its announcement gives; LAN MQTT feeds the events', async () => {
        const { page } = app;
        const mark = await logCount(page);
        await page.evaluate(
          (uuid) =>
            (window as unknown as TestWindow).__lumenoTest.connection.get().openDevice(uuid),
          depotUuid,
        );
        await wait(
          page,
          `(() => { const w = window.__lumenoTest.connection.get().webRTC;
            return w.deviceUuid === ${JSON.stringify(depotUuid)} &&
              (w.state === 'pc-connected' || w.state === 'error'); })()`,
          45000,
        );
        const seen = (await page.evaluate(
          (m) =>
            (window as unknown as TestWindow).__lumenoTest.logRing
              .all()
              .slice(m)
              .map((e: any) => e.message as string),
          mark,
        )) as string[];
        const state = (await page.evaluate(() => {
          const t = (window as unknown as TestWindow).__lumenoTest;
          const w = t.connection.get().webRTC;
          return {
            state: w.state,
            lastError: w.lastError,
            ip: t.link.localConnection.ip,
            active: t.link.localConnection.active,
          };
        })) as { state: string; lastError: string; ip: string; active: boolean };
        assert.deepEqual(
          state,
          { state: 'pc-connected', lastError: '', ip: depotIp, active: true },
          seen.join('\n'),
        );
        assert.ok(
          seen.some(
            (l) => l.includes('local-only connect: appliance found on LAN') && l.includes(depotIp),
          ),
          'found by its announcement',
        );
        assert.ok(seen.some((l) => l.includes('LOCAL-ONLY session active')));
        const info = (await page.evaluate(async () => {
          const r = await (window as unknown as TestWindow).__lumenoTest.connection
            .get()
            .webRTC.apiRequest('GET', '/api/system/info/');
          return { status: r.status, serial: r.data?.serial_number };
        })) as { status: number; serial: string };
        assert.deepEqual(info, { status: 200, serial: 'SVL0003' });
        // Without a data channel, the LAN broker is the feed's only live source.
        await wait(page, 'window.__lumenoTest.connection.get().lanMqtt.connected');
        depot.controls.publish('sentrova/notification', { id: 9301, notice_type: 'MOTION' });
        await wait(
          page,
          `window.__lumenoTest.root.eventsStore.events.some((e) => e.payload?.id === 9301)`,
        );
      });

      test('gives no credentials to a device whose serial only contains the one sought', async () => {
        const { page } = app;
        await page.evaluate(
          (uuid) =>
            (window as unknown as TestWindow).__lumenoTest.connection.get().openDevice(uuid),
          annexUuid,
        );
        await wait(
          page,
          `(() => { const w = window.__lumenoTest.connection.get().webRTC;
            return w.deviceUuid === ${JSON.stringify(annexUuid)} && w.state === 'error'; })()`,
          45000,
        );
        assert.equal(
          await manager(page, 'webRTC.lastError'),
          'Appliance is offline in the cloud and was not found on the local network.',
        );
        assert.equal(
          await page.evaluate(
            (uuid) =>
              (window as unknown as TestWindow).__lumenoTest.link.localConnection.isActiveFor(
                uuid,
              ) as boolean,
            annexUuid,
          ),
          false,
        );
        assert.deepEqual(neighbour!.requests, [], 'nothing was sent to the neighbouring device');
        // The neighbour was announced all along: the attempt saw it and turned it down.
        const names = (await page.evaluate(async () => {
          const found = (await (window as unknown as PageWindow).lumeno.App.DiscoverLocalDevices!(
            4000,
          )) as { name: string; txt?: Record<string, string> }[];
          return found.map((d) => `${d.name}:${d.txt?.serial ?? ''}`).sort();
        })) as string[];
        assert.deepEqual(names, ['Depot recorder:SVL0003', 'Neighbour unit:SVL00051']);
      });
    });
  },
);
