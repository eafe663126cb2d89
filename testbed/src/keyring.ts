/*
 * A private Secret Service: its own D-Bus session bus with an unlocked gnome-keyring, so the
 * client's credential store is real but belongs to one run alone.
 *
 *   const keyring = await startKeyring();
 *   spawn(client, { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: keyring.address } });
 *   ...
 *   await keyring.stop();
 *
 * options.home keeps the keyring's files in that folder (and leaves them there on stop), so what
 * was stored survives the next start; by default a temporary folder is used and removed.
 */
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

export interface Keyring {
  address: string;
  stop(): Promise<void>;
}

export interface KeyringOptions {
  home?: string;
  password?: string;
  timeoutMs?: number;
}

function exitOf(child: ChildProcess): Promise<void> {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve();
    else child.once('exit', () => resolve());
  });
}

async function stopChild(child: ChildProcess): Promise<void> {
  const exited = exitOf(child);
  child.kill('SIGTERM');
  await exited;
}

async function busCall(address: string, args: string[]): Promise<string> {
  const { stdout } = await run('dbus-send', [`--bus=${address}`, '--print-reply', ...args], {
    timeout: 2000,
  });
  return stdout;
}

// The service is usable once the daemon owns its name and its default collection exists.
// The owner is asked about first: a call addressed to an unowned name would make the bus
// start a second, locked daemon of its own.
async function defaultCollectionReady(address: string): Promise<boolean> {
  try {
    const owned = await busCall(address, [
      '--dest=org.freedesktop.DBus',
      '/org/freedesktop/DBus',
      'org.freedesktop.DBus.NameHasOwner',
      'string:org.freedesktop.secrets',
    ]);
    if (!/boolean true/.test(owned)) return false;
    const alias = await busCall(address, [
      '--dest=org.freedesktop.secrets',
      '/org/freedesktop/secrets',
      'org.freedesktop.Secret.Service.ReadAlias',
      'string:default',
    ]);
    return /object path "\/org\/freedesktop\/secrets\/collection\//.test(alias);
  } catch {
    return false;
  }
}

export async function startKeyring(options: KeyringOptions = {}): Promise<Keyring> {
  const home = options.home ?? mkdtempSync(join(tmpdir(), 'lumeno-keyring-'));
  const runtime = join(home, 'runtime');
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_RUNTIME_DIR: runtime,
  };
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    env,
    // Its complaints (no permission to raise the file limit) are noise for a private bus.
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const cleanups: (() => Promise<void>)[] = [() => stopChild(bus)];
  const stop = async () => {
    for (const cleanup of cleanups.reverse()) await cleanup();
    if (!options.home) rmSync(home, { recursive: true, force: true });
  };
  try {
    const address = await new Promise<string>((resolve, reject) => {
      let text = '';
      bus.stdout!.on('data', (c: Buffer) => {
        text += c.toString();
        if (text.includes('\n')) resolve(text.trim());
      });
      bus.once('error', (e) => reject(new Error(`dbus-daemon could not start: ${e.message}`)));
      bus.once('exit', (code) => reject(new Error(`dbus-daemon exited (${code})`)));
    });
    const keyring = spawn(
      'gnome-keyring-daemon',
      ['--foreground', '--unlock', '--components=secrets'],
      { env: { ...env, DBUS_SESSION_BUS_ADDRESS: address }, stdio: ['pipe', 'ignore', 'ignore'] },
    );
    cleanups.push(() => stopChild(keyring));
    keyring.stdin!.end(options.password ?? 'lumeno-keyring');
    let failed: Error | undefined;
    keyring.once(
      'error',
      (e) => (failed = new Error(`gnome-keyring-daemon could not start: ${e.message}`)),
    );
    keyring.once('exit', (code) => (failed ??= new Error(`gnome-keyring-daemon exited (${code})`)));
    const deadline = Date.now() + (options.timeoutMs ?? 15000);
    while (!(await defaultCollectionReady(address))) {
      if (failed) throw failed;
      if (Date.now() > deadline) {
        throw new Error(
          'the keyring did not offer an unlocked collection in time; is gnome-keyring installed?',
        );
      }
      await new Promise((r) => setTimeout(r, 50));
    }
    return { address, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}
