/**
 * LAN request benchmark: the page asking the native side for a URL (LocalApiRequest, the body
 * read the way the app reads it: inline base64 for small answers, a raw body slot read as a
 * Blob for large ones) against the page's own XMLHttpRequest of the same URL, for a 1 KiB JSON
 * answer and an 8 MiB binary answer from one loopback server. Prints the medians, their ratios
 * and the peak memory of one 8 MiB request above idle over the process tree on both roads; it
 * asserts nothing.
 *
 *   bench/local-api.sh [runs]        (default 15 runs of each size and road)
 */
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { randomBytes } from 'node:crypto';
import { join } from 'node:path';
import { repoRoot, startApp, stopDisplay, type RunningApp } from '../e2e/lib/app.ts';
import type { PageWindow } from '../e2e/lib/binding.ts';

const runs = Number(process.argv[2] ?? '15');
const binary = process.env.LUMENO_BINARY ?? join(repoRoot, 'build', 'bin', 'sentrova-desktop');

const small = Buffer.from(
  JSON.stringify({
    items: Array.from({ length: 20 }, (_, i) => ({ id: i, name: `camera ${i}` })),
  }).padEnd(1024, ' '),
);
const big = randomBytes(8 << 20);

function serve(): Promise<{ base: string; close(): void }> {
  const server = createServer((req, res) => {
    const body = req.url?.startsWith('/big') ? big : small;
    res.writeHead(200, {
      'Content-Type': req.url?.startsWith('/big') ? 'application/octet-stream' : 'application/json',
      'Content-Length': String(body.length),
      'Access-Control-Allow-Origin': '*',
      'Cache-Control': 'no-store',
    });
    res.end(body);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      resolve({ base: `http://127.0.0.1:${port}`, close: () => server.close() });
    });
  });
}

function statusKiB(pid: number, key: string): number {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(status)?.[1] ?? 0);
}

function descendants(root: number): number[] {
  const parents = new Map<number, number>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const out: number[] = [];
  const todo = [root];
  while (todo.length > 0) {
    const pid = todo.pop()!;
    for (const [child, parent] of parents) {
      if (parent === pid) {
        out.push(child);
        todo.push(child);
      }
    }
  }
  return out;
}

// The page reads a slot the way the app's readBodySlot does: as a Blob, copied once into a
// buffer of the body's size.
interface BenchWindow {
  benchReadSlot(slot: string): Promise<Uint8Array>;
}

function installSlotReader(): void {
  (window as unknown as BenchWindow).benchReadSlot = async (slot) => {
    const blob = await new Promise<Blob>((resolve, reject) => {
      const xhr = new XMLHttpRequest();
      xhr.open('GET', `/__body/${slot}`);
      xhr.responseType = 'blob';
      xhr.onload = () =>
        xhr.status === 200 ? resolve(xhr.response as Blob) : reject(new Error(slot));
      xhr.onerror = () => reject(new Error(slot));
      xhr.send();
    });
    return new Uint8Array(await blob.arrayBuffer());
  };
}

// Lets the page's garbage from the timed runs go, so that one road's leftovers do not count
// against the other's peak.
async function settle(page: RunningApp['page']): Promise<void> {
  await page.evaluate(() => new Promise((r) => setTimeout(r, 500)));
  const session = await page.createCDPSession();
  await session.send('HeapProfiler.collectGarbage');
  await session.detach();
  await new Promise((r) => setTimeout(r, 500));
}

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

async function main(): Promise<void> {
  const server = await serve();
  const app = await startApp({ binary, debugHooks: false });
  try {
    // The TypeScript runner names functions through a `__name` helper that the page lacks.
    await app.page.evaluate('globalThis.__name = (f) => f');
    await app.page.evaluate(installSlotReader);
    const before = statusKiB(app.pid, 'VmRSS');
    const results: Record<string, number[]> = {};
    for (const path of ['/small', '/big']) {
      const url = server.base + path;
      for (const road of ['native', 'xhr'] as const) {
        const times = (await app.page.evaluate(
          async (url: string, road: string, runs: number) => {
            const { App } = (window as unknown as PageWindow).lumeno;
            const viaNative = async () => {
              const answer = (await App.LocalApiRequest!('GET', url, {}, '')) as {
                bodyB64: string;
                bodySlot?: string;
              };
              if (answer.bodySlot) {
                return (await (window as unknown as BenchWindow).benchReadSlot(answer.bodySlot))
                  .byteLength;
              }
              const text = atob(answer.bodyB64);
              const bytes = new Uint8Array(text.length);
              for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
              return bytes.length;
            };
            const viaXhr = () =>
              new Promise<number>((resolve, reject) => {
                const xhr = new XMLHttpRequest();
                xhr.open('GET', url);
                xhr.responseType = 'arraybuffer';
                xhr.onload = () => resolve((xhr.response as ArrayBuffer).byteLength);
                xhr.onerror = () => reject(new Error('xhr failed'));
                xhr.send();
              });
            const fetchOnce = road === 'native' ? viaNative : viaXhr;
            await fetchOnce(); // warm-up: connections, code paths
            const out: number[] = [];
            for (let i = 0; i < runs; i++) {
              const start = performance.now();
              await fetchOnce();
              out.push(performance.now() - start);
            }
            return out;
          },
          url,
          road,
          runs,
        )) as number[];
        results[`${path} ${road}`] = times;
      }
    }
    // One 8 MiB request alone on each road, its peak above idle summed over the process tree
    // (the app holds the native body, the renderer the page's buffers); the peaks are reset
    // first so that the start-up's own peak does not count.
    const peaks: Record<string, { app: number; others: number }> = {};
    for (const road of ['native', 'xhr'] as const) {
      await settle(app.page);
      const tree = [app.pid, ...descendants(app.pid)];
      const idle = tree.map((pid) => {
        try {
          writeFileSync(`/proc/${pid}/clear_refs`, '5');
          return statusKiB(pid, 'VmRSS');
        } catch {
          return 0;
        }
      });
      await app.page.evaluate(
        async (url: string, road: string) => {
          const w = window as unknown as BenchWindow & PageWindow;
          if (road === 'xhr') {
            await new Promise<void>((resolve) => {
              const xhr = new XMLHttpRequest();
              xhr.open('GET', url);
              xhr.responseType = 'arraybuffer';
              xhr.onloadend = () => resolve();
              xhr.send();
            });
            return;
          }
          const answer = (await w.lumeno.App.LocalApiRequest!('GET', url, {}, '')) as {
            bodySlot?: string;
          };
          if (answer.bodySlot) await w.benchReadSlot(answer.bodySlot);
        },
        server.base + '/big',
        road,
      );
      const above = tree.map((pid, i) => {
        try {
          return Math.max(0, statusKiB(pid, 'VmHWM') - idle[i]!);
        } catch {
          return 0;
        }
      });
      peaks[road] = { app: above[0]!, others: above.slice(1).reduce((a, b) => a + b, 0) };
    }
    for (const [path, label] of [
      ['/small', '1 KiB JSON'],
      ['/big', '8 MiB binary'],
    ]) {
      const native = median(results[`${path} native`]);
      const xhr = median(results[`${path} xhr`]);
      console.log(
        `${label}: LocalApiRequest median ${native.toFixed(2)} ms, page XHR median ${xhr.toFixed(2)} ms, ratio ${(native / xhr).toFixed(2)}`,
      );
    }
    const mib = (kib: number) => (kib / 1024).toFixed(1);
    const total = (road: string) => peaks[road]!.app + peaks[road]!.others;
    console.log(
      `8 MiB peak memory above idle: ${mib(total('native'))} MiB (${(total('native') / 1024 / 8).toFixed(2)} x the body): app process ${mib(peaks.native!.app)} MiB, engine processes ${mib(peaks.native!.others)} MiB; app RSS ${before} KiB at the start`,
    );
    console.log(
      `8 MiB peak memory above idle, page XHR: ${mib(total('xhr'))} MiB (${(total('xhr') / 1024 / 8).toFixed(2)} x the body): app process ${mib(peaks.xhr!.app)} MiB, engine processes ${mib(peaks.xhr!.others)} MiB`,
    );
  } finally {
    await app.close();
    server.close();
    stopDisplay();
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
