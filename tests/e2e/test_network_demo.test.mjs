// The demo set-up end to end: kelvaran-fakenet serves the network and prepares the data root, the
// launcher starts with the environment it wrote, and get_modes answers the network's modes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { launcherPath, startLauncher } from './harness.mjs';

let fakenet;
let folder;
let launcher;

function startFakenet() {
  folder = mkdtempSync(join(tmpdir(), 'kelvaran-fakenet-e2e-'));
  const program = join(dirname(launcherPath()), 'kelvaran-fakenet');
  if (!existsSync(program)) throw new Error(`no ${program}: build the test network (KELVARAN_TEST_NETWORK=ON)`);
  const child = spawn(program, [folder], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stderr.on('data', (chunk) => { output += chunk; });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`kelvaran-fakenet not ready\n${output}`)), 20000);
    child.stdout.on('data', (chunk) => {
      output += chunk;
      if (/^fakenet ready$/m.test(output)) {
        clearTimeout(timer);
        resolve({ child, output });
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`kelvaran-fakenet exited (${code})\n${output}`));
    });
  });
}

before(async () => {
  fakenet = await startFakenet();
  const env = Object.fromEntries(readFileSync(join(folder, 'launcher.env'), 'utf8').trim().split('\n')
    .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]));
  launcher = await startLauncher({ env });
});

after(async () => {
  await launcher?.stop();
  if (fakenet && fakenet.child.exitCode === null) {
    const exited = new Promise((resolve) => fakenet.child.once('exit', resolve));
    fakenet.child.kill('SIGTERM');
    await exited;
  }
  if (folder) rmSync(folder, { recursive: true, force: true });
});

test('fakenet prints what it serves and the environment for the launcher', () => {
  assert.match(fakenet.output, /account server +https:\/\/\S+ -> 127\.0\.0\.1:\d+/);
  assert.match(fakenet.output, /manifest +https:\/\/\S+\/api\/manifest\.json \(3 modes/);
  assert.match(fakenet.output, /KELVARAN_TEST_NETWORK_FILE=\/\S+\/network\.json XDG_DATA_HOME=\/\S+/);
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
