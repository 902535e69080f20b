// Shared by the sign-in tests: kelvaran-fakenet, the launcher with the browser host, one browser
// context for both windows (they share local storage, as the two web views do), and the pages of
// the two windows at their own sizes.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { launcherPath, launchBrowser, startLauncher, waitFor } from './harness.mjs';

export const shotsDir = process.env.KELVARAN_SCREENSHOTS || join(dirname(launcherPath()), 'signin-screenshots');
const AUTH_SIZE = { width: 520, height: 730 };
const MAIN_SIZE = { width: 1300, height: 730 };

function startFakenet(folder) {
  const program = join(dirname(launcherPath()), 'kelvaran-fakenet');
  if (!existsSync(program)) throw new Error(`no ${program}: build the test network (KELVARAN_TEST_NETWORK=ON)`);
  const child = spawn(program, [folder], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stderr.on('data', (chunk) => { output += chunk; });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`kelvaran-fakenet not ready\n${output}`)), 20000);
    child.stdout.on('data', (chunk) => {
      output += chunk;
      if (/^fakenet ready$/m.test(output)) {
        clearTimeout(timer);
        resolve(child);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`kelvaran-fakenet exited (${code})\n${output}`));
    });
  });
}

export async function startSignin() {
  mkdirSync(shotsDir, { recursive: true });
  const folder = mkdtempSync(join(tmpdir(), 'kelvaran-signin-e2e-'));
  const fakenet = await startFakenet(folder);
  const env = Object.fromEntries(readFileSync(join(folder, 'launcher.env'), 'utf8').trim().split('\n')
    .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]));
  const launcher = await startLauncher({ env });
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
    if (fakenet.exitCode === null) {
      const exited = new Promise((resolve) => fakenet.once('exit', resolve));
      fakenet.kill('SIGTERM');
      await exited;
    }
    rmSync(folder, { recursive: true, force: true });
  }

  return { launcher, windows, openAuth, openMain, stop };
}

export const shot = (page, name) => page.screenshot({ path: join(shotsDir, `${name}.png`) });
export const text = (page, id) => page.evaluate((which) => document.getElementById(which).textContent, id);
