// The demo set-up end to end: kelvaran-fakenet serves the network and prepares the data root, the
// launcher starts with the environment it wrote, and get_modes answers the network's modes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startFakenet, startLauncher } from './harness.mjs';

let fakenet;
let folder;
let launcher;

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'kelvaran-fakenet-e2e-'));
  fakenet = await startFakenet(folder);
  const { env } = fakenet;
  launcher = await startLauncher({ env });
});

after(async () => {
  await launcher?.stop();
  await fakenet?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

test('fakenet prints what it serves and the environment for the launcher', () => {
  assert.match(fakenet.output(), /account server +https:\/\/\S+ -> 127\.0\.0\.1:\d+/);
  assert.match(fakenet.output(), /manifest +https:\/\/\S+\/api\/manifest\.json \(3 modes/);
  assert.match(fakenet.output(), /KELVARAN_TEST_NETWORK_FILE=\/\S+\/network\.json XDG_DATA_HOME=\/\S+/);
});

test('get_modes answers the fake network\'s modes', async () => {
  const answer = await launcher.host('/__host/invoke', { method: 'POST', body: { window: 'main', cmd: 'get_modes', args: {} } });
  assert.equal(answer.status, 200, answer.text);
  assert.equal(answer.json.ok, true, answer.text);
  const config = typeof answer.json.value === 'string' ? JSON.parse(answer.json.value) : answer.json.value;
  assert.deepEqual(config.modes.map((mode) => mode.id), ['survival', 'skyblock', 'adventure']);
  assert.match(config.manifestUrl, /^https:\/\/[^/]+\/api\/manifest\.json$/);
  assert.equal(config.authServer.port, 443);
});
