import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  chmodSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  rmSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { startStandIns, type StandIns, type User } from '../../testbed/src/index.ts';
import { startUpdateSite, type UpdateSite } from '../../testbed/src/update-site/index.ts';
import { attachApp, repoRoot, startApp, stopDisplay, type RunningApp } from '../lib/app.ts';
import { bodyText, clickButton, signIn } from '../lib/session.ts';

// The self-update from end to end with the packages this build made: the portable build started
// from a folder of its own finds a newer build offered, downloads it with visible progress and
// restarts as that build; started from a read-only folder it saves the Debian package for the
// user to install by hand.

const buildDir = process.env.LUMENO_BUILD_DIR ?? join(repoRoot, 'build');
const packagesDir = join(buildDir, 'packages');
const brand = JSON.parse(readFileSync(join(repoRoot, 'frontend/config/brand.json'), 'utf8')) as {
  version: string;
  build: number;
};
const currentBuild = brand.build;
const nextBuild = brand.build + 1;
const portableZip = (build: number) =>
  join(packagesDir, `sentrova-desktop-${brand.version}-${build}-linux-x86_64.zip`);
const sha256 = (file: string) => createHash('sha256').update(readFileSync(file)).digest('hex');
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const asRoot = process.getuid?.() === 0;

// Unpacks a portable zip into a fresh folder; returns the program's path.
function unpack(zip: string): { dir: string; program: string } {
  const dir = mkdtempSync(join(tmpdir(), 'lumeno-portable-'));
  execFileSync('unzip', ['-q', zip, '-d', dir]);
  return { dir, program: join(dir, 'sentrova-desktop') };
}

// The processes running `program`, found by their executable's path.
function processesOf(program: string): number[] {
  const found: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`).replace(/ \(deleted\)$/, '') === program)
        found.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

after(() => stopDisplay());

describe('self-update with the packages of this build', () => {
  let standIns: StandIns;
  let site: UpdateSite;
  let user: User;
  let deb: string;
  const password = 'update me 7';
  const noBus = `unix:path=${join(tmpdir(), 'lumeno-no-bus')}`;

  before(async () => {
    execFileSync('ninja', ['-C', buildDir, 'packages', 'package_portable_next'], {
      stdio: ['ignore', 'ignore', 'inherit'],
    });
    deb = join(
      packagesDir,
      readdirSync(packagesDir).find((f) => /^sentrova-desktop_.*\.deb$/.test(f)) ?? 'missing.deb',
    );
    standIns = await startStandIns({ turn: false, control: false });
    user = standIns.createUser({ email: 'upd@example.com', password, givenName: 'Uma' });
    site = await startUpdateSite({
      executable: join(buildDir, 'bin', 'sentrova-desktop'),
      currentBuild,
      scenario: 'newer',
      portableZip: portableZip(nextBuild),
      debPackage: deb,
      downloadSeconds: 4,
    });
  });
  after(async () => {
    await site?.stop();
    await standIns?.stop();
  });

  const env = () => ({
    ...standIns.env,
    LUMENO_UPDATE_MANIFEST: site.manifestUrl,
    DBUS_SESSION_BUS_ADDRESS: noBus,
  });

  test('the portable build replaces itself with the newer build and restarts as it', async () => {
    const { dir, program } = unpack(portableZip(currentBuild));
    const app = await startApp({ binary: program, env: env(), keepHome: true });
    let restarted: number[] = [];
    try {
      await signIn(app.page, user.email, password);
      // The background check runs 8 s after the shell appears.
      await app.page.waitForSelector('.update-notice', { timeout: 30000 });
      assert.match(await bodyText(app.page), new RegExp(`Version \\S+ is available`));
      await app.screenshot('update-notice');

      await app.page.click('button.user-btn');
      await app.page.waitForSelector('.update-section');
      await clickButton(app.page, 'Download and install');
      const seen: number[] = [];
      let shot = false;
      // Sample until the window goes away: the installing phase may pass between two samples.
      for (let i = 0; i < 300; i++) {
        let progress = '';
        try {
          progress = await app.page.evaluate(
            () => document.querySelector('.update-progress')?.textContent ?? '',
          );
        } catch {
          break; // the old process has quit
        }
        const m = /Downloading… (\d+)%/.exec(progress);
        if (m && Number(m[1]) !== seen[seen.length - 1]) seen.push(Number(m[1]));
        if (seen.length >= 3 && !shot) {
          shot = true;
          await app.screenshot('update-downloading').catch(() => undefined);
        }
        await sleep(100);
      }
      assert.ok(seen.length >= 3, `the percentage grew: ${seen.join(', ')}`);
      assert.deepEqual(
        seen,
        [...seen].sort((a, b) => a - b),
        'the percentage only grows',
      );
      assert.ok(
        seen.some((p) => p > 0 && p < 100),
        `a middle value was shown: ${seen}`,
      );

      // The old process quits by itself; the new one starts on the same debugging port.
      const code = await Promise.race([app.exited(), sleep(20000).then(() => 'still running')]);
      assert.equal(code, 0);
      const again = await attachApp(app.debugPort, 30000);
      restarted = processesOf(program);
      try {
        await again.page.waitForFunction(
          (b) => document.body.innerText.includes(`(${b})`),
          { timeout: 20000 },
          nextBuild,
        );
        const build = await again.page.evaluate(() => document.body.innerText);
        assert.ok(!build.includes(`(${currentBuild})`), 'no trace of the old build number');
      } finally {
        await again.browser.disconnect();
      }
      execFileSync('unzip', ['-q', '-o', portableZip(nextBuild), '-d', join(dir, 'expected')]);
      assert.equal(sha256(program), sha256(join(dir, 'expected', 'sentrova-desktop')));
    } finally {
      for (const pid of restarted) process.kill(pid, 'SIGTERM');
      for (let i = 0; i < 100 && processesOf(program).length > 0; i++) await sleep(100);
      await app.close();
      rmSync(app.home, { recursive: true, force: true });
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test('from a read-only folder the Debian package is saved and its command shown', async () => {
    const { dir, program } = unpack(portableZip(currentBuild));
    const before = sha256(program);
    // Root writes anywhere: only a read-only mount stops it.
    if (asRoot) {
      execFileSync('mount', ['--bind', dir, dir]);
      execFileSync('mount', ['-o', 'remount,bind,ro', dir]);
    } else {
      chmodSync(dir, 0o555);
    }
    const home = mkdtempSync(join(tmpdir(), 'lumeno-e2e-'));
    mkdirSync(join(home, 'Downloads'));
    const app = await startApp({ binary: program, env: env(), home });
    try {
      await signIn(app.page, user.email, password);
      await app.page.waitForSelector('.update-notice', { timeout: 30000 });
      await clickButton(app.page, 'Update');
      await app.page.waitForSelector('.update-command code', { timeout: 30000 });
      const saved = join(home, 'Downloads', `sentrova-desktop-${nextBuild}.deb`);
      const command = await app.page.$eval('.update-command code', (e) => e.textContent);
      assert.equal(command, `sudo apt install '${saved}'`);
      assert.match(await bodyText(app.page), /Version downloaded to .*\.deb\. Close the app/);
      assert.equal(sha256(saved), sha256(deb));
      assert.equal(sha256(program), before, 'the installation is untouched');
      await app.screenshot('update-manual');
    } finally {
      await app.close();
      if (asRoot) execFileSync('umount', [dir]);
      else chmodSync(dir, 0o755);
      rmSync(home, { recursive: true, force: true });
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test('screenshots: the update section in every phase and About, light and dark', async () => {
    // No manifest to reach: a background check must not change the phases set below.
    const app = await startApp({
      env: { ...env(), LUMENO_UPDATE_MANIFEST: 'http://127.0.0.1:9/none.json' },
    });
    const saved = `${app.home}/Downloads/sentrova-desktop-${nextBuild}.deb`;
    const phases: Record<string, Record<string, unknown>> = {
      idle: { phase: 'idle' },
      checking: { phase: 'checking' },
      uptodate: { phase: 'uptodate' },
      available: {
        phase: 'available',
        version: '1.0.1',
        build: nextBuild,
        notes: 'Faster live view and smoother playback.',
      },
      downloading: { phase: 'downloading', percent: 42 },
      installing: { phase: 'installing', percent: 100 },
      manual: { phase: 'manual', percent: 100, file: saved },
      error: {
        phase: 'error',
        error: 'checksum mismatch: manifest 3f1c…, downloaded 9ab2…',
      },
    };
    try {
      await signIn(app.page, user.email, password);
      for (const dark of [false, true]) {
        for (const [width, height] of [
          [1440, 860],
          [900, 600],
        ] as const) {
          await app.page.setViewport({ width, height });
          await app.page.evaluate((d) => {
            if (d) localStorage.setItem('appTheme', 'dark');
            else localStorage.removeItem('appTheme');
            location.hash = '#/profile';
          }, dark);
          await app.page.reload();
          await app.page.waitForSelector('.update-section', { timeout: 20000 });
          const suffix = `${dark ? 'dark' : 'light'}-${width}x${height}`;
          for (const [name, fields] of Object.entries(phases)) {
            await app.page.evaluate((f) => {
              const hooks = (
                globalThis as unknown as { __lumenoTest: { root: { updateStore: object } } }
              ).__lumenoTest;
              Object.assign(hooks.root.updateStore, f);
              document.querySelector('.update-section')?.scrollIntoView({ block: 'center' });
            }, fields);
            await sleep(150);
            await app.screenshot(`profile-update-${name}-${suffix}`);
          }
          await app.page.evaluate(() => (location.hash = '#/about'));
          await app.page.waitForSelector('.about-card');
          await sleep(300);
          await app.screenshot(`about-${suffix}`);
        }
      }
    } finally {
      await app.close();
    }
  });
});
