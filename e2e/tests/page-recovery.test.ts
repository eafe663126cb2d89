import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { startApp, stopDisplay, type RunningApp } from '../lib/app.ts';
import type { PageWindow } from '../lib/binding.ts';

after(() => stopDisplay());

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function until<T>(what: string, probe: () => Promise<T | undefined>, ms = 60000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

function withTimeout<T>(promise: Promise<T>, ms: number): Promise<T | undefined> {
  return Promise.race([promise, sleep(ms).then(() => undefined)]);
}

// The app's renderer processes. The engine forks them from its zygote processes (children of
// the app) and they keep the zygote's command line: they are the app's grandchildren.
function rendererPids(appPid: number): number[] {
  const parents = new Map<number, number>();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(name), Number(fields[1]));
    } catch {
      // the process ended meanwhile
    }
  }
  return [...parents.keys()].filter((pid) => {
    const parent = parents.get(pid);
    return parent !== undefined && parent !== appPid && parents.get(parent) === appPid;
  });
}

// The app's page as it is now, once it answers a native call.
async function answeringPage(app: RunningApp): Promise<Page> {
  return until('the page to answer a native call', async () => {
    for (const page of await app.browser.pages()) {
      if (!page.url().startsWith('lumeno://app/')) continue;
      const platform = await withTimeout(
        page.evaluate(() => (window as unknown as PageWindow).lumeno.App.GetPlatform!()),
        5000,
      );
      if (platform === 'linux') return page;
    }
    return undefined;
  });
}

async function killRenderer(app: RunningApp): Promise<number> {
  const pids = await until('a renderer process', async () => {
    const found = rendererPids(app.pid);
    return found.length > 0 ? found : undefined;
  });
  for (const pid of pids) process.kill(pid, 'SIGKILL');
  return pids[0];
}

describe('a dead page', () => {
  let app: RunningApp;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    await app.close();
  });

  test('comes back in the same window after its renderer is killed, keeping native state', async () => {
    let page = await answeringPage(app);
    const bridge = () =>
      page.evaluate(() => (window as unknown as PageWindow).lumeno.App.HlsBridgeStart!());
    const bridgeBefore = await bridge();
    const first = await killRenderer(app);
    page = await until('a new renderer', async () => {
      const now = rendererPids(app.pid);
      return now.length > 0 && !now.includes(first) ? answeringPage(app) : undefined;
    });
    await until('the app to be drawn again', async () =>
      (await page.evaluate(() => document.getElementById('root')?.childElementCount ?? 0)) > 0
        ? true
        : undefined,
    );
    assert.match(
      app.output(),
      /page: the renderer process ended \(killed, exit code \d+\); reloading/,
    );
    const logs = (await page.evaluate(() =>
      (window as unknown as PageWindow).lumeno.App.GetGoLogs!(),
    )) as string;
    assert.match(logs, /ERROR \| page: the renderer process ended \(killed/);
    // The same process with its native services: the bridge started before is still there.
    assert.equal(await bridge(), bridgeBefore);
  });

  test('a second death right after asks the user instead of reloading in a loop', async () => {
    const before = rendererPids(app.pid);
    await killRenderer(app);
    await until('the question', async () =>
      /renderer process ended again \(killed, exit code \d+\); asking before reloading/.test(
        app.output(),
      )
        ? true
        : undefined,
    );
    // Nothing reloads behind the question: no renderer takes the dead one's place.
    await sleep(1500);
    assert.deepEqual(
      rendererPids(app.pid).filter((pid) => !before.includes(pid)),
      [],
    );
    // The window with its question still ends like any other.
    assert.equal(await app.close('SIGTERM'), 0);
  });
});

describe('the main frame stays on the app', () => {
  let app: RunningApp;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    await app.close();
  });

  const targets = [
    'about:blank',
    'about:srcdoc',
    'data:text/html,<h1>elsewhere</h1>',
    'file:///etc/hostname',
    'javascript:document.body.innerHTML="gone"',
    'blob:',
    'chrome://version',
    'view-source:lumeno://app/',
  ];
  for (const target of targets) {
    test(`location.href = ${target.split(',')[0]}`, async () => {
      const page = await answeringPage(app);
      await page.evaluate((to) => {
        const url =
          to === 'blob:'
            ? URL.createObjectURL(new Blob(['<p>blob page</p>'], { type: 'text/html' }))
            : to;
        setTimeout(() => (location.href = url), 0);
      }, target);
      // A refused navigation leaves no trace to wait for: give it time to have happened.
      await sleep(800);
      const back = await answeringPage(app);
      if (target === 'about:blank') {
        // This one commits without being asked about; the app is loaded again.
        const logs = (await back.evaluate(() =>
          (window as unknown as PageWindow).lumeno.App.GetGoLogs!(),
        )) as string;
        assert.match(logs, /page: the main frame left the app for about; loading the app again/);
      }
      assert.equal(await back.evaluate(() => location.origin + location.pathname), 'lumeno://app/');
      await until('the app to be drawn', async () =>
        (await back.evaluate(() => document.getElementById('root')?.childElementCount ?? 0)) > 0
          ? true
          : undefined,
      );
    });
  }

  test('web links still go to the system browser', async () => {
    const page = await answeringPage(app);
    await page.evaluate(() => setTimeout(() => (location.href = 'https://example.net/x'), 0));
    await until('the browser to be asked', async () =>
      app.openedUrls().includes('https://example.net/x') ? true : undefined,
    );
    const back = await answeringPage(app);
    assert.equal(await back.evaluate(() => location.origin), 'lumeno://app');
  });
});

describe('an unfinished streamed save', () => {
  let downloads: string;
  before(() => {
    downloads = mkdtempSync(join(tmpdir(), 'lumeno-e2e-downloads-'));
  });
  after(() => rmSync(downloads, { recursive: true, force: true }));

  async function startSave(app: RunningApp, name: string) {
    const page = await answeringPage(app);
    await page.evaluate(async (file) => {
      const api = (window as unknown as PageWindow).lumeno.App;
      const id = await api.SaveFileStart!(file);
      await api.SaveFileAppend!(id, btoa('first piece'));
    }, name);
  }

  const files = () => readdirSync(downloads).sort();

  test('is cleaned at the next start after a crash, and at an orderly exit', async () => {
    const home = mkdtempSync(join(tmpdir(), 'lumeno-e2e-leftovers-'));
    try {
      const env = { XDG_DOWNLOAD_DIR: downloads };
      let app = await startApp({ home, env });
      await startSave(app, 'export.webm');
      const left = files();
      assert.equal(left.length, 2, `reserved name and part file: ${left.join(', ')}`);
      assert.ok(left.includes('export.webm'));
      assert.equal(await app.close('SIGKILL'), -1);
      assert.deepEqual(files(), left, 'a killed app cannot clean up');

      app = await startApp({ home, env });
      await answeringPage(app);
      assert.deepEqual(files(), []);
      const logs = (await app.page.evaluate(() =>
        (window as unknown as PageWindow).lumeno.App.GetGoLogs!(),
      )) as string;
      assert.match(logs, /SaveFile: removed the files of 1 unfinished save\(s\)/);

      await startSave(app, 'second.webm');
      assert.equal(files().length, 2);
      assert.equal(await app.close('SIGTERM'), 0);
      assert.deepEqual(files(), []);
      assert.equal(existsSync(join(home, '.config', 'SentrovaDesktop2', 'unfinished-saves')), true);
      assert.deepEqual(
        readdirSync(join(home, '.config', 'SentrovaDesktop2', 'unfinished-saves')),
        [],
      );
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });
});
