// The launcher window's account view: player data removed at logout, the action log, the
// configuration check, the skin-head cache keys and freshness, and the status display.
import { window, setBody } from './dom.mjs';
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  clearLauncherData, auditLog, validateLauncherConfig, AUDIT_LOG_KEY,
} from '../../frontend/modules/ui-security.js';
import {
  skinUrlHash, skinHeadKey, loadHeadForUrl, formatPlaytime, refreshAuthStatus, SKIN_HEAD_CACHE_TTL_MS,
} from '../../frontend/modules/ui-auth.js';

beforeEach(() => window.localStorage.clear());

test('logout clears the player data and keeps the device preferences and lock-outs', () => {
  const kept = { auth_lang: 'en', launcher_theme: 'light', staySignedIn: '1', auth_lock_demo: '123', other: 'x' };
  const removed = {
    kelvaran_playtime: '{}', kelvaran_crash_history: '[]', kelvaran_notifications: '[]', kelvaran_known_pending: '[]',
    auth_wallet_profiles: 'W10=', auth_wallet_skin_cache: 'e30=', auth_token_expires_at: 'MQ==', auth_csrf_token: 't',
    skin_head_abc: '{}', skin_head_def: '{}', skin_head_: '{}',
  };
  for (const [key, value] of Object.entries({ ...kept, ...removed })) window.localStorage.setItem(key, value);
  clearLauncherData();
  const left = Object.fromEntries(Object.keys(window.localStorage).map((key) => [key, window.localStorage.getItem(key)]));
  assert.deepEqual(left, kept);
});

test('the action log keeps the last 100 entries and survives a broken value', () => {
  window.localStorage.setItem(AUDIT_LOG_KEY, '{"not":"a list"}');
  for (let n = 0; n < 105; n += 1) auditLog(`A${n}`, n === 104 ? { error: 'X' } : undefined);
  const entries = JSON.parse(window.localStorage.getItem(AUDIT_LOG_KEY));
  assert.equal(entries.length, 100);
  assert.equal(entries[0].action, 'A5');
  assert.deepEqual(entries[99].details, { error: 'X' });
  assert.deepEqual(entries[0].details, {});
  assert.ok(entries[0].userAgent.length <= 50);
  assert.equal(typeof entries[0].timestamp, 'number');
});

test('a configuration passes only with text ids and labels on every mode', () => {
  const cases = [
    [null, false], ['modes', false], [[], false], [{}, true], [{ modes: [] }, true],
    [{ modes: [{ id: 'a', label: 'A' }] }, true], [{ modes: [{ id: 'a' }] }, false],
    [{ modes: [{ id: '', label: 'A' }] }, false], [{ modes: [{ id: 3, label: 'A' }] }, false], [{ modes: [null] }, false],
    [{ modes: 'none' }, true],
  ];
  for (const [config, expected] of cases) assert.equal(validateLauncherConfig(config), expected, JSON.stringify(config));
});

test('skin-head keys hash the URL like a 32-bit string hash written in base 36', () => {
  assert.equal(skinUrlHash(''), '0');
  assert.equal(skinUrlHash('a'), (97).toString(36));
  // "hello".hashCode() is 99162322; a long URL wraps to a negative hash, taken unsigned.
  assert.equal(skinUrlHash('hello'), (99162322).toString(36));
  const url = 'https://www.kelvaran.invalid/api/skins/demo';
  let hash = 0;
  for (const char of url) hash = (hash * 31 + char.charCodeAt(0)) % 2 ** 32;
  assert.equal(skinHeadKey(url), `skin_head_${hash.toString(36)}`);
});

test('a stored head younger than a day is used at once; an older one is fetched again', async () => {
  const fetched = [];
  globalThis.launcher = { fetchSkin: (url) => { fetched.push(url); return new Promise(() => {}); } };
  const fresh = 'https://skins.test/fresh';
  const stale = 'https://skins.test/stale';
  window.localStorage.setItem(skinHeadKey(fresh), JSON.stringify({ dataUrl: 'data:image/png;base64,AAA', cachedAt: Date.now() - 1000 }));
  window.localStorage.setItem(skinHeadKey(stale),
    JSON.stringify({ dataUrl: 'data:image/png;base64,OLD', cachedAt: Date.now() - SKIN_HEAD_CACHE_TTL_MS - 3600000 }));

  assert.equal(await loadHeadForUrl(fresh), 'data:image/png;base64,AAA');
  let staleAnswered = false;
  loadHeadForUrl(stale).then(() => { staleAnswered = true; });
  loadHeadForUrl(stale);
  await new Promise((resolve) => setTimeout(resolve, 10));
  assert.equal(staleAnswered, false, 'the old head is not shown');
  // The fresh one is refreshed in the background; the stale URL is fetched once for both callers.
  assert.deepEqual(fetched.sort(), [fresh, stale]);
});

test('play time reads as hours and minutes, minutes, or 0h', () => {
  for (const [seconds, text] of [[0, '0h'], [59, '0h'], [60, '1m'], [3599, '59m'], [3600, '1h 0m'], [7500, '2h 5m']]) {
    assert.equal(formatPlaytime(seconds), text);
  }
});

test('signed out, the status line names nobody and the balance shows the placeholder', async () => {
  setBody('<p id="authStatus"></p><span id="sectionVeskoAmount">12</span><button id="logoutBtn" class="hidden" disabled></button>');
  globalThis.launcher = { getAuthStatus: () => Promise.reject(new Error('NOT_LOGGED_IN')) };
  assert.equal(await refreshAuthStatus(), null);
  assert.equal(window.document.getElementById('authStatus').textContent, 'Not logged in');
  assert.equal(window.document.getElementById('sectionVeskoAmount').textContent, '\u00b7');
  const button = window.document.getElementById('logoutBtn');
  assert.equal(button.disabled, false);
  assert.equal(button.classList.contains('hidden'), false);
});
