/**
 * What most end-to-end tests do with the window once it runs: sign in, wait for a settled
 * frame, take the four screenshots a screen is judged by, press a labelled button.
 *
 *   await signIn(app.page, user.email, password);      // lands on the signed-in shell
 *   await screenshotSet(app, 'devices');               // devices-{light,dark}-{1440x860,900x600}.png
 */
import type { Page } from 'puppeteer-core';
import type { RunningApp } from './app.ts';

/** Fills the password form and waits for the signed-in shell. */
export async function signIn(page: Page, email: string, password: string): Promise<void> {
  await page.waitForSelector('input[placeholder="Enter Email"]', { timeout: 20000 });
  await page.type('input[placeholder="Enter Email"]', email);
  await page.type('input[placeholder="Enter password"]', password);
  await page.click('button[type="submit"]');
  await page.waitForSelector('nav[aria-label="Main"]', { timeout: 20000 });
}

/** Fonts loaded and two frames painted since: what a screenshot shows is what the user sees. */
export async function settled(page: Page): Promise<void> {
  await page.evaluate(async () => {
    await document.fonts.ready;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  });
}

export const windowSizes = [
  { width: 1440, height: 860 },
  { width: 900, height: 600 },
] as const;

/**
 * One screenshot per theme and window size, named `<name>-<theme>-<w>x<h>`. The theme is the
 * stored preference, so the page reloads for each; `ready` waits for the screen to show its
 * content again after the reload (default: the start screen has gone).
 */
export async function screenshotSet(
  app: RunningApp,
  name: string,
  ready: (page: Page) => Promise<unknown> = (page) =>
    page.waitForFunction(() => !document.querySelector('.start-screen'), { timeout: 20000 }),
): Promise<string[]> {
  const files: string[] = [];
  for (const dark of [false, true]) {
    await app.page.evaluate((d) => {
      if (d) localStorage.setItem('appTheme', 'dark');
      else localStorage.removeItem('appTheme');
    }, dark);
    await app.page.reload();
    await ready(app.page);
    for (const { width, height } of windowSizes) {
      await app.page.setViewport({ width, height });
      await settled(app.page);
      files.push(await app.screenshot(`${name}-${dark ? 'dark' : 'light'}-${width}x${height}`));
    }
  }
  await app.page.evaluate(() => localStorage.removeItem('appTheme'));
  return files;
}

/** Clicks the button whose whole visible text is `label`. */
export const clickButton = (page: Page, label: string): Promise<void> =>
  page.locator(`xpath///button[normalize-space(.)="${label}"]`).click();

export const bodyText = (page: Page): Promise<string> =>
  page.evaluate(() => document.body.innerText);
