// Screenshots of both windows at their own sizes in the dark and the light theme, with their
// views, dialogs, panels and notices, written to the build folder for a person to look at; no
// console error (a refused inline style or script among them) on the way.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startLook, openWindow as open, shot } from './look_helpers.mjs';

let look;
const openWindow = (name, options) => open(look, name, options);

before(async () => { look = await startLook(); });
after(async () => { await look?.stop(); });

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
      await main.page.waitForTimeout(350);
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

