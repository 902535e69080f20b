// The look of both pages in headless chromium: the design tokens as the engine computes them,
// the window frames, the theme switches, the logs dialog and the sign-in form's stable layout.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startLook, openWindow as open, rootToken, box, style } from './look_helpers.mjs';

let look;
const openWindow = (name, options) => open(look, name, options);

before(async () => { look = await startLook(); });
after(async () => { await look?.stop(); });

test('the tokens the look fixes, as the engine computes them, per theme', async () => {
  const { page, close } = await openWindow('launcher');
  const dark = {};
  for (const name of ['--bg', '--accent', '--brand-text', '--danger', '--warn', '--card-radius']) dark[name] = await rootToken(page, name);
  assert.deepEqual(dark, {
    '--bg': '#0f1420', '--accent': '#34d1c8', '--brand-text': '#34d1c8', '--danger': '#ff6a6a', '--warn': '#fdce94',
    '--card-radius': '0px',
  });
  // Computed card geometry: resolve each through a real length.
  const lengths = await page.evaluate(() => Object.fromEntries(['--card-body-h', '--card-chip-h', '--card-flag-w', '--card-flags-w']
    .map((name) => {
      const probe = document.createElement('div');
      probe.style.width = `var(${name})`;
      document.body.appendChild(probe);
      const width = probe.getBoundingClientRect().width;
      probe.remove();
      return [name, width];
    })));
  assert.deepEqual(lengths, { '--card-body-h': 82, '--card-chip-h': 17, '--card-flag-w': 25.5, '--card-flags-w': 55 });

  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'light'));
  const colour = (css) => page.evaluate((value) => {
    const probe = document.createElement('span');
    probe.style.color = value;
    document.body.appendChild(probe);
    const computed = getComputedStyle(probe).color;
    probe.remove();
    return computed;
  }, css);
  assert.equal(await colour('var(--brand-text)'), 'rgb(0, 0, 0)');
  assert.equal(await colour('var(--accent)'), 'rgb(52, 209, 200)', 'the accent stays turquoise');
  assert.equal(await colour('var(--danger)'), 'rgb(220, 38, 38)');
  assert.equal(await colour('var(--warn)'), 'rgb(180, 83, 9)');
  assert.equal(await colour('var(--scrim-70)'), 'rgba(0, 0, 0, 0.7)', 'scrims stay dark');
  await close();
});

test('the window frames: title bars, sidebar, controls, square corners, stacking and the font', async () => {
  const main = await openWindow('launcher');
  const { page } = main;
  assert.equal((await box(page, '.titlebar')).height, 44);
  assert.equal(await style(page, '.titlebar', 'z-index'), '50');
  assert.equal((await box(page, '.sidebar')).width, 84);
  assert.deepEqual(await box(page, '#navPlay'), { ...(await box(page, '#navPlay')), width: 64, height: 64 });
  const win = await box(page, '#tbClose');
  assert.deepEqual([win.width, win.height], [46, 44]);
  assert.equal(await style(page, '#tbMax', 'display'), 'none', 'the window cannot be maximised');
  assert.equal((await box(page, '#tbSearch')).height, 36);
  assert.equal(await style(page, '#navPlay', 'border-radius'), '0px');
  // The desktop host moves the window from the bar, but never from its right-hand group.
  assert.equal((await style(page, '.titlebar-title', '--kelvaran-drag-region')).trim(), 'drag');
  assert.equal((await style(page, '.tb-status', '--kelvaran-drag-region')).trim(), 'no-drag');
  assert.ok((await style(page, 'body', 'font-family')).startsWith('Kelvaran'));
  assert.equal(await page.evaluate(() => document.fonts.check('700 16px Kelvaran')), true, 'the product font is loaded');
  // Both side panels stay laid out while hidden, off the right edge and out of reach.
  for (const panel of ['#profilePanel .profile-panel-box', '#friendProfilePanel']) {
    const rect = await box(page, panel);
    assert.ok(rect.x >= 1300 && rect.width === 300, panel);
  }
  assert.equal(await style(page, '#profilePanel', 'pointer-events'), 'none');
  await page.evaluate(async () => {
    const { showToast } = await import('./modules/toast.js');
    showToast('x');
  });
  assert.equal(await style(page, '#toastContainer', 'z-index'), '99999');
  await main.close();

  const auth = await openWindow('auth');
  assert.equal((await box(auth.page, '.auth-titlebar')).height, 46);
  assert.equal((await box(auth.page, '#username')).height, 44);
  assert.equal((await box(auth.page, '#loginBtn')).height, 44);
  const minimise = await box(auth.page, '#winMin');
  assert.deepEqual([minimise.width, minimise.height], [32, 24]);
  assert.equal(await style(auth.page, '.brand-name', 'font-size'), '38px');
  assert.equal(await style(auth.page, 'html', 'overflow'), 'hidden');
  await auth.close();
});

test('the sign-in form does not move when a message is shown or cleared, and a long one is cut', async () => {
  const { page, close } = await openWindow('auth');
  const layout = () => page.evaluate(() => ['#loginBtn', '#staySignedIn', '#discordBtn', '#message']
    .map((css) => { const rect = document.querySelector(css).getBoundingClientRect(); return [css, rect.y, rect.height]; }));
  const initial = await layout();
  const messages = [
    ['Connexion en cours…', ''],
    ["Serveur d'authentification injoignable. Vérifie ta connexion ou l'état du serveur, puis réessaie dans un instant.", 'is-error'],
    ['Trop de tentatives. Réessaie dans 42s.', 'is-warn'],
    ['', ''],
  ];
  for (const [text, kind] of messages) {
    await page.evaluate(([value, cls]) => {
      const message = document.getElementById('message');
      message.className = `form-message${cls ? ` ${cls}` : ''}`;
      message.textContent = value;
    }, [text, kind]);
    assert.deepEqual(await layout(), initial, text);
  }
  await page.evaluate(() => { document.getElementById('message').textContent = 'x'.repeat(300); });
  assert.equal(await style(page, '#message', 'text-overflow'), 'ellipsis');
  assert.ok(await page.evaluate(() => { const m = document.getElementById('message'); return m.scrollWidth > m.clientWidth; }));
  await page.evaluate(() => { document.getElementById('message').className = 'form-message is-error'; });
  assert.equal(await style(page, '#message', 'color'), 'rgb(255, 106, 106)');
  await close();
});

test('a short sign-in window shrinks the brand', async () => {
  const context = await look.browser.newContext({ viewport: { width: 520, height: 560 } });
  const page = await context.newPage();
  await page.goto(look.launcher.pageUrl('auth.html'));
  assert.equal(await style(page, '.brand-name', 'font-size'), '30px');
  assert.equal((await box(page, '.brand-logo')).height, 34);
  await context.close();
});

test('the theme switches: the sign-in flips what it shows, the launcher flips what is stored', async () => {
  const auth = await openWindow('auth');
  await auth.page.click('#themeToggleBtn');
  await auth.page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
  assert.equal(await auth.page.evaluate(() => localStorage.getItem('launcher_theme')), 'light');
  // The thumb slides 22 px to the right.
  await auth.page.waitForFunction(() =>
    getComputedStyle(document.querySelector('.theme-btn .switch-thumb')).transform === 'matrix(1, 0, 0, 1, 22, 0)');
  await auth.page.click('#themeToggleBtn');
  await auth.page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
  await auth.close();

  // A stored value other than "dark" or "light" renders dark; the launcher's click stores "dark"
  // from it, so it takes a second click to reach light.
  const main = await openWindow('launcher', { theme: 'sepia' });
  assert.equal(await main.page.evaluate(() => document.documentElement.dataset.theme), 'dark');
  await main.page.click('#themeToggleBtn');
  assert.equal(await main.page.evaluate(() => localStorage.getItem('launcher_theme')), 'dark');
  await main.page.click('#themeToggleBtn');
  await main.page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
  assert.equal(await main.page.evaluate(() => localStorage.getItem('launcher_theme')), 'light');
  await main.close();
});

test('under reduced motion the switches jump and transitions still end', async () => {
  const { page, close } = await openWindow('launcher', { reducedMotion: 'reduce' });
  assert.equal(await style(page, '.theme-btn .switch-thumb', 'transition-duration'), '1e-05s');
  assert.equal(await style(page, '.loading-logo-glow, .tb-status .status-dot', 'animation-duration'), '1e-05s');
  const ended = await page.evaluate(() => new Promise((resolve) => {
    const thumb = document.querySelector('.theme-btn .switch-thumb');
    thumb.addEventListener('transitionend', () => resolve(true), { once: true });
    document.documentElement.setAttribute('data-theme', 'light');
    setTimeout(() => resolve(false), 1000);
  }));
  assert.equal(ended, true);
  await close();
});

test('the logs dialog: Ctrl+L opens it over the view, the filter and blur work, Escape closes it', async () => {
  const { page, close } = await openWindow('launcher');
  await page.evaluate(async () => {
    const { logNow } = await import('./modules/ui-log.js');
    logNow('warn', 'disk almost full');
    logNow('error', 'download failed');
  });
  await page.keyboard.press('Control+KeyL');
  await page.waitForFunction(() => !document.getElementById('logsDialog').classList.contains('hidden'));
  assert.equal(await page.evaluate(() => document.getElementById('viewPlay').classList.contains('hidden')), false);
  const logsBox = await box(page, '.logs-box');
  assert.deepEqual([logsBox.width, Math.round(logsBox.height)], [860, 511]);
  await page.click('.log-filter-btn[data-level="warn"]');
  assert.match(await page.textContent('#logBox'), /^\[\d\d:\d\d:\d\d\] \[warn\] disk almost full$/);
  assert.equal(await page.evaluate(() => document.querySelector('.log-filter-btn.active').dataset.level), 'warn');
  await page.click('#toggleLogBlur');
  await page.waitForFunction(() => getComputedStyle(document.getElementById('logBox')).filter === 'blur(5px)');
  assert.equal(await page.textContent('#toggleLogBlur'), 'Afficher les logs');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.getElementById('logsDialog').classList.contains('hidden')), true);
  await close();
});
