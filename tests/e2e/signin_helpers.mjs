// Shared by the sign-in tests: kelvaran-fakenet, the launcher with the browser host, one browser
// context for both windows (they share local storage, as the two web views do), and the pages of
// the two windows at their own sizes.
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { launcherPath, launchBrowser, startFakenet, startLauncher, waitFor } from './harness.mjs';

export const shotsDir = process.env.KELVARAN_SCREENSHOTS || join(dirname(launcherPath()), 'signin-screenshots');
const AUTH_SIZE = { width: 520, height: 730 };
const MAIN_SIZE = { width: 1300, height: 730 };

export async function startSignin() {
  mkdirSync(shotsDir, { recursive: true });
  const folder = mkdtempSync(join(tmpdir(), 'kelvaran-signin-e2e-'));
  const fakenet = await startFakenet(folder);
  const launcher = await startLauncher({ env: fakenet.env });
  const browser = await launchBrowser();
  const context = await browser.newContext();
  const windows = async () => Object.fromEntries((await launcher.host('/__host/windows')).json.map((w) => [w.label, w.visible]));

  async function openAuth() {
    const page = await context.newPage();
    await page.setViewportSize(AUTH_SIZE);
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
    await page.goto(launcher.pageUrl('auth.html'));
    await page.waitForFunction(() => window.launcher && document.title === 'Connexion');
    // The boot overlay fades once the update check (not served yet) has answered.
    await page.waitForSelector('#loadingOverlay', { state: 'detached', timeout: 8000 });
    await waitFor(async () => (await launcher.host('/__host/windows')).json[0].listening);
    return { page, errors };
  }

  async function openMain() {
    const page = await context.newPage();
    await page.setViewportSize(MAIN_SIZE);
    await page.goto(launcher.pageUrl('launcher.html'));
    await page.waitForFunction(() => document.getElementById('tbSub').textContent.startsWith('Version 0'));
    return page;
  }

  async function stop() {
    await browser.close();
    await launcher.stop();
    await fakenet.stop();
    rmSync(folder, { recursive: true, force: true });
  }

  return { launcher, windows, openAuth, openMain, stop };
}

export const shot = (page, name) => page.screenshot({ path: join(shotsDir, `${name}.png`) });
export const text = (page, id) => page.evaluate((which) => document.getElementById(which).textContent, id);
