// Sign-in, second factor, renewal and sign-out end to end: kelvaran-fakenet serves the account
// server, the launcher runs with the browser host, and the sign-in page calls the commands.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, openPage, startFakenet, startLauncher, waitFor } from './harness.mjs';

let fakenet;
let folder;
let launcher;
let browser;

const configDir = () => join(folder, 'data', '.Kelvaran', 'config');
const authFile = () => join(configDir(), 'auth.json');
// No Secret Service answers in the harness's environment: the launcher keeps the tokens in its
// credential file.
const credentialFile = () => join(folder, 'data', 'com.kelvaran.launcher', 'credentials.json');
const credentials = () => JSON.parse(readFileSync(credentialFile(), 'utf8')).credentials;

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'kelvaran-auth-e2e-'));
  fakenet = await startFakenet(folder);
  const { env } = fakenet;
  launcher = await startLauncher({ env });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await launcher?.stop();
  await fakenet?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

async function signInPage() {
  const opened = await openPage(browser, launcher.pageUrl('auth.html'));
  await opened.page.waitForFunction(() => window.launcher && document.title === 'Connexion');
  await waitFor(async () => (await launcher.host('/__host/windows')).json[0].listening);
  return opened;
}

test('sign-in stores the session, sign-out removes it and tells the pages', async () => {
  const { page } = await signInPage();
  await page.evaluate(() => {
    window.launcher.onLoggedOut(() => { document.body.dataset.loggedOut = 'yes'; });
  });

  const wrong = await page.evaluate(() => window.launcher.kelvaranLogin('demo', 'not-the-password'));
  assert.equal(wrong.ok, false);
  assert.equal(wrong.error, 'INVALID_CREDENTIALS');

  const before = Math.floor(Date.now() / 1000);
  const answer = await page.evaluate(() => window.launcher.kelvaranLogin('demo', 'demo-password'));
  assert.equal(answer.ok, true, JSON.stringify(answer));
  assert.equal(answer.expiresIn, 3600);
  assert.ok(answer.expiresAt >= before + 3600 && answer.expiresAt <= before + 3700, JSON.stringify(answer));

  const auth = JSON.parse(readFileSync(authFile(), 'utf8'));
  assert.deepEqual(auth, {
    kind: 'kelvaran', profileId: '3f1c1b2e-6d0a-4b8e-9a51-0c2d4e6f8a10', profileName: 'demo',
    reauthRequired: false, skinGender: 'male',
  });
  assert.equal(statSync(credentialFile()).mode & 0o777, 0o600);
  const stored = credentials();
  assert.match(stored.kelvaran.demo, /^tok-/);
  assert.match(stored.kelvaran_refresh.demo, /^ref-/);
  assert.ok(!readFileSync(authFile(), 'utf8').includes(stored.kelvaran.demo), 'no token in auth.json');

  // A renewal replaces both tokens.
  const renewed = await page.evaluate(() => window.launcher.refreshSession());
  assert.equal(renewed.ok, true, JSON.stringify(renewed));
  assert.equal(renewed.role, 'player');
  assert.notEqual(credentials().kelvaran_refresh.demo, stored.kelvaran_refresh.demo);

  assert.equal(await page.evaluate(() => window.launcher.logout()), true);
  await page.waitForSelector('body[data-logged-out="yes"]');
  assert.equal(existsSync(authFile()), false);
  assert.equal(existsSync(join(configDir(), 'auth_attempts.json')), false);
  const left = credentials();
  assert.equal(left.kelvaran?.demo, undefined);
  assert.equal(left.kelvaran_refresh?.demo, undefined);
  await page.close();
});

test('the second factor completes a sign-in that asked for it', async () => {
  const { page } = await signInPage();
  const first = await page.evaluate(() => window.launcher.kelvaranLogin('demo2fa', 'demo-password'));
  assert.equal(first.error, 'TOTP_REQUIRED');
  assert.ok(first.totpSession);
  const bad = await page.evaluate((session) => window.launcher.submitTotp(session, '000000'), first.totpSession);
  assert.equal(bad.error, 'TOTP_INVALID');
  const answer = await page.evaluate((session) => window.launcher.submitTotp(session, ' 123456 '), first.totpSession);
  assert.equal(answer.ok, true, JSON.stringify(answer));
  assert.equal(JSON.parse(readFileSync(authFile(), 'utf8')).profileName, 'demo2fa');
  assert.equal(await page.evaluate(() => window.launcher.logout()), true);
  assert.equal(existsSync(authFile()), false);
  await page.close();
});
