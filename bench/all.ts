/**
 * Runs every benchmark of the project and prints one table of ratios, each against its goal,
 * from this one run. A ratio past its goal is reported, never failed: the machines are shared
 * and noisy. The run fails only when a benchmark cannot run or its figure is missing, so the
 * short version in the test command keeps the benchmarks from rotting.
 *
 *   bench/all [--short]
 */
import { spawn, spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot } from '../e2e/lib/app.ts';

const short = process.argv.includes('--short');
const bin = join(process.env.LUMENO_BUILD_DIR ?? join(repoRoot, 'build'), 'bin');
const tsx = join(repoRoot, 'e2e', 'node_modules', '.bin', 'tsx');

interface Bench {
  name: string;
  command: string[];
  cwd?: string;
  // Skipped with this reason when it cannot run on this machine (a missing optional tool).
  unavailable?: () => string | undefined;
  rows: Row[];
}

interface Row {
  measure: string;
  // Skipped with this reason when this one figure cannot be had on this machine.
  unavailable?: () => string | undefined;
  // Picks the figure out of the benchmark's output.
  pattern: RegExp;
  value: (m: RegExpExecArray) => number;
  shown: (m: RegExpExecArray) => string;
  goal?: { max?: number; min?: number; text: string };
}

const num = (m: RegExpExecArray, i: number) => Number(m[i]);

const benches: Bench[] = [
  {
    name: 'bench/local-api.sh',
    command: [join(repoRoot, 'bench', 'local-api.sh'), short ? '3' : '15'],
    rows: [
      {
        measure: 'LocalApiRequest 8 MiB / page XHR, time',
        pattern:
          /8 MiB binary: LocalApiRequest median ([\d.]+) ms, page XHR median ([\d.]+) ms, ratio ([\d.]+)/,
        value: (m) => num(m, 3),
        shown: (m) => `${m[1]} ms / ${m[2]} ms`,
        goal: { max: 1.3, text: '≤ 1.3' },
      },
      {
        measure: 'LocalApiRequest 8 MiB, peak memory above idle / body',
        pattern: /8 MiB peak memory above idle: ([\d.]+) MiB \(([\d.]+) x the body\)/,
        value: (m) => num(m, 2),
        shown: (m) => `${m[1]} MiB`,
        goal: { max: 2, text: '≤ 2' },
      },
      {
        measure: "page's own XHR 8 MiB, peak memory above idle / body",
        pattern: /8 MiB peak memory above idle, page XHR: ([\d.]+) MiB \(([\d.]+) x the body\)/,
        value: (m) => num(m, 2),
        shown: (m) => `${m[1]} MiB`,
      },
      {
        measure: 'LocalApiRequest 1 KiB / page XHR, time',
        pattern:
          /1 KiB JSON: LocalApiRequest median ([\d.]+) ms, page XHR median ([\d.]+) ms, ratio ([\d.]+)/,
        value: (m) => num(m, 3),
        shown: (m) => `${m[1]} ms / ${m[2]} ms`,
      },
    ],
  },
  {
    name: 'bench/feed.sh',
    command: [join(repoRoot, 'bench', 'feed.sh'), short ? '1' : '3'],
    rows: [
      {
        measure: 'feed scroll 5,000 entries, p95 frame time / 16 ms',
        pattern:
          /feed scroll \d+ entries: .*median ([\d.]+) ms, p95 ([\d.]+) ms, p95\/16 ms ([\d.]+)/,
        value: (m) => num(m, 3),
        shown: (m) => `p95 ${m[2]} ms (median ${m[1]} ms)`,
        goal: { max: 1, text: '≤ 1' },
      },
    ],
  },
  {
    name: 'bench/startup.sh',
    command: [join(repoRoot, 'bench', 'startup.sh'), short ? '1' : '5'],
    unavailable: () =>
      spawnSyncOk('sh', ['-c', 'command -v chromium']) ? undefined : 'chromium is not installed',
    rows: [
      {
        measure: 'first contentful paint, app / Debian chromium',
        pattern:
          /ratio app\/chromium: first paint ([\d.]+), first contentful paint ([\d.]+), PSS ([\d.]+)/,
        value: (m) => num(m, 2),
        shown: (m) => `first paint ${m[1]}`,
        goal: { max: 1.1, text: '≤ 1.1' },
      },
      {
        measure: 'PSS at the sign-in screen / 250 MiB',
        pattern: /^app .*PSS [\d/]+ MiB \(median (\d+)\)/m,
        value: (m) => num(m, 1) / 250,
        shown: (m) => `${m[1]} MiB`,
        goal: { max: 1, text: '≤ 1' },
      },
    ],
  },
  {
    name: 'relay_bench',
    command: [join(bin, 'relay_bench')],
    rows: [
      {
        measure: 'HLS bridge 20 MiB segment, bridged / direct time',
        pattern: /one 20 MiB segment: .*bridged\/direct time ([\d.]+)/,
        value: (m) => num(m, 1),
        shown: () => '',
      },
      {
        measure: 'HLS bridge 20 MiB segment, peak memory / segment',
        pattern: /peak memory for one 20 MiB segment: \+([\d.]+) MiB .*\(([\d.]+) x the segment\)/,
        value: (m) => num(m, 2),
        shown: (m) => `+${m[1]} MiB`,
      },
      {
        measure: "HLS bridge 20 MiB segment, the bridge's own peak memory / segment",
        pattern: /so the bridge's own (-?[\d.]+) x the segment/,
        value: (m) => num(m, 1),
        shown: () => '',
      },
      {
        measure: 'HLS bridge 9 players, bridged / direct time',
        pattern: /9 players x 2 MiB at once: .*bridged\/direct time ([\d.]+)/,
        value: (m) => num(m, 1),
        shown: () => '',
      },
      {
        measure: 'conference tunnel 10 MiB, tunnel / raw loopback time',
        pattern: /tunnel\/raw time ([\d.]+) and ([\d.]+)/,
        value: (m) => Math.max(num(m, 1), num(m, 2)),
        shown: (m) => `to socket ${m[1]}, to page ${m[2]}`,
      },
    ],
  },
  {
    name: 'diag_bench',
    command: [join(bin, 'diag_bench'), `--benchmark_min_time=${short ? '0.05' : '0.5'}s`],
    unavailable: () =>
      existsSync(join(bin, 'diag_bench')) ? undefined : 'built without google-benchmark',
    rows: [
      {
        measure: 'log ring push, full ring / empty ring CPU time',
        pattern:
          /goLogPush median CPU time: full ring (\d+) ns, empty ring (\d+) ns, ratio full\/empty ([\d.]+)/,
        value: (m) => num(m, 3),
        shown: (m) => `${m[1]} ns / ${m[2]} ns`,
      },
    ],
  },
  {
    name: 'lan_ingest_bench',
    command: [join(bin, 'lan_ingest_bench')],
    rows: [
      {
        measure: 'mDNS ingest, pointer-chain / typical packet',
        pattern: /pointer-chain packet \(\d+ bytes\): (\d+) ns\/packet \((\d+)x typical\)/,
        value: (m) => num(m, 2),
        shown: (m) => `${m[1]} ns`,
      },
    ],
  },
  {
    name: 'bench/playback.sh',
    command: [join(repoRoot, 'bench', 'playback.sh'), ...(short ? ['--short', '1'] : ['5'])],
    unavailable: () =>
      process.getuid?.() === 0 ? undefined : 'needs root for a private network namespace',
    rows: [
      {
        measure: 'recorded clip, first frame on the LAN / 1.5 s',
        pattern: /playback start LAN: median (\d+) ms .*ratio to 1500 ms goal ([\d.]+)/,
        value: (m) => num(m, 2),
        shown: (m) => `${m[1]} ms`,
        goal: { max: 1, text: '≤ 1' },
      },
      {
        measure: 'recorded clip, first frame over the cloud / on the LAN',
        pattern: /playback start cloud: median (\d+) ms .*cloud\/LAN ([\d.]+)/,
        value: (m) => num(m, 2),
        shown: (m) => `${m[1]} ms`,
      },
      ...(['on the LAN', 'over the data channel'] as const).flatMap((road) => {
        const pattern = new RegExp(
          `recording ([\\d.]+) MiB ${road}: apiRequest median (\\d+) ms, in (\\d+) KiB ranges (\\d+) ms, engine XHR median (\\d+) ms, ratio ([\\d.]+), in ranges ([\\d.]+)`,
        );
        return [
          {
            measure: `recording ~20 MiB ${road}, apiRequest / engine XHR time`,
            pattern,
            value: (m: RegExpExecArray) => num(m, 6),
            shown: (m: RegExpExecArray) => `${m[2]} ms / ${m[5]} ms (${m[1]} MiB)`,
          },
          {
            measure: `recording ~20 MiB ${road}, ranged pieces / engine XHR time`,
            pattern,
            value: (m: RegExpExecArray) => num(m, 7),
            shown: (m: RegExpExecArray) => `${m[4]} ms in ${m[3]} KiB pieces`,
          },
        ];
      }),
      ...(['on the LAN', 'over the data channel'] as const).map((road) => ({
        measure: `export with watermark ${road}, clip seconds per second`,
        pattern: new RegExp(
          `export of a (\\d+) s clip with watermark ${road}: ([\\d.]+) s, clip seconds per second ([\\d.]+)`,
        ),
        value: (m: RegExpExecArray) => num(m, 3),
        shown: (m: RegExpExecArray) => `${m[2]} s for ${m[1]} s`,
      })),
    ],
  },
  {
    name: 'bench/link.sh',
    command: [join(repoRoot, 'bench', 'link.sh'), short ? '2' : '9'],
    unavailable: () =>
      process.getuid?.() === 0 ? undefined : 'needs root for a private network namespace',
    rows: [
      {
        measure: 'link connect to pc-connected, cloud / LAN',
        pattern: /link connect to pc-connected: cloud median ([\d.]+) ms, LAN median ([\d.]+) ms/,
        value: (m) => num(m, 1) / num(m, 2),
        shown: (m) => `${m[1]} ms / ${m[2]} ms`,
      },
      {
        measure: 'link 1 MiB answer, data channel / LAN rate',
        pattern:
          /link 1 MiB answer: data channel median [\d.]+ ms \(([\d.]+) MiB\/s\), LAN median [\d.]+ ms \(([\d.]+) MiB\/s\), channel\/LAN rate ([\d.]+)/,
        value: (m) => num(m, 3),
        shown: (m) => `${m[1]} MiB/s / ${m[2]} MiB/s`,
        goal: { min: 0.5, text: '≥ 0.5' },
      },
      {
        measure: 'link small GET round trip, data channel / LAN',
        pattern:
          /link small GET round trip: data channel median ([\d.]+) ms, LAN median ([\d.]+) ms .*channel\/LAN ([\d.]+)/,
        value: (m) => num(m, 3),
        shown: (m) => `${m[1]} ms / ${m[2]} ms`,
      },
    ],
  },
  {
    name: 'bench/live-view.ts',
    command: [tsx, join(repoRoot, 'bench', 'live-view.ts'), ...(short ? ['--short'] : [])],
    rows: [
      {
        measure: 'live view, first frame on the LAN road, slowest of 9 tiles / 1 s',
        pattern:
          /first frame LAN road: median (\d+) ms, slowest (\d+) ms, slowest \/ 1000 ms goal ([\d.]+)/,
        value: (m) => num(m, 3),
        shown: (m) => `slowest ${m[2]} ms (median ${m[1]} ms)`,
        goal: { max: 1, text: '≤ 1' },
      },
      {
        measure: 'live view, first frame on the cloud road, slowest of 4 tiles / 2 s',
        pattern:
          /first frame cloud road: median (\d+) ms, slowest (\d+) ms, slowest \/ 2000 ms goal ([\d.]+)/,
        value: (m) => num(m, 3),
        shown: (m) => `slowest ${m[2]} ms (median ${m[1]} ms)`,
        goal: { max: 1, text: '≤ 1' },
      },
      {
        measure: 'nine live tiles, CPU of the app / Debian chromium, plain page',
        unavailable: () =>
          spawnSyncOk('sh', ['-c', 'command -v chromium'])
            ? undefined
            : 'chromium is not installed',
        pattern:
          /CPU over \d+ s: app (\d+) % of a core, chromium plain page (\d+) %, ratio app\/chromium ([\d.]+)/,
        value: (m) => num(m, 3),
        shown: (m) => `${m[1]} % / ${m[2]} % of a core`,
        goal: { max: 1.1, text: '≤ 1.1' },
      },
      {
        measure: short
          ? 'nine live tiles, PSS after 15 s / after 5 s'
          : 'nine live tiles, PSS after 10 min / after 1 min',
        pattern: /PSS after \d+ s \/ after \d+ s: (\d+) MiB \/ (\d+) MiB, ratio ([\d.]+)/,
        value: (m) => num(m, 3),
        shown: (m) => `${m[1]} MiB / ${m[2]} MiB`,
        goal: { max: 1.05, text: '≤ 1.05' },
      },
    ],
  },
  {
    name: 'testbed/bench/nine-streams.ts',
    command: [tsx, join('bench', 'nine-streams.ts'), short ? '5' : '60'],
    cwd: join(repoRoot, 'testbed'),
    rows: [
      {
        measure: 'nine live streams, lowest frame rate / target',
        pattern: /lowest frame rate \/ target: ([\d.]+)/,
        value: (m) => num(m, 1),
        shown: () => '',
      },
    ],
  },
];

function spawnSyncOk(cmd: string, args: string[]): boolean {
  return spawnSync(cmd, args).status === 0;
}

function run(bench: Bench): Promise<{ output: string; code: number | null }> {
  return new Promise((resolve) => {
    const child = spawn(bench.command[0]!, bench.command.slice(1), {
      cwd: bench.cwd ?? repoRoot,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    const take = (chunk: Buffer) => {
      output += chunk.toString();
      process.stderr.write(chunk);
    };
    child.stdout.on('data', take);
    child.stderr.on('data', take);
    child.on('error', (error) => resolve({ output: output + String(error), code: -1 }));
    child.on('exit', (code) => resolve({ output, code }));
  });
}

interface Line {
  measure: string;
  figure: string;
  ratio: string;
  goal: string;
  verdict: string;
}

async function main(): Promise<void> {
  const lines: Line[] = [];
  const broken: string[] = [];
  for (const bench of benches) {
    const why = bench.unavailable?.();
    if (why) {
      for (const row of bench.rows) {
        lines.push({
          measure: row.measure,
          figure: '',
          ratio: 'skipped',
          goal: row.goal?.text ?? '—',
          verdict: why,
        });
      }
      continue;
    }
    process.stderr.write(`\n=== ${bench.name}\n`);
    const { output, code } = await run(bench);
    if (code !== 0) broken.push(`${bench.name} exited with ${code}`);
    for (const row of bench.rows) {
      const rowWhy = row.unavailable?.();
      if (rowWhy) {
        lines.push({
          measure: row.measure,
          figure: '',
          ratio: 'skipped',
          goal: row.goal?.text ?? '—',
          verdict: rowWhy,
        });
        continue;
      }
      const m = row.pattern.exec(output);
      if (!m) {
        broken.push(`${bench.name} printed no figure for "${row.measure}"`);
        lines.push({
          measure: row.measure,
          figure: '',
          ratio: 'missing',
          goal: row.goal?.text ?? '—',
          verdict: '',
        });
        continue;
      }
      const ratio = row.value(m);
      const goal = row.goal;
      const met =
        goal === undefined
          ? 'no goal set'
          : (goal.max === undefined || ratio <= goal.max) &&
              (goal.min === undefined || ratio >= goal.min)
            ? 'met'
            : 'NOT met';
      lines.push({
        measure: row.measure,
        figure: row.shown(m),
        ratio: ratio.toFixed(2),
        goal: goal?.text ?? '—',
        verdict: met,
      });
    }
  }
  const widths = {
    measure: Math.max(7, ...lines.map((l) => l.measure.length)),
    ratio: Math.max(5, ...lines.map((l) => l.ratio.length)),
    goal: Math.max(4, ...lines.map((l) => l.goal.length)),
    verdict: Math.max(7, ...lines.map((l) => l.verdict.length)),
  };
  const format = (l: Line) =>
    `${l.measure.padEnd(widths.measure)}  ${l.ratio.padStart(widths.ratio)}  ${l.goal.padEnd(widths.goal)}  ${l.verdict.padEnd(widths.verdict)}  ${l.figure}`;
  console.log(`\nbenchmarks${short ? ' (short run)' : ''}, one run, ${new Date().toISOString()}`);
  console.log(
    format({
      measure: 'measure',
      ratio: 'ratio',
      goal: 'goal',
      verdict: 'verdict',
      figure: 'figures',
    }),
  );
  for (const l of lines) console.log(format(l));
  if (broken.length > 0) {
    console.error(`\nbenchmarks that did not run to their figures:\n  ${broken.join('\n  ')}`);
    process.exit(1);
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
