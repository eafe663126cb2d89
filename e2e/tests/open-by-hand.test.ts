import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { startApp, stopDisplay, type RunningApp } from '../lib/app.ts';
import { settled } from '../lib/session.ts';

after(() => stopDisplay());

const dialogSelector = '[role="dialog"]';

async function openForgotPassword(page: Page) {
  await page.waitForSelector('button.auth-link', { timeout: 20000 });
  const [forgot] = await page.$$('xpath/.//button[text()="Forgot password?"]');
  assert.ok(forgot, 'no "Forgot password?" link');
  await forgot.click();
  await page.waitForSelector(dialogSelector, { timeout: 10000 });
}

describe('a computer without a browser command', () => {
  let app: RunningApp;
  before(async () => {
    // No $BROWSER and no xdg-open anywhere on the search path.
    app = await startApp({ env: { BROWSER: '', PATH: '/nonexistent' } });
  });
  after(async () => {
    await app.close();
  });

  test('"Forgot password?" says in words what failed and shows the address to copy', async () => {
    await openForgotPassword(app.page);
    const shown = await app.page.$eval(dialogSelector, (dialog) => ({
      text: dialog.textContent ?? '',
      address: (dialog.querySelector('input[readonly]') as HTMLInputElement | null)?.value ?? '',
      focusInside: dialog.contains(document.activeElement),
    }));
    assert.match(shown.text, /Couldn't open a web browser/);
    assert.match(shown.text, /the xdg-open command is missing and the BROWSER environment/);
    assert.doesNotMatch(shown.text, /failed to start/);
    assert.match(shown.address, /\/login-actions\/reset-credentials\?client_id=account$/);
    assert.ok(shown.focusInside, 'focus did not move into the dialog');
    assert.deepEqual(app.openedUrls(), []);

    for (const dark of [false, true]) {
      for (const [width, height] of [
        [1440, 860],
        [900, 600],
      ]) {
        await app.page.setViewport({ width, height });
        await app.page.evaluate((d) => {
          if (d) localStorage.setItem('appTheme', 'dark');
          else localStorage.removeItem('appTheme');
        }, dark);
        await app.page.reload();
        await openForgotPassword(app.page);
        await settled(app.page);
        await app.screenshot(`open-by-hand-${dark ? 'dark' : 'light'}-${width}x${height}`);
      }
    }
    await app.page.keyboard.press('Escape');
    await app.page.waitForSelector(dialogSelector, { hidden: true });
  });
});
