import assert from 'node:assert/strict';
import { readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';
import { startApp, stopDisplay, type RunningApp } from '../lib/app.ts';

after(() => stopDisplay());

const warning = 'previous run did not exit cleanly';

function filesUnder(dir: string): string[] {
  let out: string[] = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) out = out.concat(filesUnder(path));
    else out.push(path);
  }
  return out;
}

// The engine commits local storage to disk on its own schedule; the page's log tail counts as
// saved once its key is in the storage files.
async function tailOnDisk(app: RunningApp): Promise<void> {
  const deadline = Date.now() + 30000;
  while (Date.now() < deadline) {
    const saved = filesUnder(app.dataDir)
      .filter((path) => path.includes('Local Storage'))
      .some((path) => readFileSync(path).includes('log:tail'));
    if (saved) return;
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error('the page never saved its log tail to disk');
}

async function pageLog(app: RunningApp): Promise<string> {
  await app.page.waitForFunction(
    () => (globalThis as unknown as { __lumenoTest?: unknown }).__lumenoTest !== undefined,
    { timeout: 20000 },
  );
  return app.page.evaluate(() => {
    const hooks = (globalThis as unknown as { __lumenoTest: { logRing: { text(): string } } })
      .__lumenoTest;
    return hooks.logRing.text();
  });
}

describe('the previous-run warning', () => {
  for (const [how, end, expected] of [
    ['closing the window', (app: RunningApp) => app.close('SIGTERM'), false],
    ['killing the process', (app: RunningApp) => app.close('SIGKILL'), true],
  ] as const) {
    test(`after ${how}, the next start ${expected ? 'warns' : 'does not warn'}`, async () => {
      const first = await startApp({ keepHome: true });
      const home = first.home;
      try {
        await pageLog(first);
        await tailOnDisk(first);
        const code = await end(first);
        if (!expected) assert.equal(code, 0, first.output());
        const second = await startApp({ home });
        try {
          const text = await pageLog(second);
          assert.equal(text.includes(warning), expected, text);
          if (expected) assert.match(text, /\[previous run\] .*app logging started/);
        } finally {
          await second.close();
        }
      } finally {
        rmSync(home, { recursive: true, force: true });
      }
    });
  }
});
