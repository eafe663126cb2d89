import { spawn, type ChildProcess } from 'node:child_process';
import { createHmac, randomBytes } from 'node:crypto';
import { createSocket } from 'node:dgram';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { LOOPBACK } from '../cloud/http-util.ts';
import { encodeStun, STUN, stunExchange } from './stun.ts';

export interface TurnOptions {
  port?: number;
  /** How long handed-out credentials stay valid. */
  credentialLifetimeSeconds?: number;
  binary?: string;
}

export interface TurnServer {
  host: string;
  port: number;
  realm: string;
  /** Time-limited credentials derived from the per-run shared secret (the TURN REST scheme). */
  credentials(userId: string): { username: string; password: string };
  stop(): Promise<void>;
}

/** A port free for both UDP and TCP on loopback right now. */
async function freePort(): Promise<number> {
  for (let attempt = 0; attempt < 20; attempt++) {
    const port = await new Promise<number>((resolve, reject) => {
      const tcp = createServer();
      tcp.once('error', reject);
      tcp.listen(0, LOOPBACK, () => {
        const address = tcp.address();
        tcp.close(() => resolve(typeof address === 'object' && address ? address.port : 0));
      });
    });
    const udpFree = await new Promise<boolean>((resolve) => {
      const udp = createSocket('udp4');
      udp.once('error', () => resolve(false));
      udp.bind(port, LOOPBACK, () => udp.close(() => resolve(true)));
    });
    if (udpFree) return port;
  }
  throw new Error('no free port for the TURN server');
}

async function waitForBinding(port: number, child: ChildProcess, deadline: number): Promise<void> {
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`turnserver exited with ${child.exitCode}`);
    try {
      const answer = await stunExchange(LOOPBACK, port, encodeStun(STUN.bindingRequest, []), 250);
      if (answer.type === STUN.bindingSuccess) return;
    } catch {
      // not listening yet
    }
  }
  throw new Error('turnserver did not answer in time');
}

/** Starts coturn on loopback only, relaying between loopback addresses, with a shared secret made for this run. */
export async function startTurn(options: TurnOptions = {}): Promise<TurnServer> {
  const secret = randomBytes(32).toString('hex');
  const realm = 'sentrova.test';
  const lifetime = options.credentialLifetimeSeconds ?? 3600;
  const port = options.port ?? (await freePort());
  const dir = await mkdtemp(join(tmpdir(), 'lumeno-turn-'));
  const config = join(dir, 'turnserver.conf');
  const relayBase = 40000 + Math.floor(Math.random() * 20000);
  await writeFile(
    config,
    [
      `listening-ip=${LOOPBACK}`,
      `relay-ip=${LOOPBACK}`,
      `listening-port=${port}`,
      `min-port=${relayBase}`,
      `max-port=${relayBase + 200}`,
      'use-auth-secret',
      `static-auth-secret=${secret}`,
      `realm=${realm}`,
      'fingerprint',
      'allow-loopback-peers',
      'no-tls',
      'no-dtls',
      'no-cli',
      'no-software-attribute',
      `pidfile=${join(dir, 'turnserver.pid')}`,
      'log-file=stdout',
      'simple-log',
      '',
    ].join('\n'),
    { mode: 0o600 },
  );
  const child = spawn(options.binary ?? 'turnserver', ['-c', config], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  const keep = (chunk: Buffer) => {
    output = (output + chunk.toString('utf8')).slice(-4000);
  };
  child.stdout?.on('data', keep);
  child.stderr?.on('data', keep);
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  const stop = async () => {
    if (child.exitCode === null) {
      child.kill('SIGTERM');
      await Promise.race([exited, new Promise((r) => setTimeout(r, 2000))]);
      if (child.exitCode === null) child.kill('SIGKILL');
    }
    await rm(dir, { recursive: true, force: true });
  };
  try {
    await waitForBinding(port, child, Date.now() + 10000);
  } catch (error) {
    await stop();
    throw new Error(`${(error as Error).message}\n${output}`);
  }
  return {
    host: LOOPBACK,
    port,
    realm,
    credentials(userId) {
      const username = `${Math.floor(Date.now() / 1000) + lifetime}:${userId}`;
      const password = createHmac('sha1', secret).update(username).digest('base64');
      return { username, password };
    },
    stop,
  };
}
