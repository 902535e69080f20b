// The launcher's pages in headless chromium against the browser host.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startLauncher, launchBrowser, openPage, waitFor } from './harness.mjs';

let launcher;
let browser;

before(async () => {
  launcher = await startLauncher();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await launcher?.stop();
});

test('the sign-in page loads, invokes and listens through the host', async () => {
  const { page, errors } = await openPage(browser, launcher.pageUrl('auth.html'));
  // Ready once the sign-in page applied its language (the translated window title).
  await page.waitForFunction(() => window.launcher && document.title === 'Connexion');
  assert.equal(await page.evaluate(() => window.launcher.getAppVersion()), '0.5.3');
  assert.equal(new URL(page.url()).hash, '', 'the secret leaves the address bar');
  await page.evaluate(() => {
    window.launcher.onSessionResumed(() => { document.body.dataset.sessionResumed = 'yes'; });
  });

  const version = await page.evaluate(() => window.__KELVARAN_HOST__.core.invoke('get_app_version'));
  assert.equal(version, '0.5.3');
  const refusal = await page.evaluate(() =>
    window.__KELVARAN_HOST__.core.invoke('get_modez').then(() => 'resolved', (error) => error));
  assert.equal(refusal, 'Command get_modez not found');

  // Opening the launcher window sends session_resumed to every page.
  const windowsBefore = (await launcher.host('/__host/windows')).json;
  assert.deepEqual(windowsBefore.map((w) => [w.label, w.visible]), [['auth', true], ['main', false]]);
  await waitFor(async () => (await launcher.host('/__host/windows')).json[0].listening);
  assert.equal(await page.evaluate(() => window.__KELVARAN_HOST__.core.invoke('kelvaran_open_main')), true);
  await page.waitForSelector('body[data-session-resumed="yes"]');
  const windowsAfter = (await launcher.host('/__host/windows')).json;
  assert.deepEqual(windowsAfter.map((w) => [w.label, w.visible]), [['auth', false], ['main', true]]);
  assert.deepEqual(errors, []);
});

test('the host refuses requests without the secret or from another host', async () => {
  const invoke = { window: 'auth', cmd: 'get_app_version', args: {} };
  assert.equal((await launcher.host('/__host/invoke', { method: 'POST', body: invoke, headers: {} })).status, 403);
  assert.equal((await launcher.host('/__host/windows', { headers: { Authorization: 'Bearer ' + '0'.repeat(64) } })).status, 403);
  // fetch() cannot fake a Host header: use a raw request.
  const { request } = await import('node:http');
  const status = await new Promise((resolve, reject) => {
    const req = request({
      host: '127.0.0.1', port: launcher.port, path: '/__host/windows', method: 'GET',
      headers: { Host: 'attacker.example', Authorization: `Bearer ${launcher.secret}` },
    }, (res) => { res.resume(); resolve(res.statusCode); });
    req.on('error', reject);
    req.end();
  });
  assert.equal(status, 403);
});

test('the tray quits the launcher with exit code 0', async () => {
  const tray = (await launcher.host('/__host/tray')).json;
  assert.deepEqual(tray.items.map((item) => item.id), ['tray_open', 'tray_quit']);
  await launcher.host('/__host/tray', { method: 'POST', body: { item: 'tray_quit' } });
  const { code } = await launcher.exited;
  assert.equal(code, 0);
});

test('a second start hands over to the running launcher, which shows the last closed window', async () => {
  const first = await startLauncher();
  try {
    const invoke = (cmd, args = {}) => first.host('/__host/invoke', { method: 'POST', body: { window: 'auth', cmd, args } });
    assert.equal((await invoke('kelvaran_open_main')).json.value, true);
    assert.equal((await invoke('window_close', { label: 'main' })).json.value, true);
    assert.deepEqual((await first.host('/__host/windows')).json.map((w) => w.visible), [false, false]);

    const { spawn } = await import('node:child_process');
    const second = spawn(process.env.KELVARAN_LAUNCHER, ['--ignored'], {
      env: { ...process.env, KELVARAN_HOST: 'browser', XDG_DATA_HOME: `${first.root}/data`,
        XDG_RUNTIME_DIR: `${first.root}/runtime`, HOME: `${first.root}/home`, TMPDIR: `${first.root}/tmp` },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let secondOut = '';
    second.stdout.on('data', (chunk) => { secondOut += chunk; });
    const code = await new Promise((resolve) => second.on('exit', resolve));
    assert.equal(code, 0);
    assert.doesNotMatch(secondOut, /Kelvaran Launcher pages:/, 'the second start opens nothing of its own');
    await waitFor(async () => (await first.host('/__host/windows')).json[1].visible);
    assert.equal((await first.host('/__host/windows')).json[0].visible, false);
  } finally {
    await first.stop();
  }
});

test('a start-up failure exits with status 101 and opens nothing', async () => {
  const { spawn } = await import('node:child_process');
  const child = spawn(process.env.KELVARAN_LAUNCHER, [], {
    env: { PATH: process.env.PATH, KELVARAN_HOST: 'no-such-host', XDG_DATA_HOME: '/nonexistent', HOME: '/nonexistent' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (chunk) => { stdout += chunk; });
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const code = await new Promise((resolve) => child.on('exit', resolve));
  assert.equal(code, 101);
  assert.match(stderr, /KELVARAN_HOST names an unknown host "no-such-host"/);
  assert.doesNotMatch(stdout, /pages:/);
});
