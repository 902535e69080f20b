// The look of both pages in headless chromium: screenshots of each window at its own size in the
// dark and the light theme (written to the build folder, for a person to look at), the design
// tokens as the engine computes them, the window frames, the theme switches, the logs dialog and
// the sign-in form's stable layout.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { startLauncher, launchBrowser, launcherPath } from './harness.mjs';

const WINDOWS = { auth: { width: 520, height: 730 }, launcher: { width: 1300, height: 730 } };
const shotsDir = process.env.KELVARAN_SCREENSHOTS || join(dirname(launcherPath()), 'look-screenshots');

let launcher;
let browser;

before(async () => {
  mkdirSync(shotsDir, { recursive: true });
  launcher = await startLauncher();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await launcher?.stop();
});

// A page of one window at its size, the theme stored beforehand; console errors (a refused
// inline style or script among them) are collected.
async function openWindow(name, { theme = 'dark', reducedMotion = 'no-preference' } = {}) {
  const context = await browser.newContext({ viewport: WINDOWS[name], reducedMotion });
  await context.addInitScript((value) => {
    if (sessionStorage.getItem('themeSet')) return;
    sessionStorage.setItem('themeSet', '1');
    localStorage.setItem('launcher_theme', value);
  }, theme);
  const page = await context.newPage();
  const errors = [];
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(launcher.pageUrl(`${name}.html`));
  await page.waitForFunction(() => !document.getElementById('loadingOverlay'), null, { timeout: 10000 });
  await page.evaluate(() => document.fonts.ready);
  return { page, errors, close: () => context.close() };
}

const shot = (page, name) => page.screenshot({ path: join(shotsDir, `${name}.png`) });
const rootToken = (page, token) => page.evaluate((name) =>
  getComputedStyle(document.documentElement).getPropertyValue(name).trim(), token);
const box = (page, selector) => page.evaluate((css) => {
  const rect = document.querySelector(css).getBoundingClientRect();
  return { x: rect.x, y: rect.y, width: rect.width, height: rect.height };
}, selector);
const style = (page, selector, property) => page.evaluate(([css, name]) =>
  getComputedStyle(document.querySelector(css)).getPropertyValue(name), [selector, property]);

// Sample cards in the grid, built the way the mode grid builds them, so the screenshots show the
// cards' frame, chips, tags and states.
async function addSampleCards(page) {
  await page.evaluate(() => {
    const card = (name, { state = '', tags = [], sponsored = false, players = '12 joueurs' } = {}) => `
      <article class="game-card${sponsored ? ' is-sponsored' : ''}" tabindex="0" data-state="${state}">
        <div class="card-image has-flags"><div class="card-placeholder"></div><div class="card-tint"></div>
          <div class="card-flags"><svg viewBox="0 0 3 2" preserveAspectRatio="none"><use href="#flagFr"/></svg></div>
          <span class="card-chip card-chip-artist">Kelvaran Studio</span>
          <span class="card-chip card-chip-playtime">3 h 20</span></div>
        <div class="card-body">
          <div class="card-row"><span class="card-name">${name}</span><span class="card-ai-free" title="No AI">AI</span></div>
          <div class="card-row"><span class="card-players-dot${players ? '' : ' unknown'}"></span><span class="card-players">${players || '—'}</span></div>
          <div class="card-tags">${tags.map((tag) => `<span class="card-tag">${tag}</span>`).join('')}</div>
        </div>
        <div class="card-actions"><button class="card-play-btn"${state ? ` data-btn-state="${state}"` : ''}>Jouer</button>
          <button class="card-repair-btn" aria-label="Réparer">⟳</button></div>
      </article>`;
    document.getElementById('modeSections').innerHTML = `
      <section class="mode-section"><div class="mode-section-header"><h2 class="mode-section-title">Officiels</h2>
        <span class="mode-section-count">5</span></div>
        <div class="mode-grid">
          ${card('Survie', { tags: ['Survie', 'PvP', 'RP', 'Horreur', 'Géopolitique'] })}
          ${card('Un nom de mode beaucoup trop long pour tenir', { sponsored: true, tags: ['PvPvE'] })}
          ${card('Maintenance', { state: 'maintenance', players: '' })}
          ${card('Développement', { state: 'development', tags: ['RP'] })}
          ${card('Liste blanche', { state: 'whitelist' })}
        </div></section>`;
  });
}

test('screenshots of both windows in both themes, with no console error', async () => {
  for (const theme of ['dark', 'light']) {
    const auth = await openWindow('auth', { theme });
    assert.equal(await auth.page.evaluate(() => document.documentElement.dataset.theme), theme);
    await shot(auth.page, `auth-${theme}`);
    await auth.page.evaluate(() => {
      const message = document.getElementById('message');
      message.textContent = 'Identifiant ou mot de passe incorrect.';
      message.classList.add('is-error');
    });
    await shot(auth.page, `auth-${theme}-message`);
    assert.deepEqual(auth.errors, [], `auth ${theme}`);
    await auth.close();

    const main = await openWindow('launcher', { theme });
    assert.equal(await main.page.evaluate(() => document.documentElement.dataset.theme), theme);
    await addSampleCards(main.page);
    await main.page.hover('.game-card');
    await main.page.waitForTimeout(300);
    await shot(main.page, `launcher-${theme}`);
    for (const view of ['navSettings', 'navAbout']) {
      await main.page.click(`#${view}`);
      await main.page.waitForTimeout(250);
      await shot(main.page, `launcher-${theme}-${view.slice(3).toLowerCase()}`);
    }
    await main.page.keyboard.press('Control+KeyL');
    await main.page.waitForFunction(() => !document.getElementById('logsDialog').classList.contains('hidden'));
    await shot(main.page, `launcher-${theme}-logs`);
    await main.page.keyboard.press('Escape');
    await main.page.evaluate(async () => {
      const { showToast } = await import('./modules/toast.js');
      const { createProgressToast } = await import('./modules/progress-toast.js');
      showToast('Paramètres enregistrés.', 'success');
      showToast('Le serveur est plein.', 'warn');
      const progress = createProgressToast({ title: 'Téléchargement', subtitle: 'Survie', idPrefix: 'lookToast' });
      progress.setProgress(42);
      progress.setLine('120 / 300 Mo');
      progress.setEta('1 min');
      progress.setSpeed('8,2 Mo/s');
      document.getElementById('errorPanelMessage').textContent = 'Le lancement a échoué.';
      document.getElementById('errorPanel').classList.remove('hidden');
    });
    await main.page.waitForTimeout(600);
    await shot(main.page, `launcher-${theme}-notices`);
    await main.page.evaluate(() => {
      document.getElementById('errorPanel').classList.add('hidden');
      document.getElementById('toastContainer').remove();
      document.getElementById('lookToast').remove();
    });
    // The panels and overlays that other views fill, each shown on its own over the play view.
    await main.page.click('#navPlay');
    for (const id of ['profilePanel', 'friendProfilePanel', 'notifPanel', 'friendsView', 'wizardOverlay',
      'queueOverlay', 'crashDialog', 'screenshotsView', 'sessionRecap']) {
      await main.page.evaluate((element) => document.getElementById(element).classList.remove('hidden'), id);
      await main.page.waitForTimeout(450);
      await shot(main.page, `launcher-${theme}-${id}`);
      await main.page.evaluate((element) => document.getElementById(element).classList.add('hidden'), id);
    }
    await main.page.evaluate(() => document.getElementById('navChat').click());
    await main.page.evaluate(() => { document.getElementById('viewPlay').classList.add('hidden'); document.getElementById('viewChat').classList.remove('hidden'); });
    await shot(main.page, `launcher-${theme}-chat`);
    assert.deepEqual(main.errors, [], `launcher ${theme}`);
    await main.close();
  }
});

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
  const context = await browser.newContext({ viewport: { width: 520, height: 560 } });
  const page = await context.newPage();
  await page.goto(launcher.pageUrl('auth.html'));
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
