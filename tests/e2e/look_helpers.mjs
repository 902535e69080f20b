// Shared by the look tests: the launcher and a browser, and a page per window at its own size.
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { startLauncher, launchBrowser, launcherPath } from './harness.mjs';

export const WINDOWS = { auth: { width: 520, height: 730 }, launcher: { width: 1300, height: 730 } };
export const shotsDir = process.env.KELVARAN_SCREENSHOTS || join(dirname(launcherPath()), 'look-screenshots');

export async function startLook() {
  mkdirSync(shotsDir, { recursive: true });
  const launcher = await startLauncher();
  const browser = await launchBrowser();
  return { launcher, browser, stop: async () => { await browser.close(); await launcher.stop(); } };
}

// A page of one window at its size, the theme stored beforehand; console errors (a refused
// inline style or script among them) are collected.
export async function openWindow({ launcher, browser }, name, { theme = 'dark', reducedMotion = 'no-preference' } = {}) {
  const context = await browser.newContext({ viewport: WINDOWS[name], reducedMotion });
  await context.addInitScript((value) => {
    if (sessionStorage.getItem('themeSet')) return;
    sessionStorage.setItem('themeSet', '1');
    localStorage.setItem('launcher_theme', value);
  }, theme);
  const page = await context.newPage();
  const errors = [];
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(launcher.pageUrl(`${name}.html`));
  // Once the page has started (the launcher's version line filled, the sign-in texts applied),
  // the loading overlay is taken away rather than waited for: its own fade is the pages test's.
  await page.waitForFunction((which) => (which === 'launcher'
    ? document.getElementById('tbSub').textContent.startsWith('Version 0')
    : document.title === 'Connexion'), name, { timeout: 10000 });
  await page.evaluate(() => document.getElementById('loadingOverlay')?.remove());
  await page.evaluate(() => document.fonts.ready);
  return { page, errors, close: () => context.close() };
}

export const shot = (page, name) => page.screenshot({ path: join(shotsDir, `${name}.png`) });
export const rootToken = (page, token) => page.evaluate((name) =>
  getComputedStyle(document.documentElement).getPropertyValue(name).trim(), token);
export const box = (page, selector) => page.evaluate((css) => {
  const rect = document.querySelector(css).getBoundingClientRect();
  return { x: rect.x, y: rect.y, width: rect.width, height: rect.height };
}, selector);
export const style = (page, selector, property) => page.evaluate(([css, name]) =>
  getComputedStyle(document.querySelector(css)).getPropertyValue(name), [selector, property]);
