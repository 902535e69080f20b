// The launcher against the test network: a test-network file that cannot be used stops start-up
// with exit status 101 and a message naming the file; a good one sends the launcher to the fakes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync, readdirSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launcherPath, startLauncher, waitFor } from './harness.mjs';

function runLauncher(env) {
  const root = mkdtempSync(join(tmpdir(), 'kelvaran-testnet-'));
  for (const folder of ['data', 'runtime', 'home', 'tmp']) mkdirSync(join(root, folder), { mode: 0o700 });
  const child = spawn(launcherPath(), [], {
    env: {
      PATH: process.env.PATH, KELVARAN_HOST: 'browser', NO_COLOR: '1',
      XDG_DATA_HOME: join(root, 'data'), XDG_RUNTIME_DIR: join(root, 'runtime'),
      HOME: join(root, 'home'), TMPDIR: join(root, 'tmp'),
      ...env(root),
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  child.stdout.resume();
  const timer = setTimeout(() => child.kill('SIGKILL'), 20000);
  return new Promise((resolve) => child.on('exit', (code, signal) => {
    clearTimeout(timer);
    rmSync(root, { recursive: true, force: true });
    resolve({ code, signal, stderr });
  }));
}

const malformed = [
  ['not JSON', '{"hosts": ', 'not valid JSON'],
  ['a target off loopback', '{"hosts": {"accounts.example.net:443": "10.0.0.1:443"}}', 'must be a loopback address'],
  ['an unusable manifest key', '{"manifestPublicKeyPem": "-----BEGIN PUBLIC KEY-----\\n"}', 'not a PEM public key'],
];

for (const [what, text, reason] of malformed) {
  test(`a test-network file with ${what} stops start-up with exit status 101, naming the file`, async () => {
    const { code, stderr } = await runLauncher((root) => {
      const file = join(root, 'tmp', 'network.json');
      writeFileSync(file, text);
      return { KELVARAN_TEST_NETWORK_FILE: file };
    });
    assert.equal(code, 101, stderr);
    assert.match(stderr, /test-network file \/.*\/tmp\/network\.json: /);
    assert.ok(stderr.includes(reason), stderr);
  });
}

test('a missing test-network file stops start-up too', async () => {
  const { code, stderr } = await runLauncher((root) => ({ KELVARAN_TEST_NETWORK_FILE: join(root, 'absent.json') }));
  assert.equal(code, 101);
  assert.match(stderr, /test-network file \/.*absent\.json: cannot be read/);
});

test('a good test-network file is taken and logged at start-up', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'kelvaran-testnet-file-'));
  const file = join(folder, 'network.json');
  writeFileSync(file, JSON.stringify({ hosts: { 'accounts.example.net:443': '127.0.0.1:40123' } }));
  const launcher = await startLauncher({ env: { KELVARAN_TEST_NETWORK_FILE: file } });
  try {
    const logs = join(launcher.root, 'data', '.Kelvaran', 'logs');
    const line = `[NETWORK] Test network from ${file}: 1 mapped host(s)`;
    const read = () => {
      try {
        return readdirSync(logs).map((name) => readFileSync(join(logs, name), 'utf8')).join('');
      } catch {
        return '';
      }
    };
    await waitFor(() => read().includes(line), { timeoutMs: 5000 }).catch(() => {
      assert.fail(`no "${line}" in the log:\n${read()}`);
    });
  } finally {
    await launcher.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});
