import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { after, before, describe, test } from 'node:test';
import { startApp, stopDisplay, type RunningApp } from '../lib/app.ts';
import type { PageWindow } from '../lib/binding.ts';

after(() => stopDisplay());

const MiB = 1 << 20;
const cap = 512 * MiB;

// Byte i of every answer is (i * 7) % 251, so the page can check samples without the test
// holding the body.
function patternChunk(offset: number, length: number): Buffer {
  const out = Buffer.allocUnsafe(length);
  for (let i = 0; i < length; i++) out[i] = ((offset + i) * 7) % 251;
  return out;
}

// Streams /size/<n> in 1 MiB pieces; /quick answers a small JSON at once.
function serve(): Promise<Server> {
  const server = createServer((req, res) => {
    const match = /^\/size\/(\d+)$/.exec(req.url ?? '');
    if (!match) {
      res.writeHead(200, { 'Content-Type': 'application/json' }).end('{"ok":true}');
      return;
    }
    const total = Number(match[1]);
    res.writeHead(200, {
      'Content-Type': 'application/octet-stream',
      'Content-Length': String(total),
    });
    let sent = 0;
    const pump = () => {
      while (sent < total) {
        const length = Math.min(MiB, total - sent);
        const chunk = patternChunk(sent, length);
        sent += length;
        if (!res.write(chunk)) {
          res.once('drain', pump);
          return;
        }
      }
      res.end();
    };
    pump();
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function rssMiB(pid: number): number {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/^VmRSS:\s+(\d+) kB/m.exec(status)?.[1] ?? 0) / 1024;
}

// Page side: a LAN request whose body is read the way the app reads it (slot or inline), the
// answer reduced to its length and a few sampled bytes checked against the pattern.
const fetchAndCheck = `async (url) => {
  const answer = await window.lumeno.App.LocalApiRequest('GET', url, {}, '');
  let bytes;
  if (answer.bodySlot) {
    const blob = await new Promise((resolve, reject) => {
      const xhr = new XMLHttpRequest();
      xhr.open('GET', '/__body/' + answer.bodySlot);
      xhr.responseType = 'blob';
      xhr.onload = () => xhr.status === 200 ? resolve(xhr.response) : reject(new Error('status ' + xhr.status));
      xhr.onerror = () => reject(new Error('slot read failed'));
      xhr.send();
    });
    bytes = new Uint8Array(await blob.arrayBuffer());
  } else {
    const text = atob(answer.bodyB64);
    bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  }
  let good = true;
  for (let k = 0; k < 64; k++) {
    const i = Math.floor((bytes.length - 1) * k / 63);
    if (bytes.length && bytes[i] !== (i * 7) % 251) good = false;
  }
  return { length: bytes.length, good, slot: Boolean(answer.bodySlot) };
}`;

// Reads a slot from the context it runs in; resolves the status (0 when the engine refused).
const readSlot = `(id) => new Promise((resolve) => {
  const xhr = new XMLHttpRequest();
  xhr.open('GET', 'lumeno://app/__body/' + id);
  xhr.responseType = 'arraybuffer';
  xhr.onload = () => resolve({ status: xhr.status, length: xhr.response ? xhr.response.byteLength : 0 });
  xhr.onerror = () => resolve({ status: 0, length: 0 });
  xhr.send();
})`;

describe('large LAN answers in the real window', () => {
  let app: RunningApp;
  let server: Server;
  let base = '';

  before(async () => {
    server = await serve();
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    app = await startApp();
    await app.page.evaluate('globalThis.__name = (f) => f');
  });

  after(async () => {
    await app?.close();
    server?.close();
  });

  const slotStats = () =>
    app.page.evaluate(() =>
      (window as unknown as PageWindow).lumeno.App.DebugBodySlots!(),
    ) as Promise<{ count: number; bytes: number }>;

  test('a 420 MiB answer arrives while quick calls keep answering; one byte over the cap is refused', async () => {
    const size = 420 * MiB;
    const outcome = (await app.page.evaluate(
      `(async () => {
        const check = ${fetchAndCheck};
        let done = false;
        let quick = 0;
        let slowest = 0;
        const ticker = (async () => {
          while (!done) {
            const t = performance.now();
            await window.lumeno.App.LocalApiRequest('GET', '${base}/quick', {}, '');
            slowest = Math.max(slowest, performance.now() - t);
            quick++;
          }
        })();
        const started = performance.now();
        const result = await check('${base}/size/${size}');
        const ms = performance.now() - started;
        done = true;
        await ticker;
        return { ...result, quick, slowest, ms };
      })()`,
    )) as {
      length: number;
      good: boolean;
      slot: boolean;
      quick: number;
      slowest: number;
      ms: number;
    };
    console.log(
      `420 MiB: ${outcome.ms.toFixed(0)} ms; ${outcome.quick} quick calls meanwhile, slowest ${outcome.slowest.toFixed(1)} ms; app RSS ${rssMiB(app.pid).toFixed(0)} MiB`,
    );
    assert.equal(outcome.length, size);
    assert.ok(outcome.good, 'the sampled bytes match what the server sent');
    assert.ok(outcome.slot, 'a large body travels through a slot');
    assert.ok(outcome.quick > 1, 'quick calls answered while the large body travelled');

    const over = (await app.page.evaluate(
      `window.lumeno.App.LocalApiRequest('GET', '${base}/size/${cap + 1}', {}, '').then(() => 'arrived', (e) => e.message)`,
    )) as string;
    assert.equal(over, `response body exceeds the limit of ${cap} bytes`);

    // The page is alive and answers.
    assert.equal(await app.page.evaluate('document.readyState'), 'complete');
    assert.deepEqual(await slotStats(), { count: 0, bytes: 0 });
  });

  test('twenty large answers at once all arrive whole', async () => {
    const results = (await app.page.evaluate(
      `(async () => {
        const check = ${fetchAndCheck};
        return Promise.all(Array.from({ length: 20 }, (_, i) => check('${base}/size/' + (8 * ${MiB} + i))));
      })()`,
    )) as { length: number; good: boolean; slot: boolean }[];
    assert.deepEqual(
      results.map((r) => r.length),
      Array.from({ length: 20 }, (_, i) => 8 * MiB + i),
    );
    assert.ok(results.every((r) => r.good && r.slot));
    assert.deepEqual(await slotStats(), { count: 0, bytes: 0 });
  });

  test('a slot is read once, only by the app page, and a reload frees what waits', async () => {
    // The page's policy forbids frames; lifted here so that a foreign frame can try.
    await app.page.setBypassCSP(true);
    await app.page.reload();
    await app.page.waitForFunction(() => document.readyState === 'complete');
    const answer = (await app.page.evaluate(
      `window.lumeno.App.LocalApiRequest('GET', '${base}/size/${MiB}', {}, '')`,
    )) as { bodySlot: string };
    assert.match(answer.bodySlot, /^[0-9a-f]{32}$/);

    // A sandboxed frame has an opaque origin: the engine asks the scheme handler, which must
    // refuse without using up the slot.
    const frameSlot = (await app.page.evaluate(
      `window.lumeno.App.LocalApiRequest('GET', '${base}/size/${MiB}', {}, '')`,
    )) as { bodySlot: string };
    await app.page.evaluate(() => {
      const frame = document.createElement('iframe');
      frame.setAttribute('sandbox', 'allow-scripts');
      frame.name = 'foreign';
      frame.srcdoc = '<p>foreign</p>';
      document.body.appendChild(frame);
    });
    const foreign = await (async () => {
      for (let i = 0; i < 200; i++) {
        const frame = app.page.frames().find((f) => f.name() === 'foreign');
        if (frame) return frame;
        await new Promise((r) => setTimeout(r, 25));
      }
      throw new Error('no foreign frame');
    })();
    assert.deepEqual(await foreign.evaluate(`(${readSlot})('${frameSlot.bodySlot}')`), {
      status: 0,
      length: 0,
    });
    for (const id of [answer.bodySlot, frameSlot.bodySlot]) {
      assert.deepEqual(await app.page.evaluate(`(${readSlot})('${id}')`), {
        status: 200,
        length: MiB,
      });
      // A second read finds nothing.
      assert.equal(
        ((await app.page.evaluate(`(${readSlot})('${id}')`)) as { status: number }).status,
        0,
      );
    }

    // Moving between screens is no new document: what waits stays readable.
    const beforeMove = (await app.page.evaluate(
      `window.lumeno.App.LocalApiRequest('GET', '${base}/size/${MiB}', {}, '')`,
    )) as { bodySlot: string };
    // Signed out, /connections is a screen of its own (any other path leads back to sign-in).
    await app.page.evaluate(() => {
      window.location.hash = '#/connections';
    });
    await app.page.waitForFunction(() => window.location.hash === '#/connections');
    assert.deepEqual(await app.page.evaluate(`(${readSlot})('${beforeMove.bodySlot}')`), {
      status: 200,
      length: MiB,
    });

    // Bodies nobody will read: the reload frees them, and the memory goes back.
    const idle = rssMiB(app.pid);
    await app.page.evaluate(
      `Promise.all([0, 1, 2].map(() => window.lumeno.App.LocalApiRequest('GET', '${base}/size/${64 * MiB}', {}, '')))`,
    );
    assert.deepEqual(await slotStats(), { count: 3, bytes: 3 * 64 * MiB });
    const holding = rssMiB(app.pid);
    await app.page.reload();
    await app.page.waitForFunction(() => document.readyState === 'complete');
    assert.deepEqual(await slotStats(), { count: 0, bytes: 0 });
    const afterReload = rssMiB(app.pid);
    console.log(
      `reload with 192 MiB pending: RSS ${idle.toFixed(0)} idle, ${holding.toFixed(0)} holding, ${afterReload.toFixed(0)} after`,
    );
    assert.ok(afterReload < holding - 150, `memory returned (${holding} → ${afterReload} MiB)`);
  });
});
