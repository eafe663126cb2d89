import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { ConsoleMessage, HTTPResponse } from 'puppeteer-core';
import { methodTable, startApp, stopDisplay, type RunningApp } from '../lib/app.ts';
import type { PageWindow } from '../lib/binding.ts';

const KEY = '0123456789abcdef0123456789abcdef';
const IV = '000102030405060708090a0b0c0d0e0f';

after(() => stopDisplay());

describe('the window and its page', () => {
  let app: RunningApp;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    await app.close();
  });

  test('serves the embedded front end on a secure origin with its policy', async () => {
    const facts = await app.page.evaluate(() => {
      // fetch() does not reach the custom scheme in this engine; XHR does.
      const xhr = new XMLHttpRequest();
      xhr.open('GET', '/', false);
      xhr.send();
      const served = new DOMParser().parseFromString(xhr.responseText, 'text/html');
      return {
        origin: location.origin,
        secure: window.isSecureContext,
        servedTitle: served.title,
        policy:
          served
            .querySelector('meta[http-equiv="Content-Security-Policy"]')
            ?.getAttribute('content') ?? '',
        scripts: Array.from(served.querySelectorAll('script[type="module"]')).map((s) =>
          s.getAttribute('src'),
        ),
        sheets: Array.from(served.querySelectorAll('link[rel="stylesheet"]')).map((s) =>
          s.getAttribute('href'),
        ),
        rootChildren: document.getElementById('root')?.childElementCount ?? -1,
      };
    });
    assert.equal(facts.origin, 'lumeno://app');
    assert.equal(facts.secure, true);
    assert.equal(facts.servedTitle, 'Lumeno');
    assert.match(facts.policy, /default-src 'self'/);
    assert.equal(facts.scripts.length, 1);
    assert.match(facts.scripts[0] ?? '', /^\/assets\/index-[\w-]+\.js$/);
    assert.equal(facts.sheets.length, 1);
    assert.match(facts.sheets[0] ?? '', /^\/assets\/[\w-]+\.css$/);
    // The bundle ran under the policy and drew the start screen.
    assert.ok(facts.rootChildren > 0, 'the script rendered into #root');
  });

  test('a bound call resolves with the native result', async () => {
    const plain = await app.page.evaluate(
      (data, key) => (window as unknown as PageWindow).lumeno.App.AesCbcDecrypt!(data, key),
      `${IV}:15bf87a7f3e68c77c6d0b96ad4b1f144`,
      KEY,
    );
    assert.equal(plain, 'abcdefghijklm');
    assert.equal(
      await app.page.evaluate(() => (window as unknown as PageWindow).lumeno.App.GetPlatform!()),
      'linux',
    );
  });

  test('a failing call rejects with an Error carrying exactly the native text', async () => {
    const outcome = await app.page.evaluate(
      async (data, key) => {
        try {
          await (window as unknown as PageWindow).lumeno.App.AesCbcDecrypt!(data, key);
          return { rejected: false, isError: false, message: '' };
        } catch (error) {
          return {
            rejected: true,
            isError: error instanceof Error,
            message: (error as Error).message,
          };
        }
      },
      '000102030405060708090a0b0c0d0e:15bf87a7f3e68c77c6d0b96ad4b1f144',
      KEY,
    );
    assert.deepEqual(outcome, { rejected: true, isError: true, message: 'bad iv length 15' });
  });

  test('only bound methods exist on the page', async () => {
    const names = await app.page.evaluate(() =>
      Object.keys((window as unknown as PageWindow).lumeno.App),
    );
    const table = methodTable();
    assert.ok(table.methods.includes('GetPlatform'), 'the generated table lists the methods');
    assert.deepEqual(names.sort(), [...table.methods, ...table.debugHooks].sort());
    assert.equal(
      await app.page.evaluate(
        () => typeof (window as unknown as PageWindow).lumeno.App.NoSuchMethod,
      ),
      'undefined',
    );
  });

  test('a blocked call does not hold up the others', async () => {
    const order = await app.page.evaluate(async () => {
      const seen: string[] = [];
      const slow = (window as unknown as PageWindow).lumeno.App.DebugSleep!(3000).then(() =>
        seen.push('slow'),
      );
      await (window as unknown as PageWindow).lumeno.App.GetPlatform!().then(() =>
        seen.push('fast'),
      );
      await slow;
      return seen;
    });
    assert.deepEqual(order, ['fast', 'slow']);
  });

  test('an event emitted natively reaches EventsOn listeners until they unsubscribe', async () => {
    const received = await app.page.evaluate(async () => {
      const got: unknown[] = [];
      const off = (window as unknown as PageWindow).lumeno.EventsOn('hls:bridge:fetch', (payload) =>
        got.push(payload),
      );
      const payload = { reqId: 'r1', sessionId: 's1', url: 'https://x/seg.ts' };
      await (window as unknown as PageWindow).lumeno.App.DebugEmitEvent!(
        'hls:bridge:fetch',
        JSON.stringify(payload),
      );
      await (window as unknown as PageWindow).lumeno.App.DebugEmitEvent!(
        'conf:tunnel',
        JSON.stringify({ op: 'close', sid: 'z' }),
      );
      const deadline = Date.now() + 5000;
      while (got.length === 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
      off();
      // A listener still subscribed shows when the next event has been delivered.
      let delivered = false;
      const offWitness = (window as unknown as PageWindow).lumeno.EventsOn(
        'hls:bridge:fetch',
        () => (delivered = true),
      );
      await (window as unknown as PageWindow).lumeno.App.DebugEmitEvent!(
        'hls:bridge:fetch',
        JSON.stringify({ reqId: 'r2' }),
      );
      const witnessDeadline = Date.now() + 5000;
      while (!delivered && Date.now() < witnessDeadline)
        await new Promise((r) => setTimeout(r, 20));
      offWitness();
      return delivered ? got : ['the second event never arrived'];
    });
    assert.deepEqual(received, [{ reqId: 'r1', sessionId: 's1', url: 'https://x/seg.ts' }]);
  });

  test('X11 screen frames are JPEG pictures no wider than asked', async () => {
    const frame = await app.page.evaluate(async () => {
      const type = await (window as unknown as PageWindow).lumeno.App.LinuxSessionType!();
      const b64 = (await (window as unknown as PageWindow).lumeno.App.X11ScreenFrame!(
        640,
        60,
      )) as string;
      const image = new Image();
      image.src = `data:image/jpeg;base64,${b64}`;
      await image.decode();
      return { type, width: image.naturalWidth, height: image.naturalHeight };
    });
    assert.equal(frame.type, 'x11');
    assert.equal(frame.width, 640);
    assert.ok(frame.height > 0);
  });

  test('the document is fetched anew on every load, never from a cache', async () => {
    const policyViolations: string[] = [];
    const onConsole = (message: ConsoleMessage) => {
      if (message.text().includes('Content Security Policy')) policyViolations.push(message.text());
    };
    app.page.on('console', onConsole);
    const documents: HTTPResponse[] = [];
    const listener = (response: HTTPResponse) => {
      if (response.request().resourceType() === 'document') documents.push(response);
    };
    app.page.on('response', listener);
    await app.page.reload({ waitUntil: 'load' });
    await app.page.reload({ waitUntil: 'load' });
    app.page.off('response', listener);
    app.page.off('console', onConsole);
    assert.deepEqual(policyViolations, [], 'the page runs within its policy');
    assert.equal(documents.length, 2);
    for (const response of documents) {
      assert.match(response.url(), /^lumeno:\/\/app\/(#.*)?$/);
      assert.equal(response.status(), 200);
      assert.equal(response.fromCache(), false);
    }
    assert.equal(
      await app.page.evaluate(() => typeof (window as unknown as PageWindow).lumeno.App.GetEnv),
      'function',
    );
  });

  test('web links leave the window; the view stays on its origin', async () => {
    await app.page.evaluate(() => {
      const link = document.createElement('a');
      link.href = 'https://example.com/';
      link.textContent = 'out';
      document.body.appendChild(link);
      link.click();
      window.open('https://example.org/popup', '_blank');
      window.open('file:///etc/passwd', '_blank');
      // Requests are decided in order: once this one is handed out, the file URL was decided.
      window.open('https://example.net/last', '_blank');
    });
    const deadline = Date.now() + 5000;
    while (!app.openedUrls().includes('https://example.net/last') && Date.now() < deadline)
      await new Promise((r) => setTimeout(r, 50));
    while (app.openedUrls().length < 3 && Date.now() < deadline)
      await new Promise((r) => setTimeout(r, 50));
    assert.deepEqual(app.openedUrls().sort(), [
      'https://example.com/',
      'https://example.net/last',
      'https://example.org/popup',
    ]);
    assert.equal(
      await app.page.evaluate(() => location.origin + location.pathname),
      'lumeno://app/',
    );
  });

  test('a screenshot of the start screen is kept', async () => {
    const path = await app.screenshot('start-screen');
    assert.ok(statSync(path).size > 1000);
  });
});

describe('window size memory', () => {
  let home: string;
  before(() => {
    home = mkdtempSync(join(tmpdir(), 'lumeno-e2e-size-'));
  });
  after(() => rmSync(home, { recursive: true, force: true }));

  test('first start takes 85 % of the screen and SIGTERM saves it', async () => {
    const app = await startApp({ home });
    const size = await app.page.evaluate(() => [window.innerWidth, window.innerHeight]);
    assert.deepEqual(size, [1632, 918]);
    await app.page.evaluate(() => localStorage.setItem('e2e:kept', 'yes'));
    assert.equal(await app.close('SIGTERM'), 0);
    assert.equal(readFileSync(app.windowStateFile, 'utf8'), '{"width":1632,"height":918}');
  });

  test('a saved size is restored and SIGINT saves the window again', async () => {
    const file = join(home, '.config', 'SentrovaDesktop2', 'window.json');
    mkdirSync(join(home, '.config', 'SentrovaDesktop2'), { recursive: true });
    writeFileSync(file, '{"width":1000,"height":700}');
    const app = await startApp({ home });
    const size = await app.page.evaluate(() => [window.innerWidth, window.innerHeight]);
    assert.deepEqual(size, [1000, 700]);
    // The web profile is a named one on disk: what the page stored survives a restart, and the
    // profile remembers which front-end build it last showed.
    assert.equal(await app.page.evaluate(() => localStorage.getItem('e2e:kept')), 'yes');
    const marker = join(
      app.dataDir,
      'SentrovaDesktop2',
      'QtWebEngine',
      'SentrovaDesktop2',
      'embedded-build-id',
    );
    assert.match(readFileSync(marker, 'utf8'), /^[0-9a-f]{64}$/);
    const logs = await app.page.evaluate(() =>
      (window as unknown as PageWindow).lumeno.App.GetGoLogs?.(),
    );
    if (typeof logs === 'string') assert.match(logs, /INFO \| window restored to 1000x700/);
    writeFileSync(file, 'stale');
    assert.equal(await app.close('SIGINT'), 0);
    assert.equal(readFileSync(file, 'utf8'), '{"width":1000,"height":700}');
  });

  test('quitting from native code takes the same road as closing the window', async () => {
    const file = join(home, '.config', 'SentrovaDesktop2', 'window.json');
    writeFileSync(file, '{"width":1100,"height":650}');
    const app = await startApp({ home });
    writeFileSync(file, 'stale');
    await app.page.evaluate(() => {
      void (window as unknown as PageWindow).lumeno.App.DebugQuit!();
    });
    assert.equal(await app.exited(), 0);
    assert.equal(readFileSync(file, 'utf8'), '{"width":1100,"height":650}');
    await app.close();
  });

  test('closing while calls wait ends them and exits cleanly', async () => {
    const app = await startApp({ home });
    await app.page.evaluate(() => {
      const bound = (window as unknown as PageWindow).lumeno.App;
      for (let i = 0; i < 40; i += 1) void bound.DebugSleep!(60000).catch(() => undefined);
    });
    const started = Date.now();
    // The harness kills after 15 s; a close that waited out the calls would not return 0.
    assert.equal(await app.close('SIGTERM'), 0);
    assert.ok(Date.now() - started < 15000);
  });
});
