// Dictionaries, lookups, placeholders and error sentences.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installStore } from './memory_store.mjs';

const FRONTEND = new URL('../../frontend/', import.meta.url);
let generation = 0;
// A fresh copy of a page module, loaded with the given stored language.
async function loadWithStoredLang(path, stored) {
  installStore({ entries: stored === undefined ? {} : { auth_lang: stored } });
  generation += 1;
  return import(new URL(`${path}?load=${generation}`, FRONTEND).href);
}

const { coreTranslations } = await import(new URL('i18n-core.js', FRONTEND).href);
const launcherI18n = await loadWithStoredLang('modules/i18n.js');
const authI18n = await loadWithStoredLang('auth/i18n.js');
const { ERROR_CODES, errorMessage, errorText } = await import(new URL('modules/errors.js', FRONTEND).href);

test('both dictionaries hold the same keys in both languages, shared entries first, none repeated', () => {
  const coreKeys = Object.keys(coreTranslations.fr);
  assert.deepEqual(Object.keys(coreTranslations.en), coreKeys);
  for (const [name, dictionary] of [['launcher', launcherI18n.launcherTranslations], ['sign-in', authI18n.translations]]) {
    const frKeys = Object.keys(dictionary.fr);
    assert.deepEqual(Object.keys(dictionary.en), frKeys, `${name}: same keys, same order`);
    assert.deepEqual(frKeys.slice(0, coreKeys.length), coreKeys, `${name}: shared entries first`);
    for (const lang of ['fr', 'en']) {
      for (const key of coreKeys) assert.equal(dictionary[lang][key], coreTranslations[lang][key], `${name} ${lang} ${key}`);
      for (const [key, text] of Object.entries(dictionary[lang])) {
        assert.ok(typeof text === 'string' && text.trim() !== '', `${name} ${lang} ${key} has a text`);
      }
    }
    // Placeholders: the same letters in both languages.
    const letters = (text) => [...text.matchAll(/%([a-z])/g)].map((m) => m[1]).sort().join('');
    for (const key of frKeys) assert.equal(letters(dictionary.fr[key]), letters(dictionary.en[key]), `${name} ${key} placeholders`);
  }
});

test('every error code has its sentence in both languages', () => {
  const { launcherTranslations } = launcherI18n;
  assert.equal(new Set(ERROR_CODES).size, ERROR_CODES.length);
  for (const code of ERROR_CODES) {
    for (const lang of ['fr', 'en']) assert.ok(`error.${code}` in launcherTranslations[lang], `${lang} error.${code}`);
  }
  assert.match(launcherTranslations.en['error.ACCOUNT_CLOSED'], /writing to \S+@\S+\.$/);
});

test('errorMessage names unknown codes verbatim and "UNKNOWN" for none', () => {
  // French: nothing stored.
  const cases = [
    ['MODE_DISABLED', 'Ce mode est désactivé.'],
    ['  MODE_DISABLED\n', 'Ce mode est désactivé.'],
    ['mode_disabled', 'Une erreur est survenue (code mode_disabled).'],
    ['NEW_CODE', 'Une erreur est survenue (code NEW_CODE).'],
    ['BAD_$&_$1', 'Une erreur est survenue (code BAD_$&_$1).'],
    ['', 'Une erreur est survenue (code UNKNOWN).'],
    ['   ', 'Une erreur est survenue (code UNKNOWN).'],
    [undefined, 'Une erreur est survenue (code UNKNOWN).'],
    [null, 'Une erreur est survenue (code UNKNOWN).'],
  ];
  for (const [code, expected] of cases) assert.equal(errorMessage(code), expected, JSON.stringify(code));
});

test('errorText gives the text of what crosses the bridge as a failure', () => {
  const cases = [
    [new Error('boom'), 'boom'],
    [new Error(''), ''],
    ['NOT_LOGGED_IN', 'NOT_LOGGED_IN'],
    [{ message: 'detail' }, 'detail'],
    [{ message: 404 }, '404'],
    [{ message: '' }, '[object Object]'],
    [{ message: null }, '[object Object]'],
    [Object.create(null), '[object Object]'],
    [null, ''],
    [undefined, ''],
    [17, '17'],
  ];
  for (const [value, expected] of cases) assert.equal(errorText(value), expected);
});

test('fillPlaceholders fills every letter it has a value for, in one pass, as written', () => {
  const { fillPlaceholders, tLauncherWith } = launcherI18n;
  const cases = [
    ['%n / %m', { n: 3, m: 10 }, '3 / 10'],
    ['%n / %m', { n: 3 }, '3 / %m'],
    ['%n and %n', { n: 'x' }, 'x and x'],
    ['%n', { n: '%m', m: 'no' }, '%m'],
    ['%s', { s: '$&$1$$' }, '$&$1$$'],
    ['100% %s', { s: 'ok' }, '100% ok'],
    ['%s', { toString: 'inherited' }, '%s'],
  ];
  for (const [template, values, expected] of cases) assert.equal(fillPlaceholders(template, values), expected, template);
  assert.equal(tLauncherWith('server.players', { o: 4, m: 20 }), '4 / 20 joueurs');
});

test('the stored language decides each page\'s language; lookups fall back to French, then to the key', async () => {
  const cases = [
    // stored, launcher code, sign-in code, launcher text of sidebar.play
    [undefined, 'fr', 'fr', 'Jouer'],
    ['', 'fr', 'fr', 'Jouer'],
    ['en', 'en', 'en', 'Play'],
    ['de', 'de', 'fr', 'Jouer'],
  ];
  for (const [stored, launcherCode, authCode, text] of cases) {
    const launcher = await loadWithStoredLang('modules/i18n.js', stored);
    const auth = await loadWithStoredLang('auth/i18n.js', stored);
    assert.equal(launcher.launcherLang, launcherCode, `launcher with ${stored}`);
    assert.equal(auth.currentLang, authCode, `sign-in with ${stored}`);
    assert.equal(launcher.tLauncher('sidebar.play'), text);
    assert.equal(launcher.tLauncher('tag.Unknown'), 'tag.Unknown');
  }
  const unknown = await loadWithStoredLang('modules/i18n.js', 'de');
  unknown.switchLauncherLanguage();
  assert.equal(unknown.launcherLang, 'fr', 'the first switch from an unknown code selects French');
  assert.equal(globalThis.localStorage.getItem('auth_lang'), 'fr');
  unknown.switchLauncherLanguage();
  unknown.switchLauncherLanguage();
  assert.equal(unknown.launcherLang, 'fr', 'no delay between two launcher switches');
});

test('the sign-in switch changes once within 300 ms and survives a blocked store', async () => {
  const auth = await loadWithStoredLang('auth/i18n.js', 'fr');
  auth.switchLanguage();
  auth.switchLanguage();
  assert.equal(auth.currentLang, 'en');
  assert.equal(globalThis.localStorage.getItem('auth_lang'), 'en');
  installStore({ failing: true });
  await new Promise((resolve) => setTimeout(resolve, 310));
  auth.switchLanguage();
  assert.equal(auth.currentLang, 'fr');
});

test('the sign-in lookup fills replacements and refuses other types', async () => {
  const auth = await loadWithStoredLang('auth/i18n.js', 'en');
  assert.equal(auth.t('warn.tooManyAttempts', { d: 42 }), 'Too many attempts. Try again in 42s.');
  assert.equal(auth.t('warn.tooManyAttempts', { d: '$&' }), 'Too many attempts. Try again in $&s.');
  assert.throws(() => auth.t('warn.tooManyAttempts', { d: null }), { message: 'Invalid replacement type for d' });
  assert.equal(auth.t('no.such.key'), 'no.such.key');
  const names = [['  SteveMC ', 'stevemc'], [undefined, ''], ['', ''], [null, '']];
  for (const [value, expected] of names) assert.equal(auth.normalizeUsername(value), expected);
});

test('friendStatusDotClass', () => {
  const { friendStatusDotClass } = launcherI18n;
  const cases = [
    ['playing', true, ''],
    ['online', true, ''],
    ['offline', true, 'offline'],
    ['idle', false, 'idle'],
    ['pending_sent', false, 'offline'],
    ['pending_received', false, 'offline'],
  ];
  for (const [status, isFriend, expected] of cases) assert.equal(friendStatusDotClass(status, isFriend), expected, status);
});
