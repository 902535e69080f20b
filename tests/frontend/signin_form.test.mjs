// The sign-in page's logic: the checks before sending, the lock-out mirrored in local storage,
// the saved profiles and the storage encoding.
import { window, setBody } from './dom.mjs';
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  validateCredentials, checkLockForUsername, applyTemporaryLock, isLockRunning, setFormClock,
  LOCK_KEY_PREFIX, LAST_USERNAME_KEY,
} from '../../frontend/auth/form.js';
import {
  addProfileToWallet, getWalletProfiles, removeProfileFromWallet, saveWalletProfiles, MAX_PROFILES, WALLET_KEY,
} from '../../frontend/auth/wallet.js';
import { encodeSave, encodeLoad, validateAuthResponse } from '../../frontend/auth/security.js';
import { refusalMessageKey } from '../../frontend/auth/refusals.js';

const FORM = `
  <input id="username"><input id="password" type="password">
  <div id="message"></div>
  <div id="lockProgress" hidden><div id="lockProgressBar"></div></div>
  <button id="loginBtn">Se connecter</button>`;

// The lock-out counts down once a second: wait for its next tick to see the release.
async function waitForRelease() {
  const deadline = Date.now() + 3000;
  while (isLockRunning() && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 50));
}

beforeEach(() => {
  window.localStorage.clear();
  setBody(FORM);
  setFormClock(null);
});

test('the name and password are checked in order before anything is sent', () => {
  const long = 'a'.repeat(33);
  const cases = [
    ['', 'x', 'error.usernameRequired'],
    ['   ', 'x', 'error.usernameRequired'],
    ['ab', 'x', 'error.usernameInvalid'],
    [long, 'x', 'error.usernameInvalid'],
    ['bad name', 'x', 'error.usernameInvalid'],
    ['émile', 'x', 'error.usernameInvalid'],
    ['demo', '', 'error.passwordRequired'],
    ['ab', '', 'error.usernameInvalid'],
    ['demo', 'p'.repeat(257), 'error.passwordInvalid'],
    ['demo', 'p'.repeat(256), null],
    ['  demo  ', ' spaces kept ', null],
    ['-demo', 'x', null],
    ['a'.repeat(32), 'x', null],
  ];
  for (const [name, password, expected] of cases) {
    assert.equal(validateCredentials(name, password), expected, `${JSON.stringify(name)} / ${password.length}`);
  }
});

test('a stored lock-out is restored for the time left and released at its end', async () => {
  let clock = 1_700_000_000_000;
  setFormClock(() => clock);
  window.localStorage.setItem(`${LOCK_KEY_PREFIX}demo`, String(clock + 39_200));
  window.localStorage.setItem(LAST_USERNAME_KEY, 'demo');

  assert.equal(checkLockForUsername('  DeMo '), true);
  assert.equal(isLockRunning(), true);
  const button = window.document.getElementById('loginBtn');
  assert.equal(button.disabled, true);
  assert.match(window.document.getElementById('message').textContent, /40s/);
  assert.equal(window.document.getElementById('lockProgress').hidden, false);

  clock += 40_000;
  await waitForRelease();
  assert.equal(isLockRunning(), false);
  assert.equal(button.disabled, false);
  assert.equal(window.document.getElementById('message').textContent, '');
  assert.equal(window.localStorage.getItem(`${LOCK_KEY_PREFIX}demo`), null);
  assert.equal(window.localStorage.getItem(LAST_USERNAME_KEY), null);
});

test('an expired or broken lock key gives no lock and is removed', () => {
  const clock = 1_700_000_000_000;
  setFormClock(() => clock);
  window.localStorage.setItem(`${LOCK_KEY_PREFIX}old`, String(clock - 1));
  window.localStorage.setItem(LAST_USERNAME_KEY, 'old');
  assert.equal(checkLockForUsername('old'), false);
  assert.equal(window.localStorage.getItem(`${LOCK_KEY_PREFIX}old`), null);
  assert.equal(window.localStorage.getItem(LAST_USERNAME_KEY), null);
  window.localStorage.setItem(`${LOCK_KEY_PREFIX}junk`, 'soon');
  assert.equal(checkLockForUsername('junk'), false);
  assert.equal(checkLockForUsername('nobody'), false);
  assert.equal(isLockRunning(), false);
});

test('starting a lock-out stores its end under the lower-cased name', async () => {
  const clock = 1_700_000_000_000;
  setFormClock(() => clock);
  applyTemporaryLock(60_000, ' Demo ');
  assert.equal(window.localStorage.getItem(`${LOCK_KEY_PREFIX}demo`), String(clock + 60_000));
  assert.equal(window.localStorage.getItem(LAST_USERNAME_KEY), 'demo');
  assert.match(window.document.getElementById('message').textContent, /60s/);
  assert.equal(window.document.getElementById('lockProgressBar').style.width, '100%');
  // Released by moving the clock past the end.
  setFormClock(() => clock + 61_000);
  await waitForRelease();
  assert.equal(isLockRunning(), false);
});

test('the wallet keeps the last four profiles; a saved name in another case moves to the end', () => {
  for (const name of ['alpha', 'bravo', 'charlie', 'delta']) addProfileToWallet(name, 'password');
  addProfileToWallet('  echo ', 'discord');
  let names = getWalletProfiles().map((profile) => profile.username);
  assert.deepEqual(names, ['bravo', 'charlie', 'delta', 'echo']);
  assert.equal(getWalletProfiles().length, MAX_PROFILES);

  addProfileToWallet('BRAVO', 'password');
  names = getWalletProfiles().map((profile) => profile.username);
  assert.deepEqual(names, ['charlie', 'delta', 'echo', 'BRAVO']);

  const profiles = getWalletProfiles();
  const echo = profiles.find((profile) => profile.username === 'echo');
  assert.equal(echo.method, 'discord');
  for (const profile of profiles) {
    assert.match(profile.id, /^[0-9a-f]{16}$/);
    assert.equal(profile.addedAt, profile.lastUsed);
  }
  assert.equal(new Set(profiles.map((profile) => profile.id)).size, 4);
  assert.equal(addProfileToWallet('x', 'anything').at(-1).method, 'password');

  removeProfileFromWallet(getWalletProfiles()[0].id);
  assert.equal(getWalletProfiles().length, 3);
  saveWalletProfiles([...Array(6)].map((_, n) => ({ id: `${n}`, username: `p${n}` })));
  assert.deepEqual(getWalletProfiles().map((profile) => profile.username), ['p2', 'p3', 'p4', 'p5']);
});

test('stored values are Base64 of their text; a broken store entry reads as nothing', () => {
  encodeSave('remembered_username', 'demo');
  assert.equal(window.localStorage.getItem('remembered_username'), 'ZGVtbw==');
  assert.equal(encodeLoad('remembered_username'), 'demo');
  encodeSave('wide', 'snow \u2603');
  assert.equal(window.localStorage.getItem('wide'), null, 'not encodable: not stored');
  window.localStorage.setItem(WALLET_KEY, '%%%');
  assert.equal(encodeLoad(WALLET_KEY), null);
  assert.deepEqual(getWalletProfiles(), []);
  assert.equal(encodeLoad('absent'), null);
});

test('answers are checked before use, and only the closed account keeps its reason', () => {
  const cases = [
    [{ ok: true, expiresAt: 1 }, true], [{ ok: true }, false], [{ ok: false, error: 'X' }, true],
    [{ ok: false }, false], [{ ok: 'yes' }, false], [null, false], ['ok', false],
  ];
  for (const [answer, expected] of cases) assert.equal(validateAuthResponse(answer), expected, JSON.stringify(answer));
  assert.equal(refusalMessageKey('ACCOUNT_CLOSED'), 'error.ACCOUNT_CLOSED');
  assert.equal(refusalMessageKey('INVALID_CREDENTIALS'), null);
  assert.equal(refusalMessageKey('toString'), null);
});
