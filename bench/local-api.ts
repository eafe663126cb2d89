/**
 * LAN request benchmark: the page asking the native side for a URL (LocalApiRequest, the body
 * read the way the app reads it: inline base64 for small answers, a raw body slot for large
 * ones) against the page's own XMLHttpRequest of the same URL, for a 1 KiB JSON answer and an
 * 8 MiB binary answer from one loopback server. Prints the medians, their ratios and the peak
 * memory of one 8 MiB request above idle over the process tree; it asserts nothing.
 *
 *   bench/local-api.sh [runs]        (default 15 runs of each size and road)
 */
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { randomBytes } from 'node:crypto';
import { join } from 'node:path';
import { repoRoot, startApp, stopDisplay } from '../e2e/lib/app.ts';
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
                return new Promise<number>((resolve, reject) => {
                  const xhr = new XMLHttpRequest();
                  xhr.open('GET', `/__body/${answer.bodySlot}`);
                  xhr.responseType = 'arraybuffer';
                  xhr.onload = () => resolve((xhr.response as ArrayBuffer).byteLength);
                  xhr.onerror = () => reject(new Error('slot read failed'));
                  xhr.send();
                });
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
    // One 8 MiB request alone, its peak above idle summed over the process tree; the peaks
    // are reset first so that the start-up's own peak does not count.
    await new Promise((r) => setTimeout(r, 1000));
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
      (url: string) =>
        (window as unknown as PageWindow).lumeno.App.LocalApiRequest!('GET', url, {}, '').then(
          (answer) =>
            new Promise<number>((resolve) => {
              const slot = (answer as { bodySlot?: string }).bodySlot;
              if (!slot) return resolve(0);
              const xhr = new XMLHttpRequest();
              xhr.open('GET', `/__body/${slot}`);
              xhr.responseType = 'arraybuffer';
              xhr.onloadend = () => resolve(xhr.status);
              xhr.send();
            }),
        ),
      server.base + '/big',
    );
    const aboveKiB = tree.reduce((sum, pid, i) => {
      try {
        return sum + Math.max(0, statusKiB(pid, 'VmHWM') - idle[i]!);
      } catch {
        return sum;
      }
    }, 0);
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
    console.log(
      `8 MiB peak memory above idle: ${(aboveKiB / 1024).toFixed(1)} MiB (${(aboveKiB / 1024 / 8).toFixed(2)} x the body) over ${tree.length} processes; app RSS ${before} KiB at the start`,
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
