/*
 * Demo: starts every stand-in on loopback (identity server, cloud, TURN, update site, a simulated appliance),
 * a private credential store (D-Bus session with gnome-keyring), then the desktop client pointed at them,
 * prints the demo account last and stops everything when the client exits or on Ctrl+C / SIGTERM.
 *
 *   npx tsx src/demo.ts [--client <path>] [--no-client] [--legacy-layout] [--update-scenario <name>]
 */
import { spawn, type ChildProcess } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { startAppliance, type RunningAppliance } from './appliance/index.ts';
import { frontEndMqttAccount } from './appliance/mqtt/front-end-account.ts';
import { ALL_PERMISSIONS } from './appliance/state.ts';
import { startStandIns, UPDATE_SCENARIOS, type UpdateScenario } from './index.ts';
import { startKeyring } from './keyring.ts';

const DEFAULT_CLIENT = fileURLToPath(new URL('../../build/bin/sentrova-desktop', import.meta.url));

function options() {
  const { values } = parseArgs({
    options: {
      client: { type: 'string', default: DEFAULT_CLIENT },
      'no-client': { type: 'boolean', default: false },
      'legacy-layout': { type: 'boolean', default: false },
      'update-scenario': { type: 'string', default: 'current' },
    },
  });
  const scenario = values['update-scenario'] as UpdateScenario;
  if (!UPDATE_SCENARIOS.includes(scenario)) {
    throw new Error(`--update-scenario must be one of: ${UPDATE_SCENARIOS.join(', ')}`);
  }
  return {
    client: values.client,
    noClient: values['no-client'],
    legacy: values['legacy-layout'],
    scenario,
  };
}

/** Without a display, the client runs on a virtual one; Xvfb picks a free display number itself. */
async function ensureDisplay(): Promise<{ env: Record<string, string>; xvfb?: ChildProcess }> {
  if (process.env.DISPLAY || process.env.WAYLAND_DISPLAY) return { env: {} };
  const xvfb = spawn(
    'Xvfb',
    ['-displayfd', '1', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'],
    // Its own process group: Ctrl+C reaches only the demo, which closes the window before the display.
    { stdio: ['ignore', 'pipe', 'ignore'], detached: true },
  );
  const number = await new Promise<string>((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not report a display')), 10000);
    xvfb.stdout?.on('data', (chunk: Buffer) => {
      text += chunk.toString('utf8');
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(text.trim());
      }
    });
    xvfb.once('error', (error) => {
      clearTimeout(timer);
      reject(new Error(`no display, and Xvfb could not start: ${error.message}`));
    });
    xvfb.once('exit', () => {
      clearTimeout(timer);
      reject(new Error('no display, and Xvfb exited'));
    });
  });
  console.log(`No display found: the window opens on the virtual display :${number} (Xvfb).`);
  console.log(
    `  To see it: x11vnc -display :${number} -localhost -nopw -forever, then a VNC viewer on localhost:5900;`,
  );
  console.log(`  or a screenshot: import -display :${number} -window root window.png`);
  return { env: { DISPLAY: `:${number}` }, xvfb };
}

/** Whether host:port can be listened on now (another run may hold the appliance's usual address). */
function canListen(host: string, port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const probe = createServer();
    probe.once('error', () => resolve(false));
    probe.listen(port, host, () => probe.close(() => resolve(true)));
  });
}

const APPLIANCE_HOST = '127.0.0.2';
const SPARE_HOST = '127.0.0.3';
const OFFICE_CAMERAS = [
  'Entrance',
  'Reception',
  'Lobby',
  'Corridor',
  'Parking north',
  'Parking south',
  'Back door',
  'Server room',
  'Stairs',
  'Yard',
  'Loading dock',
] as const;

async function main(): Promise<void> {
  const opts = options();
  const haveClient = !opts.noClient && existsSync(opts.client);
  if (!opts.noClient && !haveClient) {
    console.log(
      `No client at ${opts.client}: starting the stand-ins only (build first with scripts/build).`,
    );
  }

  const standIns = await startStandIns({
    legacyLayout: opts.legacy,
    updateExecutable: haveClient ? opts.client : undefined,
    updateScenario: opts.scenario,
  });
  const cleanups: (() => Promise<void> | void)[] = [() => standIns.stop()];
  let stopping = false;
  const stopAll = async (code: number) => {
    if (stopping) return;
    stopping = true;
    for (const cleanup of cleanups.reverse()) {
      try {
        await cleanup();
      } catch (error) {
        console.error('demo: cleanup failed:', (error as Error).message);
      }
    }
    process.exit(code);
  };
  process.on('SIGINT', () => void stopAll(130));
  process.on('SIGTERM', () => void stopAll(143));

  try {
    const password = randomBytes(9).toString('base64url');
    const user = standIns.createUser({
      email: 'demo@sentrova.test',
      password,
      givenName: 'Demo',
      familyName: 'User',
    });

    const applianceUser = { username: 'admin', password: randomBytes(9).toString('base64url') };
    const office = standIns.createAppliance(user.id, {
      name: 'Front office',
      serialNumber: 'SV10001',
      mode: 2,
    });
    const warehouse = standIns.createAppliance(user.id, {
      name: 'Warehouse',
      serialNumber: 'SV10002',
      mode: 1,
    });
    let appliance: RunningAppliance | undefined;
    try {
      appliance = await startAppliance({
        uuid: office.uuid,
        serial: 'SV10001',
        name: 'Front office',
        cloud: { socketBase: standIns.cloud.socketUrl, secret: office.secret },
        host: APPLIANCE_HOST,
        port: (await canListen(APPLIANCE_HOST, 80)) ? 80 : 0,
        users: [{ ...applianceUser, permissions: [...ALL_PERMISSIONS] }],
        mqttAccount: frontEndMqttAccount(),
        feedHistory: 3000,
        // More cameras than the LAN limit, and one whose stream stays dark.
        cameraNames: [...OFFICE_CAMERAS],
        silentCameraIds: [OFFICE_CAMERAS.length],
      });
      const running = appliance;
      cleanups.push(() => running.stop());
    } catch (error) {
      console.error(
        `demo: the simulated appliance did not start (${(error as Error).message}); it stays offline.`,
      );
    }
    // The second appliance is reachable only through the cloud, as one away from this LAN.
    let remote: RunningAppliance | undefined;
    try {
      remote = await startAppliance({
        uuid: warehouse.uuid,
        serial: 'SV10002',
        name: 'Warehouse',
        cloud: { socketBase: standIns.cloud.socketUrl, secret: warehouse.secret },
        host: null,
        users: [{ ...applianceUser, permissions: [...ALL_PERMISSIONS] }],
      });
      const running = remote;
      cleanups.push(() => running.stop());
    } catch (error) {
      console.error(
        `demo: the cloud-only appliance did not start (${(error as Error).message}); it stays offline.`,
      );
    }

    // A third appliance on the LAN belongs to no account yet: Add device finds it (scan
    // 127.0.0.3) and links it, starting with its factory password.
    const unpaired = standIns.cloud.registry.create({ name: 'SV10003', serialNumber: 'SV10003' });
    const factoryPassword = randomBytes(6).toString('base64url');
    let spare: RunningAppliance | undefined;
    try {
      if (await canListen(SPARE_HOST, 80)) {
        spare = await startAppliance({
          uuid: unpaired.record.uuid,
          serial: 'SV10003',
          name: 'Depot',
          cloud: { socketBase: standIns.cloud.socketUrl, secret: unpaired.secret },
          host: SPARE_HOST,
          port: 80,
          pairing: standIns.cloud.deviceAuth,
          users: [
            {
              username: 'admin',
              password: factoryPassword,
              needToChangePassword: true,
              permissions: [...ALL_PERMISSIONS],
            },
          ],
        });
        const running = spare;
        cleanups.push(() => running.stop());
      }
    } catch (error) {
      console.error(`demo: the unlinked appliance did not start (${(error as Error).message}).`);
    }

    // The account comes last, below everything the stand-ins and the client print on start-up.
    const printSummary = () => {
      console.log('');
      console.log('Sentrova Lumeno demo');
      console.log(
        `  Appliances:        Front office (${appliance ? `LAN ${appliance.restUrl ?? 'none'} and cloud` : 'offline'}), Warehouse (${remote ? 'cloud only' : 'offline'})`,
      );
      console.log(`  Identity server:   ${standIns.identity.realmBase}`);
      console.log(`  Cloud API:         ${standIns.cloud.apiUrl}`);
      console.log(`  Cloud socket:      ${standIns.cloud.socketUrl}`);
      if (standIns.turn)
        console.log(`  TURN:              ${standIns.turn.host}:${standIns.turn.port}`);
      if (standIns.updateSite)
        console.log(`  Update manifest:   ${standIns.updateSite.manifestUrl} (${opts.scenario})`);
      if (appliance) {
        console.log(
          `  Appliance login:   ${applianceUser.username} / ${applianceUser.password}  (LAN ${appliance.restUrl ?? 'none'})`,
        );
      }
      if (spare) {
        console.log(
          `  To link:           Depot at ${SPARE_HOST} (Add device → scan ${SPARE_HOST}), admin / ${factoryPassword} (factory)`,
        );
      }
      console.log(`  Sign in as:        demo@sentrova.test`);
      console.log(`  Password:          ${password}`);
      console.log('');
    };

    if (!haveClient) {
      printSummary();
      console.log('Stand-ins are running; press Ctrl+C to stop.');
      return;
    }
    // A credential store of its own keeps the sign-in when the client restarts (after an update).
    const secretService: Record<string, string> = {};
    try {
      const keyring = await startKeyring();
      cleanups.push(() => keyring.stop());
      secretService.DBUS_SESSION_BUS_ADDRESS = keyring.address;
    } catch (error) {
      console.error(
        `demo: no credential store (${(error as Error).message}); the client keeps the sign-in in memory only.`,
      );
    }
    const display = await ensureDisplay();
    if (display.xvfb) {
      const xvfb = display.xvfb;
      cleanups.splice(1, 0, () => void xvfb.kill('SIGTERM'));
    }
    const client = spawn(opts.client, [], {
      stdio: ['ignore', 'pipe', 'pipe'],
      detached: true,
      env: { ...process.env, ...display.env, ...standIns.env, ...secretService },
    });
    let lastOutput = Date.now();
    client.stdout.on('data', (chunk: Buffer) => {
      lastOutput = Date.now();
      process.stdout.write(chunk);
    });
    client.stderr.on('data', (chunk: Buffer) => {
      lastOutput = Date.now();
      process.stderr.write(chunk);
    });
    console.log('Starting the client…');
    void (async () => {
      // The client's start-up output settles within a second or two of quiet.
      const startedAt = Date.now();
      while (Date.now() - lastOutput < 1500 && Date.now() - startedAt < 15000) {
        await new Promise((resolve) => setTimeout(resolve, 250));
      }
      if (client.exitCode === null && client.signalCode === null) printSummary();
    })();
    const clientExited = new Promise<void>((resolve) => client.once('exit', () => resolve()));
    // The window closes first, while its display still exists, so it can save its state and exit cleanly.
    cleanups.push(async () => {
      if (client.exitCode !== null || client.signalCode !== null) return;
      client.kill('SIGTERM');
      const timer = setTimeout(() => client.kill('SIGKILL'), 8000);
      await clientExited;
      clearTimeout(timer);
    });
    client.on('exit', (code) => {
      console.log(`Client exited (${code ?? 'signal'}); stopping the stand-ins.`);
      void stopAll(code ?? 0);
    });
    client.on('error', (error) => {
      console.error(`demo: could not start the client: ${error.message}`);
      void stopAll(1);
    });
  } catch (error) {
    console.error(`demo: ${(error as Error).message}`);
    await stopAll(1);
  }
}

main().catch((error: unknown) => {
  console.error(`demo: ${(error as Error).message}`);
  process.exit(1);
});
