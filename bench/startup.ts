/**
 * Start-up benchmark: time from process start to the first paint of the start screen (and to the
 * first contentful paint, when the page has drawn text or an image),
 * and the total PSS of the process tree once the page has loaded, for the app and for Debian's
 * chromium (headless) showing the same built front end from a loopback server. Prints both and
 * their ratios; it asserts nothing.
 *
 *   bench/startup.sh [runs]        (default 3 runs each; medians are compared)
 */
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import {
  ensureDisplay,
  freePort,
  puppeteer,
  repoRoot,
  startApp,
  stopDisplay,
} from '../e2e/lib/app.ts';

const runs = Number(process.argv[2] ?? '3');
const buildDir = process.env.LUMENO_BUILD_DIR ?? join(repoRoot, 'build');
const binary = process.env.LUMENO_BINARY ?? join(buildDir, 'bin', 'sentrova-desktop');
const dist = join(buildDir, 'frontend-dist');
const settleMs = 2000;

interface Sample {
  paintMs: number;
  contentfulMs: number;
  pssKiB: number;
  phases: Record<string, number>;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

function children(pid: number): number[] {
  const out: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

function treePssKiB(root: number): number {
  let total = 0;
  const todo = [root];
  while (todo.length > 0) {
    const pid = todo.pop()!;
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      total += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
    } catch {
      continue;
    }
    todo.push(...children(pid));
  }
  return total;
}

// Paint times and the page's start-up phases on the wall clock, from the page's own timeline.
// A string, so that the TypeScript loader's helpers are not shipped into the page.
const timeline = `new Promise((resolve) => {
  const pick = () => {
    const paint = performance.getEntriesByType('paint');
    const at = (name) => paint.find((e) => e.name === name);
    const first = at('first-paint');
    const contentful = at('first-contentful-paint');
    if (!first || !contentful) {
      setTimeout(pick, 20);
      return;
    }
    const o = performance.timeOrigin;
    const nav = performance.getEntriesByType('navigation')[0];
    const script = performance.getEntriesByType('resource').find((e) => /\\/assets\\/index-[^/]*\\.js$/.test(e.name));
    const mark = (name) => {
      const m = performance.getEntriesByName(name)[0];
      return m ? o + m.startTime : null;
    };
    resolve({
      paint: o + first.startTime,
      contentful: o + contentful.startTime,
      phases: {
        'page requested': o,
        'document loaded': nav ? o + nav.responseEnd : null,
        'script loaded': script ? o + script.responseEnd : null,
        'start begins': mark('start:begin'),
        'environment read': mark('start:env'),
        'session restored': mark('start:session'),
      },
    });
  };
  pick();
})`;

interface Timeline {
  paint: number;
  contentful: number;
  phases: Record<string, number | null>;
}

function relative(phases: Record<string, number | null>, started: number) {
  const out: Record<string, number> = {};
  for (const [name, at] of Object.entries(phases)) if (at !== null) out[name] = at - started;
  return out;
}

async function sampleApp(): Promise<Sample> {
  await ensureDisplay();
  const started = Date.now();
  const app = await startApp({ binary, debugHooks: false });
  try {
    const seen = (await app.page.evaluate(timeline)) as Timeline;
    await sleep(settleMs);
    return {
      paintMs: seen.paint - started,
      contentfulMs: seen.contentful - started,
      pssKiB: treePssKiB(app.pid),
      phases: relative(seen.phases, started),
    };
  } finally {
    await app.close();
  }
}

function serveDist(): Promise<{ url: string; close(): void }> {
  const types: Record<string, string> = {
    '.html': 'text/html',
    '.js': 'text/javascript',
    '.css': 'text/css',
    '.woff2': 'font/woff2',
    '.woff': 'font/woff',
    '.wasm': 'application/wasm',
    '.svg': 'image/svg+xml',
    '.png': 'image/png',
  };
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname));
    const file = join(dist, path.endsWith('/') ? `${path}index.html` : path);
    if (!file.startsWith(dist) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      resolve({ url: `http://127.0.0.1:${port}/`, close: () => server.close() });
    });
  });
}

async function sampleChromium(url: string): Promise<Sample> {
  const port = await freePort();
  const profile = mkdtempSync(join(tmpdir(), 'lumeno-bench-chromium-'));
  const args = [
    '--headless',
    `--remote-debugging-port=${port}`,
    `--user-data-dir=${profile}`,
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
    '--disable-quic',
    '--window-size=1632,918',
    ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
    url,
  ];
  const started = Date.now();
  const child = spawn('chromium', args, { stdio: 'ignore' });
  try {
    let browser;
    for (let i = 0; i < 300 && !browser; i++) {
      browser = await puppeteer
        .connect({ browserURL: `http://127.0.0.1:${port}` })
        .catch(() => undefined);
      if (!browser) await sleep(50);
    }
    if (!browser) throw new Error('chromium did not open its DevTools endpoint');
    let page;
    for (let i = 0; i < 300 && !page; i++) {
      page = (await browser.pages()).find((p) => p.url().startsWith(url));
      if (!page) await sleep(50);
    }
    if (!page) throw new Error('chromium did not open the page');
    const seen = (await page.evaluate(timeline)) as Timeline;
    await sleep(settleMs);
    const pssKiB = treePssKiB(child.pid!);
    await browser.disconnect();
    return {
      paintMs: seen.paint - started,
      contentfulMs: seen.contentful - started,
      pssKiB,
      phases: relative(seen.phases, started),
    };
  } finally {
    child.kill('SIGTERM');
    await new Promise((r) => child.once('exit', r));
    // Chromium's helpers may still be writing into the profile for a moment after it exits.
    for (let i = 0; i < 20; i++) {
      try {
        rmSync(profile, { recursive: true, force: true });
        break;
      } catch {
        await sleep(250);
      }
    }
  }
}

const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

async function main() {
  if (!existsSync(binary)) throw new Error(`no executable at ${binary}; run scripts/build first`);
  if (!existsSync(join(dist, 'index.html'))) throw new Error(`no front-end build at ${dist}`);
  const server = await serveDist();
  const app: Sample[] = [];
  const chromium: Sample[] = [];
  try {
    for (let i = 0; i < runs; i++) {
      app.push(await sampleApp());
      chromium.push(await sampleChromium(server.url));
    }
  } finally {
    server.close();
    stopDisplay();
  }
  const ms = (values: number[]) =>
    `${values.map((v) => Math.round(v)).join('/')} ms (median ${Math.round(median(values))})`;
  const row = (name: string, samples: Sample[]) =>
    `${name.padEnd(9)} first paint ${ms(samples.map((s) => s.paintMs))}; ` +
    `first contentful paint ${ms(samples.map((s) => s.contentfulMs))}; ` +
    `PSS ${samples.map((s) => (s.pssKiB / 1024).toFixed(0)).join('/')} MiB (median ${(median(samples.map((s) => s.pssKiB)) / 1024).toFixed(0)})`;
  const ratio = (pick: (s: Sample) => number) =>
    (median(app.map(pick)) / median(chromium.map(pick))).toFixed(2);
  console.log(
    `start-up benchmark, ${runs} run(s) each, PSS measured ${settleMs} ms after the contentful paint`,
  );
  console.log(row('app', app));
  console.log(row('chromium', chromium));
  // Where the time goes: each phase's median, in ms from process start.
  const phases = (name: string, samples: Sample[]) => {
    const names = [...new Set(samples.flatMap((s) => Object.keys(s.phases)))];
    const parts = names.map((phase) => {
      const values = samples.map((s) => s.phases[phase]).filter((v) => v !== undefined);
      return `${phase} ${Math.round(median(values as number[]))}`;
    });
    parts.push(`first paint ${Math.round(median(samples.map((s) => s.paintMs)))}`);
    parts.push(`first contentful paint ${Math.round(median(samples.map((s) => s.contentfulMs)))}`);
    return `${name.padEnd(9)} phases, median ms from process start: ${parts.join(', ')}`;
  };
  console.log(phases('app', app));
  console.log(phases('chromium', chromium));
  console.log(
    `ratio app/chromium: first paint ${ratio((s) => s.paintMs)}, first contentful paint ${ratio((s) => s.contentfulMs)}, PSS ${ratio((s) => s.pssKiB)}`,
  );
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
