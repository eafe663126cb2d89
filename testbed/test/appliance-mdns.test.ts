import assert from 'node:assert/strict';
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import { after, before, test } from 'node:test';

// Two private network namespaces joined by a cable (a veth pair) and nothing else: the appliance announces
// itself in one, the probe browses from the other, and no packet can leave the machine.
const canRun =
  process.getuid?.() === 0 &&
  (() => {
    try {
      execFileSync('ip', ['-V'], { stdio: 'ignore' });
      return true;
    } catch {
      return false;
    }
  })();

const tag = `${process.pid % 100000}`;
const NS_APP = `lumeno-app-${tag}`;
const NS_PROBE = `lumeno-probe-${tag}`;
const APP_ADDR = '10.77.0.1';
const PROBE_ADDR = '10.77.0.2';
const tool = (name: string) =>
  fileURLToPath(new URL(`../src/appliance/tools/${name}`, import.meta.url));
let appliance: ChildProcess | null = null;

function ip(...args: string[]): void {
  execFileSync('ip', args, { stdio: 'pipe' });
}

function inNamespace(ns: string, script: string, ...args: string[]): ChildProcess {
  return spawn('ip', ['netns', 'exec', ns, process.execPath, '--import', 'tsx', script, ...args], {
    stdio: ['pipe', 'pipe', 'inherit'],
    cwd: fileURLToPath(new URL('..', import.meta.url)),
  });
}

function firstLine(child: ChildProcess): Promise<string> {
  return new Promise((resolve, reject) => {
    createInterface({ input: child.stdout! }).once('line', resolve);
    child.once('exit', (code) => reject(new Error(`exited with ${code} before answering`)));
  });
}

before(() => {
  if (!canRun) return;
  ip('netns', 'add', NS_APP);
  ip('netns', 'add', NS_PROBE);
  ip('link', 'add', `lma${tag}`, 'type', 'veth', 'peer', 'name', `lmp${tag}`);
  ip('link', 'set', `lma${tag}`, 'netns', NS_APP);
  ip('link', 'set', `lmp${tag}`, 'netns', NS_PROBE);
  ip('-n', NS_APP, 'addr', 'add', `${APP_ADDR}/24`, 'dev', `lma${tag}`);
  ip('-n', NS_PROBE, 'addr', 'add', `${PROBE_ADDR}/24`, 'dev', `lmp${tag}`);
  for (const [ns, dev] of [
    [NS_APP, `lma${tag}`],
    [NS_PROBE, `lmp${tag}`],
  ] as const) {
    ip('-n', ns, 'link', 'set', 'lo', 'up');
    ip('-n', ns, 'link', 'set', dev, 'up');
  }
});

after(async () => {
  if (appliance && appliance.exitCode === null) {
    appliance.stdin?.end();
    await new Promise((r) => appliance!.once('exit', r));
  }
  if (!canRun) return;
  for (const ns of [NS_APP, NS_PROBE]) {
    try {
      ip('netns', 'del', ns);
    } catch {
      // Already gone.
    }
  }
});

test(
  'inside a private namespace the appliance answers a browse for _mqtt._tcp with its serial, and serves port 80',
  { skip: !canRun && 'needs root and iproute2', timeout: 60_000 },
  async () => {
    appliance = inNamespace(
      NS_APP,
      tool('serve.ts'),
      JSON.stringify({ host: APP_ADDR, port: 80, name: 'Lobby', mdns: { address: APP_ADDR } }),
    );
    const { serial, restUrl } = JSON.parse(await firstLine(appliance)) as {
      serial: string;
      restUrl: string;
    };
    assert.equal(restUrl, `http://${APP_ADDR}:80`);

    const probe = inNamespace(NS_PROBE, tool('mdns-probe.ts'), PROBE_ADDR, '1500');
    const records = JSON.parse(await firstLine(probe)) as {
      name: string;
      type: number;
      value: string;
      port?: number;
      from: string;
    }[];
    const ptr = records.find((r) => r.type === 12);
    assert.equal(ptr?.name, '_mqtt._tcp.local');
    assert.equal(ptr?.value, 'Lobby._mqtt._tcp.local');
    const txt = records.find((r) => r.type === 16);
    assert.ok(txt?.value.split(';').includes(`serial=${serial}`), txt?.value);
    const srv = records.find((r) => r.type === 33);
    assert.equal(srv?.value, `${serial.toLowerCase()}.local`);
    const a = records.find((r) => r.type === 1);
    assert.equal(a?.value, APP_ADDR);
    assert.ok(records.every((r) => r.from === APP_ADDR));

    // The subnet scan's recognition, from the other namespace: GET of the token endpoint is 405 with a detail.
    const scan = spawn(
      'ip',
      [
        'netns',
        'exec',
        NS_PROBE,
        'curl',
        '-s',
        '-o',
        '-',
        '-w',
        '\n%{http_code}',
        `http://${APP_ADDR}/api/token/`,
      ],
      { stdio: ['ignore', 'pipe', 'inherit'] },
    );
    let out = '';
    scan.stdout.on('data', (d: Buffer) => (out += d.toString()));
    await new Promise((r) => scan.once('exit', r));
    const [body, status] = out.trim().split('\n');
    assert.equal(status, '405');
    assert.equal(typeof (JSON.parse(body!) as Record<string, unknown>)['detail'], 'string');
  },
);
