// The signed manifest end to end: kelvaran-fakenet serves the public manifest (changed at run
// time through its command input), the launcher refreshes it through the browser host, answers
// the verified modes, and keeps the newer copy when an older manifest is served again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, openPage, startFakenet, startLauncher, waitFor } from './harness.mjs';

const REFUSED_WARNING = 'The mode list served by the server was refused (it did not verify). Keeping the last trusted copy.';

let fakenet;
let folder;
let launcher;
let browser;

// Serves the document (one line of JSON, byte for byte) as the public manifest, newly signed.
async function servePublicManifest(document) {
  const text = JSON.stringify(document);
  const done = `fakenet: public manifest set (${Buffer.byteLength(text)} bytes)`;
  const before = fakenet.output().split(done).length;
  fakenet.child.stdin.write(`public-manifest ${text}\n`);
  await waitFor(() => fakenet.output().split(done).length > before, { timeoutMs: 5000 });
  return text;
}

function manifest(version, modes) {
  return { manifestVersion: version, updatedAt: `2026-0${version}-01T00:00:00Z`, environment: 'production', servers: modes };
}

async function invoke(cmd) {
  const answer = await launcher.host('/__host/invoke', { method: 'POST', body: { window: 'main', cmd, args: {} } });
  assert.equal(answer.status, 200, answer.text);
  return answer.json;
}

const configDir = () => join(folder, 'data', '.Kelvaran', 'config');
function launcherLog() {
  const logs = join(folder, 'data', '.Kelvaran', 'logs');
  try {
    return readdirSync(logs).map((name) => readFileSync(join(logs, name), 'utf8')).join('');
  } catch {
    return '';
  }
}

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'kelvaran-manifest-e2e-'));
  fakenet = await startFakenet(folder, { stdin: true });
  const { env } = fakenet;
  launcher = await startLauncher({ env });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await launcher?.stop();
  await fakenet?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

test('refresh_manifest answers the verified modes and stores the exact signed bytes', async () => {
  const served = await servePublicManifest(manifest('5', [
    { id: 'survival', label: 'Survival (season 5)' },
    { id: 'skyblock', label: 'Skyblock (season 5)' },
  ]));
  const answer = await invoke('refresh_manifest');
  assert.equal(answer.ok, true, JSON.stringify(answer));
  const config = answer.value;
  assert.deepEqual(config.modes.map((mode) => [mode.id, mode.label]),
    [['survival', 'Survival (season 5)'], ['skyblock', 'Skyblock (season 5)']]);
  // Fields the manifest leaves out come from the local mode of the same id.
  assert.equal(config.modes[0].minecraftVersion, '1.21.1');
  assert.equal(config.displayName, 'Kelvaran (test network)');

  assert.equal(readFileSync(join(configDir(), 'manifest_verified.json'), 'utf8'), served);
  const floor = JSON.parse(readFileSync(join(configDir(), 'manifest_floor.json'), 'utf8'));
  assert.equal(floor.manifestVersion, '5');
});

test('an older manifest served again is refused: the launcher keeps the newer one and logs the refusal', async () => {
  const kept = readFileSync(join(configDir(), 'manifest_verified.json'), 'utf8');
  await servePublicManifest(manifest('3', [{ id: 'adventure', label: 'Adventure (season 3)' }]));

  // The launcher window listens, so the user's warning reaches it.
  const { page } = await openPage(browser, launcher.pageUrl('launcher.html'));
  await page.waitForFunction(() => window.launcher && typeof window.launcher.onLog === 'function');
  await page.evaluate(() => {
    window.receivedLogs = [];
    window.launcher.onLog((entry) => window.receivedLogs.push(entry));
  });
  await waitFor(async () => (await launcher.host('/__host/windows')).json.find((w) => w.label === 'main')?.listening);

  const config = await page.evaluate(() => window.launcher.refreshManifest());
  assert.deepEqual(config.modes.map((mode) => [mode.id, mode.label]),
    [['survival', 'Survival (season 5)'], ['skyblock', 'Skyblock (season 5)']]);
  assert.equal(readFileSync(join(configDir(), 'manifest_verified.json'), 'utf8'), kept);

  const line = '[SECURITY] Remote manifest refused: Manifest is older than the one already accepted '
    + '(manifestVersion Some("5"), updatedAt Some("2026-05-01T00:00:00Z")) — refusing a replayed manifest '
    + '— keeping the cached copy';
  await waitFor(() => launcherLog().includes(line), { timeoutMs: 5000 }).catch(() => {
    assert.fail(`no "${line}" in the log:\n${launcherLog()}`);
  });
  const warning = await waitFor(() => page.evaluate((text) =>
    window.receivedLogs.find((entry) => entry && entry.message === text), REFUSED_WARNING), { timeoutMs: 5000 });
  assert.equal(warning.level, 'warn');
  await page.close();
});
