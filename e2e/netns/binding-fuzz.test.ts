/**
 * Ten thousand calls into the native binding with argument lists no page of ours would send:
 * wrong types and counts, huge strings, deep JSON, NaN, negative and enormous time-outs, NUL
 * bytes in paths and URLs. A tenth go straight to the web channel's transport, as a hostile
 * script in the page could: method names that are not bound and argument texts that are not
 * JSON. The app must neither crash nor hang: every call settles, the page is the same page
 * afterwards, and the window still answers.
 *
 * It runs inside a network namespace with no route out (52-e2e-netns.sh), because the calls
 * ask for scans, probes and requests to random addresses. LUMENO_FUZZ_SEED replays a run.
 */
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { methodTable, startApp, stopDisplay, type RunningApp } from '../lib/app.ts';
import { callPlan, type PlannedCall } from './fuzzPlan.ts';

after(() => stopDisplay());

const totalCalls = 10000;
const inFlight = 48;
// Calls that wait on the user by design (the browser sign-in waits minutes for the browser);
// the test cancels them at the end the way the sign-in screen does.
const cancellers: Record<string, string> = { KeycloakAuthorize: 'KeycloakAuthorizeCancel' };

type Totals = Record<string, { resolved: number; rejected: number }>;
interface ChunkOutcome {
  slowest: { name: string; ms: number };
}

function processFigures(pid: number) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name: string) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(status)?.[1]);
  return {
    threads: field('Threads'),
    descriptors: readdirSync(`/proc/${pid}/fd`).length,
    rssMiB: Math.round(field('VmRSS') / 1024),
  };
}

describe('the binding under random calls', () => {
  let app: RunningApp;
  let tools = '';

  before(async () => {
    // Anything that could leave the machine must have nowhere to go.
    const routes = execFileSync('ip', ['-o', 'route', 'show', 'default'], { encoding: 'utf8' });
    assert.equal(routes.trim(), '', 'the fuzz run needs a network namespace with no route out');
    // Revealing a file and opening a link hand paths to desktop tools: record, never open.
    tools = mkdtempSync(join(tmpdir(), 'lumeno-fuzz-tools-'));
    for (const name of ['xdg-open', 'dbus-send', 'gio']) {
      writeFileSync(join(tools, name), '#!/bin/sh\nexit 0\n', { mode: 0o755 });
    }
    const closed = 'http://127.0.0.1:9';
    app = await startApp({
      debugHooks: false,
      env: {
        PATH: `${tools}:${process.env.PATH ?? ''}`,
        // No credential store: secrets stay in the app's memory, never in a keyring of this
        // machine's user.
        DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(tools, 'no-bus')}`,
        LUMENO_URL: closed,
        LUMENO_URL_WSS: 'ws://127.0.0.1:9',
        LUMENO_KEYCLOAK_URL: `${closed}/`,
        LUMENO_UPDATE_MANIFEST: `${closed}/manifest.json`,
      },
    });
    // A mark that survives only while the page is never reloaded (a renderer crash reloads it).
    await app.page.evaluate(() => {
      (window as unknown as { fuzzMark: number }).fuzzMark = 1;
    });
  });

  after(async () => {
    await app?.close();
    rmSync(tools, { recursive: true, force: true });
  });

  test('every call settles, the page survives and the window still answers', async () => {
    const { methods } = methodTable();
    const seed = Number(process.env.LUMENO_FUZZ_SEED ?? Date.now() % 1_000_000);
    console.log(`binding fuzz: seed ${seed} (LUMENO_FUZZ_SEED=${seed} replays it)`);
    const plan = callPlan(seed, methods, totalCalls);
    const idle = processFigures(app.pid);

    // The test runner's transpiler names inner functions through a helper the page lacks.
    await app.page.evaluate('globalThis.__name = (f) => f');
    await app.page.evaluate(installFuzzer, inFlight);
    let slowest = { name: '', ms: 0 };
    const started = Date.now();
    for (let i = 0; i < plan.length; i += 500) {
      const outcome = await app.page.evaluate(runChunk, plan.slice(i, i + 500));
      if (outcome.slowest.ms > slowest.ms) slowest = outcome.slowest;
    }
    for (const cancel of Object.values(cancellers)) {
      await app.page.evaluate(
        (c) => (window as unknown as FuzzWindow).lumeno.App[c]?.().catch(() => undefined),
        cancel,
      );
    }
    const unsettled = await app.page.evaluate(waitForAll, 90000);
    assert.deepEqual(unsettled, [], `calls that never settled: ${JSON.stringify(unsettled)}`);

    const elapsed = Date.now() - started;
    const totals = await app.page.evaluate(() => (window as unknown as FuzzWindow).fuzz.totals);
    const settledCount = Object.values(totals).reduce((n, c) => n + c.resolved + c.rejected, 0);
    assert.equal(settledCount, plan.length);
    assert.equal(
      await app.page.evaluate(() => (window as unknown as { fuzzMark?: number }).fuzzMark),
      1,
      'the page was reloaded: the renderer died during the run',
    );

    const askedAt = Date.now();
    const platform = await app.page.evaluate(() =>
      (window as unknown as FuzzWindow).lumeno.App.GetPlatform!(),
    );
    const answerMs = Date.now() - askedAt;
    assert.equal(typeof platform, 'string');
    const busy = processFigures(app.pid);
    console.log(
      `binding fuzz: ${settledCount} calls settled in ${(elapsed / 1000).toFixed(1)} s, ` +
        `slowest ${slowest.name} ${slowest.ms} ms; a quick call afterwards ${answerMs} ms`,
    );
    console.log(
      `binding fuzz: threads ${idle.threads} -> ${busy.threads}, descriptors ` +
        `${idle.descriptors} -> ${busy.descriptors}, RSS ${idle.rssMiB} -> ${busy.rssMiB} MiB`,
    );
    const table = Object.entries(totals)
      .sort(([a], [b]) => a.localeCompare(b))
      .map(
        ([name, c]) =>
          `${/^\w+$/.test(name) ? name : JSON.stringify(name)} ${c.resolved}/${c.rejected}`,
      );
    console.log(`binding fuzz: resolved/rejected per method: ${table.join(', ')}`);
    assert.equal(
      await app.close(),
      0,
      `the app did not exit cleanly:\n${app.output().slice(-3000)}`,
    );
  });
});

// --- what runs in the page ---------------------------------------------------------------

interface FuzzWindow {
  lumeno: { App: Record<string, ((...args: unknown[]) => Promise<unknown>) | undefined> };
  qt: {
    webChannelTransport: { send(text: string): void; onmessage: (m: { data: unknown }) => void };
  };
  fuzz: {
    limit: number;
    pending: Map<string, { name: string; args: string }>;
    raw: Map<string, (ok: boolean) => void>;
    next: number;
    totals: Totals;
  };
}

// Raw calls carry ids of their own; their answers come back as the bridge's `finished` signal
// and are taken out of the stream before the page's own channel sees them.
function installFuzzer(limit: number): void {
  const w = window as unknown as FuzzWindow;
  // Method names such as "__proto__" are keys of the totals too.
  w.fuzz = {
    limit,
    pending: new Map(),
    raw: new Map(),
    next: 0,
    totals: Object.create(null) as Totals,
  };
  const transport = w.qt.webChannelTransport;
  const original = transport.onmessage;
  transport.onmessage = (message) => {
    const data = typeof message.data === 'string' ? JSON.parse(message.data) : message.data;
    if (data.type === 10 && typeof data.id === 'number' && data.id >= 1e9) return;
    if (data.type === 1 && Array.isArray(data.args) && typeof data.args[0] === 'string') {
      const settle = w.fuzz.raw.get(data.args[0]);
      if (settle) {
        w.fuzz.raw.delete(data.args[0]);
        settle(data.args[1] === true);
        return;
      }
    }
    original.call(transport, message);
  };
}

async function runChunk(calls: PlannedCall[]): Promise<ChunkOutcome> {
  const w = window as unknown as FuzzWindow;
  let slowest = { name: '', ms: 0 };
  const one = (call: PlannedCall): Promise<void> => {
    const key = `fz${w.fuzz.next++}`;
    w.fuzz.pending.set(key, { name: call.name, args: call.label });
    const began = performance.now();
    let promise: Promise<unknown>;
    if (call.raw) {
      promise = new Promise((resolve, reject) => {
        w.fuzz.raw.set(key, (ok) => (ok ? resolve(undefined) : reject(new Error('refused'))));
        w.qt.webChannelTransport.send(
          JSON.stringify({
            type: 6,
            object: 'lumenoBridge',
            method: 'call',
            args: [key, call.name, call.argsText],
            id: 1e9 + w.fuzz.next,
          }),
        );
      });
    } else {
      const method = w.lumeno.App[call.name];
      promise = method
        ? method(...JSON.parse(call.argsText, reviveSpecial))
        : Promise.reject(new Error('absent'));
    }
    return promise.then(
      () => note(call.name, key, began, 'resolved'),
      () => note(call.name, key, began, 'rejected'),
    );
  };
  const note = (name: string, key: string, began: number, how: 'resolved' | 'rejected') => {
    w.fuzz.pending.delete(key);
    const counts = (w.fuzz.totals[name] ??= { resolved: 0, rejected: 0 });
    counts[how] += 1;
    const ms = Math.round(performance.now() - began);
    if (ms > slowest.ms) slowest = { name, ms };
  };
  // JSON cannot carry these; the plan names them and the page puts them back.
  function reviveSpecial(_key: string, value: unknown): unknown {
    if (value === '__NaN__') return NaN;
    if (value === '__Infinity__') return Infinity;
    if (value === '__-Infinity__') return -Infinity;
    if (value === '__undefined__') return undefined;
    return value;
  }
  const queue = [...calls];
  const lane = async () => {
    for (let call = queue.shift(); call; call = queue.shift()) {
      // Calls that wait by design are left running; the end of the run cancels and awaits them.
      const running = one(call);
      if (!call.waits) await running;
    }
  };
  await Promise.all(Array.from({ length: w.fuzz.limit }, lane));
  return { slowest };
}

async function waitForAll(limitMs: number): Promise<{ name: string; args: string }[]> {
  const w = window as unknown as FuzzWindow;
  const deadline = performance.now() + limitMs;
  while (w.fuzz.pending.size > 0 && performance.now() < deadline) {
    await new Promise((r) => setTimeout(r, 100));
  }
  return [...w.fuzz.pending.values()].slice(0, 20);
}
