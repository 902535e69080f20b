// The sign-in page's lock-out after five wrong passwords, kept across a reload, driven through
// the real form against kelvaran-fakenet. Each step leaves a screenshot in the build folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSignin, shot, text } from './signin_helpers.mjs';

let run;
const openAuth = () => run.openAuth();

before(async () => { run = await startSignin(); });
after(async () => { await run?.stop(); });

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
