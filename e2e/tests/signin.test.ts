import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { startStandIns, type StandIns, type User } from '../../testbed/src/index.ts';
import { startKeyring, type Keyring } from '../../testbed/src/keyring.ts';
import { startApp, stopDisplay, type RunningApp } from '../lib/app.ts';
import { settled, signIn } from '../lib/session.ts';

interface Lumeno {
  App: Record<string, ((...args: unknown[]) => Promise<unknown>) | undefined>;
}
declare global {
  interface Window {
    lumeno: Lumeno;
  }
}

// Plays the user's browser during a browser sign-in: opens the authorization address and
// submits the identity server's form, which redirects to the app's loopback callback.
function browserScript(dir: string): string {
  const path = join(dir, 'browser.sh');
  writeFileSync(
    path,
    `#!/bin/bash
url="$1"
jar=$(mktemp)
page=$(curl -s -L -c "$jar" -b "$jar" -w '\\n%{url_effective}' "$url")
final=$(printf '%s' "$page" | tail -n 1)
action=$(printf '%s' "$page" | grep -o 'action="[^"]*"' | head -n 1 | sed -e 's/^action="//' -e 's/"$//' -e 's/&amp;/\\&/g')
case "$action" in /*) action="$(printf '%s' "$final" | grep -oE '^https?://[^/]+')$action" ;; esac
curl -s -L -o /dev/null -c "$jar" -b "$jar" --data-urlencode "username=$E2E_BROWSER_USER" --data-urlencode "password=$E2E_BROWSER_PASSWORD" "$action"
rm -f "$jar"
`,
  );
  chmodSync(path, 0o755);
  return path;
}

const hash = (page: Page) => page.evaluate(() => location.hash);
const secret = (page: Page, key: string) =>
  page.evaluate(
    async (k) => ((await window.lumeno.App.SecureStoreGet!(k)) as string | null) ?? null,
    key,
  );

async function waitForHash(page: Page, expected: string) {
  await page.waitForFunction((h) => location.hash === h, { timeout: 20000 }, expected);
}

async function shoot(app: RunningApp, name: string, width: number, height: number, dark: boolean) {
  await app.page.setViewport({ width, height });
  await app.page.evaluate((d) => {
    if (d) localStorage.setItem('appTheme', 'dark');
    else localStorage.removeItem('appTheme');
  }, dark);
  await app.page.reload();
  await app.page.waitForFunction(() => !document.querySelector('.start-screen'), {
    timeout: 20000,
  });
  await settled(app.page);
  await app.screenshot(name);
}

after(() => stopDisplay());

describe('signing in against the stand-ins', () => {
  let standIns: StandIns;
  let keyring: Keyring;
  let user: User;
  let work: string;
  let home: string | undefined;
  const password = 'correct horse 9';
  const env = () => ({
    ...standIns.env,
    DBUS_SESSION_BUS_ADDRESS: keyring.address,
    E2E_BROWSER_USER: user.email,
    E2E_BROWSER_PASSWORD: password,
    BROWSER: browserScript(work),
  });

  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'lumeno-signin-'));
    standIns = await startStandIns({ turn: false, control: false });
    user = standIns.createUser({
      email: 'ana@example.com',
      password,
      givenName: 'Ana',
      familyName: 'Lopez',
    });
    standIns.createAppliance(user.id, { name: 'Front gate' });
    keyring = await startKeyring();
  });
  after(async () => {
    await standIns.stop();
    await keyring.stop();
    if (home) rmSync(home, { recursive: true, force: true });
    rmSync(work, { recursive: true, force: true });
  });

  test('password sign-in lands on /devices with the tokens in the credential store', async () => {
    const app = await startApp({ env: env(), keepHome: true });
    home = app.home;
    try {
      await shoot(app, 'signin-light-1440x860', 1440, 860, false);
      await shoot(app, 'signin-dark-900x600', 900, 600, true);
      await shoot(app, 'signin-light-900x600', 900, 600, false);
      await shoot(app, 'signin-dark-1440x860', 1440, 860, true);
      await signIn(app.page, user.email, password);
      await waitForHash(app.page, '#/devices');
      assert.equal(
        await app.page.evaluate(() => window.lumeno.App.SecureStoreBackend!()),
        'secret-service',
      );
      const refresh = await secret(app.page, 'refreshToken');
      assert.ok(refresh && refresh.length > 20);
      const stored = await app.page.evaluate(() => JSON.stringify({ ...localStorage }));
      assert.ok(!stored.includes(refresh), 'the refresh token must not be in local storage');
      assert.ok(!stored.includes('"secure:'), 'no clear-text secure keys');
      await shoot(app, 'shell-light-1440x860', 1440, 860, false);
      await shoot(app, 'shell-dark-900x600', 900, 600, true);
      await shoot(app, 'shell-light-900x600', 900, 600, false);
      await shoot(app, 'shell-dark-1440x860', 1440, 860, true);
    } finally {
      await app.close();
    }
  });

  test('a restart restores the session', async () => {
    const app = await startApp({ env: env(), home });
    try {
      // The account's only appliance is the start-up pick, so its dashboard opens.
      await app.page.waitForFunction(() => location.hash.startsWith('#/device/'), {
        timeout: 20000,
      });
      await app.page.waitForSelector('nav[aria-label="Main"]');
    } finally {
      await app.close();
    }
  });

  test('the log export holds the page and native logs and no token', async () => {
    const app = await startApp({ env: env(), home });
    try {
      await app.page.waitForFunction(() => location.hash.startsWith('#/device/'), {
        timeout: 20000,
      });
      await app.page.evaluate(() => {
        location.hash = '#/profile';
      });
      await app.page.waitForSelector('.profile-card');
      await app.page.keyboard.down('Control');
      await app.page.keyboard.press('KeyB');
      await app.page.keyboard.up('Control');
      const button = await app.page.waitForSelector('xpath///button[contains(., "Download logs")]');
      await button!.click();
      const result = await app.page.waitForSelector('[data-testid="log-result"] code', {
        timeout: 20000,
      });
      const archive = (await result!.evaluate((el) => el.textContent)) ?? '';
      assert.match(archive, /\.tar\.gz$/);
      const out = mkdtempSync(join(work, 'logs-'));
      assert.equal(spawnSync('tar', ['-xzf', archive, '-C', out]).status, 0);
      const files = listFiles(out);
      const page = files.find((f) => f.endsWith('/desktop.log'));
      const native = files.find((f) => f.endsWith('/desktop_go.log'));
      assert.ok(page && native, `archive entries: ${files.join(', ')}`);
      const tokens = [
        await secret(app.page, 'accessToken'),
        await secret(app.page, 'refreshToken'),
      ];
      for (const file of [page, native]) {
        const text = readFileSync(file, 'utf8');
        assert.ok(text.length > 0);
        for (const token of tokens)
          assert.ok(token && !text.includes(token), `${file} leaks a token`);
      }
      assert.match(readFileSync(page, 'utf8'), /keycloak|session restore/);
    } finally {
      await app.close();
    }
  });

  test('signing out removes the tokens from the credential store', async () => {
    const app = await startApp({ env: env(), home });
    try {
      await app.page.waitForFunction(() => location.hash.startsWith('#/device/'), {
        timeout: 20000,
      });
      await app.page.evaluate(() => {
        location.hash = '#/profile';
      });
      const logout = await app.page.waitForSelector('xpath///button[contains(., "Log Out")]');
      await logout!.click();
      const ok = await app.page.waitForSelector(
        'xpath///div[@role="alertdialog"]//button[contains(., "Log Out")]',
      );
      await ok!.click();
      await waitForHash(app.page, '#/login');
      assert.equal(await secret(app.page, 'accessToken'), null);
      assert.equal(await secret(app.page, 'refreshToken'), null);
    } finally {
      await app.close();
    }
  });

  test('browser sign-in completes through the system browser', async () => {
    const app = await startApp({ env: env(), home });
    try {
      const button = await app.page.waitForSelector(
        'xpath///button[contains(., "Sign in via browser instead")]',
        {
          timeout: 20000,
        },
      );
      await button!.click();
      await waitForHash(app.page, '#/devices');
      assert.ok(await secret(app.page, 'refreshToken'));
    } finally {
      await app.close();
    }
  });

  test('a refresh token revoked while the app was closed leaves the user on /login with no tokens', async () => {
    await standIns.identity.revokeUser(user.id);
    const app = await startApp({ env: env(), home });
    try {
      await app.page.waitForSelector('input[placeholder="Enter Email"]', { timeout: 20000 });
      assert.equal(await hash(app.page), '#/login');
      assert.equal(await secret(app.page, 'accessToken'), null);
      assert.equal(await secret(app.page, 'refreshToken'), null);
      const error = await app.page.$eval('.auth-error', (el) => el.textContent);
      assert.equal(error, '');
    } finally {
      await app.close();
    }
  });

  test('without a credential store the session lives in memory only', async () => {
    const noStore = { ...env(), DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(work, 'no-bus')}` };
    const app = await startApp({ env: noStore, keepHome: true });
    const memoryHome = app.home;
    try {
      await signIn(app.page, user.email, password);
      assert.equal(
        await app.page.evaluate(() => window.lumeno.App.SecureStoreBackend!()),
        'memory',
      );
      const refresh = await secret(app.page, 'refreshToken');
      const stored = await app.page.evaluate(() => JSON.stringify({ ...localStorage }));
      assert.ok(refresh && !stored.includes(refresh));
    } finally {
      await app.close();
    }
    const again = await startApp({ env: noStore, home: memoryHome });
    try {
      await again.page.waitForSelector('input[placeholder="Enter Email"]', { timeout: 20000 });
      assert.equal(await hash(again.page), '#/login');
    } finally {
      await again.close();
      rmSync(memoryHome, { recursive: true, force: true });
    }
  });
});

function listFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((e) => e.isFile())
    .map((e) => join(e.parentPath, e.name));
}
