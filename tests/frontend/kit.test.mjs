// Small parts of the UI kit: escaping, slider fill, view switching, the compact layout, flags,
// the theme preference and the log sanitiser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setBody, window } from './dom.mjs';
import { installStore } from './memory_store.mjs';

const { esc } = await import('../../frontend/modules/html.js');
const { updateSliderFill } = await import('../../frontend/modules/slider.js');
const dom = await import('../../frontend/modules/ui-dom.js');
const theme = await import('../../frontend/modules/theme.js');
const { sanitizeLogMessage } = await import('../../frontend/modules/ui-security.js');
const state = await import('../../frontend/modules/state.js');

test('esc escapes the five markup characters, ampersand first', () => {
  const cases = [
    ['<a href="x">it\'s</a>', '&lt;a href=&quot;x&quot;&gt;it&#39;s&lt;/a&gt;'],
    ['&lt;', '&amp;lt;'],
    ['Tom & Jerry', 'Tom &amp; Jerry'],
    [null, ''],
    [undefined, ''],
    [0, '0'],
    [false, 'false'],
  ];
  for (const [value, expected] of cases) assert.equal(esc(value), expected, String(value));
});

test('updateSliderFill writes the filled share, clamped, with the documented fallbacks', () => {
  const slider = (attributes) => {
    const input = document.createElement('input');
    input.type = 'range';
    // A plain object keeps min, max and value exactly as given (a real range input clamps them).
    const fake = { ...attributes, style: input.style };
    updateSliderFill(fake);
    return fake.style.getPropertyValue('--slider-fill');
  };
  const cases = [
    [{ min: '512', max: '32768', value: '512' }, '0%'],
    [{ min: '512', max: '32768', value: '99999' }, '100%'],
    [{ min: '512', max: '512', value: '512' }, '0%'],
    [{ min: '', max: '', value: '25' }, '25%'],
    [{ min: 'x', max: '0', value: '50' }, '50%'],
    [{ min: '0', max: '1', value: '0.3' }, '30%'],
    [{ min: '10', max: '20', value: '5' }, '0%'],
  ];
  for (const [attributes, expected] of cases) assert.equal(slider(attributes), expected, JSON.stringify(attributes));
  assert.doesNotThrow(() => updateSliderFill(null));
});

test('showView shows only the named view; an unknown name hides them all', () => {
  setBody(['viewPlay', 'viewNews', 'viewAbout', 'viewSettings', 'viewChat', 'viewDiag']
    .map((id) => `<section id="${id}"></section>`).join(''));
  const shown = () => Array.from(document.querySelectorAll('section:not(.hidden)'), (node) => node.id);
  dom.showView('about');
  assert.deepEqual(shown(), ['viewAbout']);
  dom.showView('diag');
  assert.deepEqual(shown(), ['viewDiag']);
  for (const name of ['nope', 'toString', '']) {
    dom.showView(name);
    assert.deepEqual(shown(), [], name);
  }
});

test('the layout is compact below 1240 by 700, and the recorded panel defaults to news', () => {
  setBody('');
  const cases = [[1239, 800, true], [1240, 700, false], [1300, 699, true], [1300, 730, false]];
  for (const [width, height, compact] of cases) {
    window.innerWidth = width;
    window.innerHeight = height;
    dom.updateCompactMode();
    assert.equal(document.body.classList.contains('compact'), compact, `${width}x${height}`);
  }
  dom.setCompactPanel('event');
  assert.equal(state.compactSelectedPanel, 'event');
  dom.setCompactPanel('anything');
  assert.equal(state.compactSelectedPanel, 'news');
});

test('langFlagSvg copies the page flag only for a two-letter lower-case code', () => {
  setBody('<svg class="lang-flag lang-flag-fr" width="3" height="2"><rect/></svg><svg class="lang-flag-en"></svg>');
  const markup = dom.langFlagSvg('fr');
  assert.match(markup, /^<svg[^>]*class="lang-flag lang-flag-fr"/);
  assert.match(markup, /width="20"/);
  assert.match(markup, /height="14"/);
  assert.match(dom.langFlagSvg('en', 25.5, 17), /width="25.5"/);
  for (const code of ['FR', 'fra', 'f1', 'fr"] , svg', 'de', null, 7]) assert.equal(dom.langFlagSvg(code), null, String(code));
  assert.equal(document.querySelector('.lang-flag-fr').getAttribute('width'), '3', 'the page flag is untouched');
});

test('the status dot and the error panel tolerate missing elements', () => {
  setBody('<span id="statusDot" class="ok"></span><div id="errorPanel" class="hidden"><p id="errorPanelMessage"></p></div>');
  dom.initEls();
  dom.setDotState(false, true);
  assert.equal(document.getElementById('statusDot').className, 'bad');
  dom.showErrorPanel('<b>x</b>');
  assert.equal(document.getElementById('errorPanelMessage').textContent, '<b>x</b>');
  assert.equal(document.getElementById('errorPanel').classList.contains('hidden'), false);
  dom.hideErrorPanel();
  assert.ok(document.getElementById('errorPanel').classList.contains('hidden'));
  setBody('');
  dom.initEls();
  assert.equal(dom.els.statusDot, null);
  assert.doesNotThrow(() => { dom.setDotState(true, false); dom.showErrorPanel('x'); dom.hideErrorPanel(); });
});

test('the stored theme reads dark unless something is stored, and storage errors never fail', () => {
  const cases = [[{}, 'dark'], [{ launcher_theme: '' }, 'dark'], [{ launcher_theme: 'light' }, 'light'],
    [{ launcher_theme: 'sepia' }, 'sepia']];
  for (const [entries, expected] of cases) {
    installStore({ entries });
    assert.equal(theme.getStoredTheme(), expected, JSON.stringify(entries));
  }
  installStore({ failing: true });
  assert.equal(theme.getStoredTheme(), 'dark');
  const applied = [];
  assert.doesNotThrow(() => theme.setTheme('light', (value) => applied.push(value)));
  assert.deepEqual(applied, ['light'], 'applied even when nothing can be stored');
});

test('setTheme applies inside a view transition when there is one, then stores the theme', () => {
  const data = installStore();
  const order = [];
  document.startViewTransition = (update) => { order.push('transition'); update(); };
  theme.setTheme('light', (value) => { order.push(`apply ${value}`); theme.applyTheme(value); });
  delete document.startViewTransition;
  assert.deepEqual(order, ['transition', 'apply light']);
  assert.equal(data.get('launcher_theme'), 'light');
  assert.equal(document.documentElement.getAttribute('data-theme'), 'light');
  theme.applyTheme('sepia');
  assert.equal(document.documentElement.getAttribute('data-theme'), 'dark');
});

test('the log sanitiser masks process ids, paths and standalone IPv4 addresses, and cuts at 200', () => {
  const cases = [
    ['PID=123 started', 'pid=*** started'],
    ['opened C:\\Users\\bob\\log.txt now', 'opened [path] now'],
    ['read /home/bob/.Kelvaran/x ok', 'read [path] ok'],
    ['peer 192.168.1.20 answered', 'peer [IP] answered'],
    ['version 1.2.3.4.5 and 256.1.1.1 and 01.2.3.4', 'version 1.2.3.4.5 and 256.1.1.1 and 01.2.3.4'],
    ['', 'Internal error'],
    [null, 'Internal error'],
    [{ message: 'x' }, 'Internal error'],
  ];
  for (const [message, expected] of cases) assert.equal(sanitizeLogMessage(message), expected, String(message));
  const long = sanitizeLogMessage('a'.repeat(250));
  assert.equal(long.length, 200);
  assert.ok(long.endsWith('a...'));
  assert.equal(sanitizeLogMessage('b'.repeat(200)), 'b'.repeat(200));
});
