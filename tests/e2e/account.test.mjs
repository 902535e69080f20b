// The account features against kelvaran-fakenet through the browser host: after a password
// sign-in the session status, the Vesko Shards balance, the account URLs and the skin come from
// the fake network; a website sign-on opens the page through the system opener and completes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startFakenet, startLauncher, waitFor } from './harness.mjs';

let fakenet;
let folder;
let launcher;
let openedFile;

// An xdg-open that only records how it was called: one line with the argument count, then the
// arguments, one a line.
function writeRecordingOpener() {
  const bin = join(folder, 'bin');
  mkdirSync(bin);
  openedFile = join(folder, 'opened.txt');
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$#" "$@" >> '${openedFile}'\n`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  return bin;
}

async function invoke(cmd, args = {}, window = 'auth') {
  const answer = await launcher.host('/__host/invoke', { method: 'POST', body: { window, cmd, args } });
  assert.equal(answer.status, 200, answer.text);
  return answer.json;
}

async function value(cmd, args = {}) {
  const answer = await invoke(cmd, args);
  assert.equal(answer.ok, true, `${cmd}: ${JSON.stringify(answer)}`);
  return answer.value;
}

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'kelvaran-account-e2e-'));
  const bin = writeRecordingOpener();
  fakenet = await startFakenet(join(folder, 'net'));
  const { env } = fakenet;
  launcher = await startLauncher({ env: { ...env, PATH: `${bin}:${process.env.PATH}` } });
});

after(async () => {
  await launcher?.stop();
  await fakenet?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

test('signed out, the status names nobody and the balance is zero', async () => {
  assert.deepEqual(await value('get_auth_status'), { loggedIn: false, profileName: null, profileId: null });
  assert.deepEqual(await value('get_vesko_shards'), { balance: 0 });
});

test('after a password sign-in the account answers come from the fake network', async () => {
  const signedIn = await value('kelvaran_login', { username: 'demo', password: 'demo-password' });
  assert.equal(signedIn.ok, true, JSON.stringify(signedIn));

  assert.deepEqual(await value('get_auth_status'),
    { loggedIn: true, profileName: 'demo', profileId: '3f1c1b2e-6d0a-4b8e-9a51-0c2d4e6f8a10' });
  // The balance is 0 whenever its one website request fails, and that request has a fixed 3 s
  // limit that a loaded test machine can exhaust: ask again a few times before concluding.
  let balance;
  for (let attempt = 0; attempt < 3 && balance?.balance !== 1250; attempt += 1) {
    balance = await value('get_vesko_shards');
  }
  assert.deepEqual(balance, { balance: 1250 });

  const urls = await value('get_account_urls');
  assert.match(urls.skinBaseUrl, /^https:\/\/[^/]+\/api\/skins$/);
  const origin = urls.skinBaseUrl.slice(0, -'/api/skins'.length);
  assert.deepEqual(urls, {
    registerUrl: `${origin}/register`,
    resetPasswordUrl: `${origin}/forgot-password`,
    skinBaseUrl: `${origin}/api/skins`,
    skinGender: 'male',
  });

  const skin = await value('fetch_skin', { skinUrl: `${urls.skinBaseUrl}/demo` });
  assert.match(skin, /^data:image\/png;base64,/);
  const png = Buffer.from(skin.slice('data:image/png;base64,'.length), 'base64');
  assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  assert.equal(png.readUInt32BE(16), 64);
  assert.equal(png.readUInt32BE(20), 64);

  assert.equal(await value('fetch_skin', { skinUrl: `${urls.skinBaseUrl}/nobody` }), '');
  assert.deepEqual(await invoke('fetch_skin', { skinUrl: 'http://127.0.0.1/skin.png' }),
    { ok: false, error: 'INVALID_SKIN_URL' });
});

test('a website sign-on opens the page once and signs the player in', async () => {
  assert.equal((await invoke('logout')).ok, true);
  assert.equal((await value('get_auth_status')).loggedIn, false);

  const started = await value('start_website_sso');
  assert.equal(started.ok, true, JSON.stringify(started));
  const opened = readFileSync(openedFile, 'utf8').trim().split('\n');
  assert.equal(opened[0], '1');
  assert.match(opened[1], new RegExp(`^https://[^/]+/launcher-sso\\?state=${started.state}$`));

  const finished = await waitFor(async () => {
    const poll = await value('poll_website_sso_result', { state: started.state });
    return poll.pending ? null : poll;
  }, { timeoutMs: 10000, stepMs: 100 });
  assert.deepEqual(Object.keys(finished).sort(), ['expiresAt', 'method', 'ok', 'role', 'username']);
  assert.equal(finished.username, 'demo');
  assert.equal((await value('get_auth_status')).loggedIn, true);
  assert.deepEqual(await value('get_vesko_shards'), { balance: 1250 });
});
