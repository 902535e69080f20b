// The sign-in page driven like a player would: the real form against kelvaran-fakenet through
// the browser host, the hand-over to the launcher window, the lock-out after five wrong
// passwords (kept across a reload), the second factor and the way back at sign-out. Each step
// leaves a screenshot in the build folder for a person to look at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { launcherPath, launchBrowser, startLauncher, waitFor } from './harness.mjs';

const shotsDir = process.env.KELVARAN_SCREENSHOTS || join(dirname(launcherPath()), 'signin-screenshots');
const AUTH_SIZE = { width: 520, height: 730 };
const MAIN_SIZE = { width: 1300, height: 730 };

let folder;
let fakenet;
let launcher;
let browser;
let context;

function startFakenet() {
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
        resolve({ child });
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`kelvaran-fakenet exited (${code})\n${output}`));
    });
  });
}

before(async () => {
  mkdirSync(shotsDir, { recursive: true });
  folder = mkdtempSync(join(tmpdir(), 'kelvaran-signin-e2e-'));
  fakenet = await startFakenet();
  const env = Object.fromEntries(readFileSync(join(folder, 'launcher.env'), 'utf8').trim().split('\n')
    .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]));
  launcher = await startLauncher({ env });
  browser = await launchBrowser();
  // One context for both windows: they share local storage, as the two web views do.
  context = await browser.newContext();
});

after(async () => {
  await browser?.close();
  await launcher?.stop();
  if (fakenet && fakenet.child.exitCode === null) {
    const exited = new Promise((resolve) => fakenet.child.once('exit', resolve));
    fakenet.child.kill('SIGTERM');
    await exited;
  }
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const shot = (page, name) => page.screenshot({ path: join(shotsDir, `${name}.png`) });
const windows = async () => Object.fromEntries((await launcher.host('/__host/windows')).json.map((w) => [w.label, w.visible]));
const text = (page, id) => page.evaluate((which) => document.getElementById(which).textContent, id);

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

async function signIn(page, name, password) {
  await page.fill('#username', name);
  await page.fill('#password', password);
  await page.click('#loginBtn');
}

async function signOutFromMain(main) {
  await main.bringToFront();
  await main.evaluate(() => window.dispatchEvent(new Event('focus')));
  await main.waitForFunction(() => document.getElementById('tbUsername').textContent !== '');
  await main.click('#logoutBtn');
  await waitFor(async () => (await windows()).auth === true, { timeoutMs: 8000 });
}

test('a player signs in through the form, lands in the launcher window and signs out again', async () => {
  const { page, errors } = await openAuth();
  const main = await openMain();
  assert.deepEqual(await windows(), { auth: true, main: false });
  await shot(page, '01-signin-empty');

  await page.fill('#username', 'demo');
  await page.fill('#password', 'demo-password');
  await shot(page, '02-signin-filled');
  await page.click('#loginBtn');
  await waitFor(async () => (await windows()).main === true, { timeoutMs: 8000 });
  assert.deepEqual(await windows(), { auth: false, main: true });
  assert.equal(await page.inputValue('#password'), '', 'the password does not stay in the hidden page');
  const expires = await page.evaluate(() => atob(localStorage.getItem('auth_token_expires_at')));
  assert.ok(Number(expires) > Date.now() / 1000 + 3000, expires);

  await main.bringToFront();
  await main.evaluate(() => window.dispatchEvent(new Event('focus')));
  await main.waitForFunction(() => document.getElementById('tbUsername').textContent === 'demo');
  await main.waitForFunction(() => document.getElementById('tbSkinHead').classList.contains('loaded'));
  assert.equal(await text(main, 'sidebarUsername'), 'demo');
  assert.equal(await text(main, 'tbAvatarInitial'), 'D');
  await shot(main, '03-launcher-signed-in');

  await main.click('#skinBtn');
  await main.waitForFunction(() => !document.getElementById('profilePanel').classList.contains('hidden'));
  assert.equal(await text(main, 'profileHandle'), '@demo');
  await main.waitForTimeout(600);
  await shot(main, '04-launcher-profile-panel');
  await main.click('#closeProfileBtn');

  await signOutFromMain(main);
  assert.deepEqual(await windows(), { auth: true, main: false });
  await page.bringToFront();
  assert.equal(await page.inputValue('#username'), '');
  assert.equal(await page.evaluate(() => localStorage.getItem('auth_token_expires_at')), null);
  await shot(page, '05-signin-after-logout');
  assert.deepEqual(errors, []);
  await main.close();
  await page.close();
});

test('the account that asks for a second factor gets the code step and the right code opens it', async () => {
  const { page, errors } = await openAuth();
  const main = await openMain();
  await page.bringToFront();
  await signIn(page, 'demo2fa', 'demo-password');
  await page.waitForSelector('#totpStep:not(.is-hidden)');
  assert.equal(await page.isVisible('#credentialStep'), false);
  assert.equal(await page.isDisabled('#totpSubmitBtn'), true);
  await page.type('#totpCode', '12a3');
  assert.equal(await page.inputValue('#totpCode'), '123', 'only digits are kept');
  await page.fill('#totpCode', '');
  await shot(page, '06-totp-step');

  await page.type('#totpCode', '123456');
  assert.equal(await page.isDisabled('#totpSubmitBtn'), false);
  await page.press('#totpCode', 'Enter');
  await waitFor(async () => (await windows()).main === true, { timeoutMs: 8000 });
  assert.deepEqual(await windows(), { auth: false, main: true });

  await signOutFromMain(main);
  await page.bringToFront();
  assert.equal(await page.isVisible('#credentialStep'), true);
  assert.equal(await page.isVisible('#totpStep'), false);
  assert.deepEqual(errors, []);
  await main.close();
  await page.close();
});

test('five wrong passwords lock the form for 60 s, and a reload keeps the lock', async () => {
  const { page, errors } = await openAuth();
  for (let attempt = 1; attempt <= 5; attempt += 1) {
    await page.fill('#password', `wrong-${attempt}`);
    await page.fill('#username', 'demo');
    await page.click('#loginBtn');
    if (attempt < 5) {
      await page.waitForFunction(() => document.getElementById('message').textContent.includes('incorrect'));
      if (attempt === 1) await shot(page, '07-wrong-password');
      // The next submission waits out the one-second cool-down.
      await page.waitForTimeout(1050);
    }
  }
  await page.waitForFunction(() => /Réessaie dans \d+s/.test(document.getElementById('message').textContent));
  const seconds = Number(/(\d+)s/.exec(await text(page, 'message'))[1]);
  assert.ok(seconds >= 58 && seconds <= 60, String(seconds));
  assert.equal(await page.isDisabled('#loginBtn'), true);
  assert.equal(await page.isVisible('#lockProgress'), true);
  assert.equal(await page.inputValue('#password'), '');
  const end = Number(await page.evaluate(() => localStorage.getItem('auth_lock_demo')));
  assert.ok(end > Date.now() + 55000 && end <= Date.now() + 60500, String(end - Date.now()));
  await shot(page, '08-locked');

  // A submission while locked only asks to wait.
  await page.evaluate(() => document.getElementById('login-form').requestSubmit());
  assert.match(await text(page, 'message'), /Patiente|Réessaie/);

  await page.reload();
  await page.waitForFunction(() => document.title === 'Connexion');
  await page.waitForSelector('#loadingOverlay', { state: 'detached', timeout: 8000 });
  assert.equal(await page.isDisabled('#loginBtn'), true);
  assert.match(await text(page, 'message'), /Réessaie dans \d+s/);
  const after = Number(/(\d+)s/.exec(await text(page, 'message'))[1]);
  assert.ok(after <= seconds && after >= 50, String(after));
  await shot(page, '09-locked-after-reload');

  // The English texts for the same state.
  await page.click('#langBtn');
  await page.waitForFunction(() => /Try again in \d+s/.test(document.getElementById('message').textContent));
  await shot(page, '10-locked-english');
  assert.deepEqual(errors, []);
  await page.close();
});
