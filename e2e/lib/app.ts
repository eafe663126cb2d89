/**
 * End-to-end harness: runs the real sentrova-desktop window and attaches puppeteer-core to it.
 *
 *   import { startApp } from '../lib/app.ts';
 *   const app = await startApp({ env: { LUMENO_URL: 'http://127.0.0.1:8080' } });
 *   const title = await app.page.evaluate(() => document.title);
 *   await app.screenshot('start-screen');         // artifacts/e2e/start-screen.png
 *   const status = await app.close();             // SIGTERM: the window closes as if by the user
 *
 * startApp(options?) → Promise<RunningApp>
 *   options.env         extra environment for the app (merged over the test's own environment)
 *   options.home        reuse a home folder from an earlier run (to test what persists);
 *                       default: a fresh temporary folder, removed by close() unless keepHome
 *   options.keepHome    keep the home folder after close() (default false)
 *   options.debugHooks  bind the test-only methods DebugEmitEvent and DebugSleep (default true)
 *   options.binary      the executable; default $LUMENO_BINARY or build/bin/sentrova-desktop
 *   options.timeoutMs   how long to wait for the page (default 30000)
 *
 * RunningApp
 *   page, browser       puppeteer-core objects (the page is the app's own document)
 *   pid                 the app's process id
 *   home                the temporary home; configDir = $XDG_CONFIG_HOME, dataDir = $XDG_DATA_HOME
 *   windowStateFile     where the app keeps window.json
 *   output()            everything the process wrote to stdout and stderr so far
 *   openedUrls()        the URLs the app handed to the system browser ($BROWSER is a recorder)
 *   screenshot(name)    saves a PNG under artifacts/e2e/ and returns its path
 *   exited()            resolves with the exit code once the app has ended on its own
 *   close(signal?)      ends the app with SIGTERM (or the given signal), waits for the exit and
 *                       returns the exit code; kills it after 15 s if it does not exit
 *
 * attachApp(port, timeoutMs?) → {browser, page}: attaches to an app already running with its
 * DevTools endpoint on `port` (a program the app started itself, as after a self-update).
 *
 * ensureDisplay() → the X display to use: $DISPLAY when set, else one Xvfb (1920x1080) started
 * for this test process and stopped when it exits.
 * repoRoot, artifactsDir: the repository root and artifacts/e2e.
 *
 * methodTable(binary?) → { methods, debugHooks }: the names the build binds, as written beside
 * the executable's bin/ folder at build time (method-names.json).
 */
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer, { type Browser, type Page } from 'puppeteer-core';

export { puppeteer };

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const artifactsDir = join(repoRoot, 'artifacts', 'e2e');

function defaultBinary(): string {
  return process.env.LUMENO_BINARY ?? join(repoRoot, 'build', 'bin', 'sentrova-desktop');
}

export interface MethodTable {
  methods: string[];
  debugHooks: string[];
}

export function methodTable(binary = defaultBinary()): MethodTable {
  const file = join(dirname(binary), '..', 'method-names.json');
  return JSON.parse(readFileSync(file, 'utf8')) as MethodTable;
}

export interface StartOptions {
  env?: Record<string, string>;
  home?: string;
  keepHome?: boolean;
  debugHooks?: boolean;
  binary?: string;
  timeoutMs?: number;
}

export interface RunningApp {
  page: Page;
  browser: Browser;
  pid: number;
  debugPort: number;
  home: string;
  configDir: string;
  dataDir: string;
  windowStateFile: string;
  output(): string;
  openedUrls(): string[];
  screenshot(name: string): Promise<string>;
  exited(): Promise<number | null>;
  close(signal?: NodeJS.Signals): Promise<number | null>;
}

let xvfb: ChildProcess | undefined;
let xvfbDisplay: Promise<string> | undefined;

export function ensureDisplay(): Promise<string> {
  if (process.env.DISPLAY) return Promise.resolve(process.env.DISPLAY);
  if (!xvfbDisplay) {
    xvfbDisplay = new Promise((resolveDisplay, reject) => {
      // -displayfd: Xvfb picks a free display number and writes it once it accepts clients.
      const child = spawn(
        'Xvfb',
        ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', '-noreset'],
        {
          stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
        },
      );
      xvfb = child;
      let text = '';
      let errors = '';
      child.stderr?.on('data', (chunk: Buffer) => (errors += chunk.toString()));
      child.stdio[3]?.on('data', (chunk: Buffer) => {
        text += chunk.toString();
        if (text.includes('\n')) resolveDisplay(`:${text.trim()}`);
      });
      child.on('error', reject);
      child.on('exit', (code) => reject(new Error(`Xvfb exited (${code}): ${errors}`)));
      process.on('exit', () => child.kill('SIGTERM'));
    });
  }
  return xvfbDisplay;
}

export function stopDisplay(): void {
  xvfb?.kill('SIGTERM');
  xvfb = undefined;
  xvfbDisplay = undefined;
}

export function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolvePort(port));
    });
  });
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function connectWhenReady(
  port: number,
  deadline: number,
  exited: () => boolean,
): Promise<Browser> {
  let lastError: unknown;
  while (Date.now() < deadline) {
    if (exited()) throw new Error('the app exited before its DevTools endpoint opened');
    try {
      return await puppeteer.connect({
        browserURL: `http://127.0.0.1:${port}`,
        defaultViewport: null,
      });
    } catch (error) {
      lastError = error;
      await sleep(150);
    }
  }
  throw new Error(`no DevTools endpoint on port ${port}: ${String(lastError)}`);
}

async function findAppPage(browser: Browser, deadline: number): Promise<Page> {
  while (Date.now() < deadline) {
    for (const page of await browser.pages()) {
      if (page.url().startsWith('lumeno://app/')) return page;
    }
    await sleep(100);
  }
  throw new Error('the app page did not appear');
}

export async function attachApp(
  port: number,
  timeoutMs = 30000,
): Promise<{ browser: Browser; page: Page }> {
  const deadline = Date.now() + timeoutMs;
  const browser = await connectWhenReady(port, deadline, () => false);
  const page = await findAppPage(browser, deadline);
  await page.waitForFunction(() => document.readyState === 'complete', {
    timeout: Math.max(1000, deadline - Date.now()),
  });
  return { browser, page };
}

export async function startApp(options: StartOptions = {}): Promise<RunningApp> {
  const display = await ensureDisplay();
  const port = await freePort();
  const home = options.home ?? mkdtempSync(join(tmpdir(), 'lumeno-e2e-'));
  const configDir = join(home, '.config');
  const dataDir = join(home, '.local', 'share');
  const runtimeDir = join(home, 'runtime');
  for (const dir of [configDir, dataDir, join(home, '.cache')]) mkdirSync(dir, { recursive: true });
  mkdirSync(runtimeDir, { recursive: true, mode: 0o700 });
  const browserRecorder = join(home, 'browser.sh');
  const openedFile = join(home, 'opened-urls');
  writeFileSync(browserRecorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedFile}'\n`, {
    mode: 0o755,
  });
  const binary = options.binary ?? defaultBinary();
  const timeoutMs = options.timeoutMs ?? 30000;

  const env: Record<string, string> = {
    ...(process.env as Record<string, string>),
    DISPLAY: display,
    HOME: home,
    XDG_CONFIG_HOME: configDir,
    XDG_DATA_HOME: dataDir,
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_RUNTIME_DIR: runtimeDir,
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    // Links the app opens are recorded, never opened.
    BROWSER: browserRecorder,
    ...(options.debugHooks === false ? {} : { LUMENO_E2E_HOOKS: '1' }),
    ...options.env,
  };
  delete env.WAYLAND_DISPLAY;

  const child = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout?.on('data', (chunk: Buffer) => (output += chunk.toString()));
  child.stderr?.on('data', (chunk: Buffer) => (output += chunk.toString()));
  let exitCode: number | null | undefined;
  const exited = new Promise<number | null>((resolveExit) => {
    child.on('exit', (code, signal) => {
      exitCode = code ?? (signal ? -1 : null);
      resolveExit(exitCode);
    });
  });
  const spawnError = new Promise<never>((_, reject) => child.on('error', reject));

  const deadline = Date.now() + timeoutMs;
  let browser: Browser;
  let page: Page;
  try {
    browser = await Promise.race([
      connectWhenReady(port, deadline, () => exitCode !== undefined),
      spawnError,
    ]);
    page = await findAppPage(browser, deadline);
    await page.waitForFunction(() => document.readyState === 'complete', {
      timeout: Math.max(1000, deadline - Date.now()),
    });
  } catch (error) {
    child.kill('SIGKILL');
    await exited;
    if (!options.home && !options.keepHome) rmSync(home, { recursive: true, force: true });
    throw new Error(`${String(error)}\n--- app output ---\n${output}`);
  }

  return {
    page,
    browser,
    pid: child.pid ?? -1,
    debugPort: port,
    home,
    configDir,
    dataDir,
    windowStateFile: join(configDir, 'SentrovaDesktop2', 'window.json'),
    output: () => output,
    openedUrls: () =>
      existsSync(openedFile) ? readFileSync(openedFile, 'utf8').split('\n').filter(Boolean) : [],
    async screenshot(name: string) {
      mkdirSync(artifactsDir, { recursive: true });
      const path = join(artifactsDir, `${name}.png`);
      await page.screenshot({ path: path as `${string}.png` });
      return path;
    },
    exited: () => exited,
    async close(signal: NodeJS.Signals = 'SIGTERM') {
      await browser.disconnect().catch(() => undefined);
      if (exitCode === undefined) child.kill(signal);
      const timer = setTimeout(() => child.kill('SIGKILL'), 15000);
      const code = await exited;
      clearTimeout(timer);
      if (!options.home && !options.keepHome) rmSync(home, { recursive: true, force: true });
      return code;
    },
  };
}
