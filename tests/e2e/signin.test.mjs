// The sign-in page driven like a player would: the real form against kelvaran-fakenet through
// the browser host, the hand-over to the launcher window, the second factor and the way back at
// sign-out. Each step leaves a screenshot in the build folder for a person to look at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from './harness.mjs';
import { startSignin, shot, text } from './signin_helpers.mjs';

let run;
const windows = () => run.windows();
const openAuth = () => run.openAuth();
const openMain = () => run.openMain();

before(async () => { run = await startSignin(); });
after(async () => { await run?.stop(); });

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
