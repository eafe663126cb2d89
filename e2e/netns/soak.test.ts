/**
 * A long run of the app against the stand-ins: signed in, the appliance's dashboard open with
 * four cameras live on the LAN road, a notice every minute, a recording played every third
 * minute, and every minute the cloud socket dropped by the stand-in (every other minute the
 * appliance's peers too). At the end the page is the
 * same page (no renderer crash), its log holds no uncaught error or unhandled rejection, the
 * window answers, and descriptors have not grown with time. Memory, threads and descriptors are
 * printed against their level after the first minute.
 *
 * Ten minutes by default; LUMENO_SOAK_LONG=1 runs thirty, LUMENO_SOAK_MINUTES any length. It
 * runs in a network namespace with no route out (52-e2e-netns.sh), since the live view
 * gathers WebRTC candidates.
 */
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { ALL_PERMISSIONS } from '../../testbed/src/appliance/state.ts';
import { frontEndMqttAccount } from '../../testbed/src/appliance/mqtt/front-end-account.ts';
import { startAppliance, type RunningAppliance } from '../../testbed/src/appliance/index.ts';
import { startStandIns, type StandIns, type User } from '../../testbed/src/index.ts';
import { startKeyring, type Keyring } from '../../testbed/src/keyring.ts';
import { startApp, stopDisplay, type RunningApp } from '../lib/app.ts';
import { signIn } from '../lib/session.ts';

after(() => stopDisplay());

const minutes = Number(
  process.env.LUMENO_SOAK_MINUTES ?? (process.env.LUMENO_SOAK_LONG === '1' ? 30 : 10),
);
const minute = 60000;
const liveCameras = 4;
const applianceSecret = 'soak-admin-1';

interface PageLogEntry {
  ts: number;
  level: string;
  text: string;
}
type SoakWindow = Window & {
  soakMark?: number;
  lumeno: { App: Record<string, (...args: unknown[]) => Promise<unknown>> };
  __lumenoTest?: {
    logRing: { all(): readonly { ts: number; level: string; message: string }[] };
    link: {
      localConnection: {
        login(ip: string, user: string, pass: string, uuid: string): Promise<boolean>;
        isActiveFor(uuid: string | null): boolean;
      };
    };
    root: {
      currentDeviceStore: {
        setCurrentDevice(uuid: string): void;
        cameras: readonly unknown[];
        camerasFetched: boolean;
        deviceError: boolean;
        cameraListError: string | null;
      };
    };
    connection: {
      get(): {
        webRTC: {
          state: string;
          lastError: string;
          channelOpen: boolean;
          deviceUuid: string | null;
        };
      };
    };
  };
};

// The app and every engine process it started: the whole cost of the window.
function processTree(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(name)]);
    } catch {
      // ended meanwhile
    }
  }
  const all = [root];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
  return all;
}

function figures(pid: number) {
  let pssKiB = 0;
  for (const p of processTree(pid)) {
    try {
      pssKiB += Number(
        /^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'))?.[1] ?? 0,
      );
    } catch {
      // ended meanwhile
    }
  }
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return {
    pssMiB: Math.round(pssKiB / 1024),
    threads: Number(/^Threads:\s+(\d+)/m.exec(status)?.[1]),
    descriptors: readdirSync(`/proc/${pid}/fd`).length,
  };
}

describe('a long session', () => {
  let standIns: StandIns;
  let keyring: Keyring;
  let appliance: RunningAppliance;
  let user: User;
  let app: RunningApp;
  const password = 'soak password 7';

  before(async () => {
    standIns = await startStandIns({ control: false });
    keyring = await startKeyring();
    user = standIns.createUser({
      email: 'soak@example.com',
      password,
      givenName: 'Sam',
      familyName: 'Oak',
    });
    const record = standIns.createAppliance(user.id, {
      name: 'Soak site',
      serialNumber: 'SV20001',
      mode: 2,
    });
    appliance = await startAppliance({
      uuid: record.uuid,
      serial: 'SV20001',
      name: 'Soak site',
      cloud: { socketBase: standIns.cloud.socketUrl, secret: record.secret },
      host: '127.0.0.3',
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

  test(
    `${minutes} minutes with drops every minute leave a healthy window`,
    { timeout: (minutes + 5) * minute },
    async () => {
      await signIn(app.page, user.email, password);
      const page = app.page;
      await page.evaluate(() => {
        (window as SoakWindow).soakMark = 1;
      });
      const problems: string[] = [];
      page.on('pageerror', (error) => problems.push(`page error: ${String(error)}`));
      let logSeen = 0;
      const readLog = async () => {
        const entries: PageLogEntry[] = await page.evaluate((since: number) => {
          const ring = (window as SoakWindow).__lumenoTest?.logRing;
          return (ring?.all() ?? [])
            .filter((e) => e.ts > since)
            .map((e) => ({ ts: e.ts, level: e.level, text: e.message }));
        }, logSeen);
        for (const e of entries) {
          logSeen = Math.max(logSeen, e.ts);
          if (/uncaught error|unhandled promise rejection/.test(e.text)) problems.push(e.text);
        }
      };
      // The LAN road, as the dashboard's "Connect locally" does it; live views and recordings
      // then travel on it while the cloud socket is dropped under them.
      await page.evaluate(
        async (ip: string, secret: string, uuid: string) => {
          const hooks = (window as SoakWindow).__lumenoTest!;
          if (!(await hooks.link.localConnection.login(ip, 'admin', secret, uuid)))
            throw new Error('LAN login failed');
          hooks.root.currentDeviceStore.setCurrentDevice(uuid);
        },
        `${appliance.host}:${appliance.port}`,
        applianceSecret,
        appliance.uuid,
      );
      const visit = (hash: string) =>
        page.evaluate((h: string) => {
          location.hash = h;
        }, hash);
      const liveTiles = () =>
        page.evaluate(
          () =>
            [...document.querySelectorAll<HTMLElement>('.live-tile')].filter(
              (t) => t.dataset.status === 'live',
            ).length,
        );
      // Where the connection manager stood and what became of the last camera-list reads.
      const linkState = () =>
        page.evaluate(() => {
          const hooks = (window as SoakWindow).__lumenoTest!;
          const webRTC = hooks.connection.get().webRTC;
          const store = hooks.root.currentDeviceStore;
          return {
            state: webRTC.state,
            lastError: webRTC.lastError,
            channelOpen: webRTC.channelOpen,
            lan: hooks.link.localConnection.isActiveFor(webRTC.deviceUuid),
            device: webRTC.deviceUuid,
            cameras: store.cameras.length,
            camerasFetched: store.camerasFetched,
            deviceError: store.deviceError,
            cameraListError: store.cameraListError,
            reads: hooks.logRing
              .all()
              .filter((e) =>
                /fetchCameraList|Camera list|WebRTC disconnect|DataChannel open/.test(e.message),
              )
              .slice(-6)
              .map((e) => `${new Date(e.ts).toISOString()} ${e.message}`),
          };
        });
      // The dashboard with four cameras live; a tile that is already there is left alone. A
      // dashboard that shows no cameras within a minute is reported with what it showed
      // instead; the run goes on, since what it checks is the app's health under the faults.
      const missed: string[] = [];
      const watchLive = async (round: number) => {
        await visit(`#/device/${appliance.uuid}`);
        try {
          await page.waitForSelector('.cam-card', { timeout: 60000 });
          for (let id = 1; id <= liveCameras; id++) {
            if (await page.$(`.live-tile[data-camera="${id}"]`)) continue;
            await page.click(`.cam-card[data-camera="${id}"] .cam-live-btn`);
          }
        } catch {
          await app.screenshot(`soak-minute-${round + 1}-dashboard`);
          const shown = (await page.evaluate(() => document.body.innerText)).replace(/\s+/g, ' ');
          missed.push(
            `minute ${round + 1}: dashboard without cameras: ${shown.slice(0, 300)}\n` +
              `  link: ${JSON.stringify(await linkState())}`,
          );
        }
      };
      // A recorded span from two minutes ago, played until frames are decoded.
      const playRecording = async () => {
        const end = new Date(Math.floor(Date.now() / 1000) * 1000 - 120000);
        const from = new Date(end.getTime() - 20000);
        await visit(`#/archive/video?camera=1&from=${from.toISOString()}&to=${end.toISOString()}`);
        await page.waitForSelector('[data-testid="recording-video"]', { timeout: 60000 });
        await page.waitForFunction(
          () =>
            ((
              document.querySelector('[data-testid="recording-video"]') as HTMLVideoElement | null
            )?.getVideoPlaybackQuality().totalVideoFrames ?? 0) > 0,
          { timeout: 60000, polling: 250 },
        );
      };

      const started = Date.now();
      let firstMinute: ReturnType<typeof figures> | undefined;
      let drops = 0;
      let played = 0;
      const liveAtMinuteEnd: number[] = [];
      for (let round = 0; round < minutes; round++) {
        const roundEnd = started + (round + 1) * minute;
        if (round % 3 === 1) {
          try {
            await playRecording();
            played += 1;
          } catch {
            const shown = (await page.evaluate(() => document.body.innerText)).replace(/\s+/g, ' ');
            missed.push(`minute ${round + 1}: no recorded frames: ${shown.slice(0, 300)}`);
          }
        }
        await watchLive(round);
        appliance.controls.detection();
        if (round > 0) {
          drops += standIns.cloud.hub.dropUsers();
          if (round % 2 === 0) appliance.controls.dropPeers();
        }
        // The page answers between the faults; the cloud socket comes back on its own.
        await page.evaluate(() => (window as SoakWindow).lumeno.App.GetPlatform());
        while (Date.now() < roundEnd) {
          await new Promise((r) =>
            setTimeout(r, Math.min(5000, Math.max(0, roundEnd - Date.now()))),
          );
          await readLog();
        }
        liveAtMinuteEnd.push(await liveTiles());
        if (round === 0) firstMinute = figures(app.pid);
        if (round > 0 && standIns.cloud.hub.userSocketCount() === 0) {
          const lines = await page.evaluate(() =>
            (window as SoakWindow)
              .__lumenoTest!.logRing.all()
              .map((e) => e.message)
              .filter((m) => /socket|WebSocketApp/i.test(m))
              .slice(-30),
          );
          assert.fail(
            `minute ${round + 1}: the cloud socket did not come back after the drop; ` +
              `the page's socket log:\n${lines.join('\n')}`,
          );
        }
      }
      await readLog();
      const end = figures(app.pid);
      const base = firstMinute ?? end;
      console.log(
        `soak: ${minutes} min, ${drops} socket drops; PSS ${base.pssMiB} -> ${end.pssMiB} MiB ` +
          `(${(end.pssMiB / base.pssMiB).toFixed(2)}x), threads ${base.threads} -> ${end.threads}, ` +
          `descriptors ${base.descriptors} -> ${end.descriptors}; live tiles at each minute's end ` +
          `${liveAtMinuteEnd.join(' ')} of ${liveCameras}; ${played} recordings played`,
      );
      for (const line of missed) console.log(`soak: ${line}`);
      assert.equal(
        await page.evaluate(() => (window as SoakWindow).soakMark),
        1,
        'the page was reloaded: the renderer died',
      );
      assert.deepEqual(problems, []);
      assert.equal(
        typeof (await page.evaluate(() => (window as SoakWindow).lumeno.App.GetPlatform())),
        'string',
      );
      // Previews, candidate polls and notices make hundreds of requests a minute: a descriptor
      // lost per request or per reconnect would pass this bound within minutes, while the
      // engine's and the HTTP client's own pools stay well inside it.
      assert.ok(
        end.descriptors <= base.descriptors + 256,
        `descriptors grew from ${base.descriptors} to ${end.descriptors}`,
      );
    },
  );
});
