// Starts the launcher with the browser host in throw-away folders and drives its pages with
// Debian's chromium through playwright-core.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { chromium } from 'playwright-core';

const ADDRESS_LINE = /^Kelvaran Launcher pages: (http:\/\/127\.0\.0\.1:(\d+)\/auth\.html)#secret=([0-9a-f]{64})$/m;

export function launcherPath() {
  const path = process.env.KELVARAN_LAUNCHER;
  if (!path) throw new Error('KELVARAN_LAUNCHER names the launcher executable to test');
  return path;
}

// Starts the launcher; resolves once it printed its address line.
export async function startLauncher({ env = {}, timeoutMs = 20000 } = {}) {
  const root = mkdtempSync(join(tmpdir(), 'kelvaran-e2e-'));
  for (const folder of ['data', 'runtime', 'home', 'tmp']) mkdirSync(join(root, folder), { mode: 0o700 });
  const child = spawn(launcherPath(), [], {
    env: {
      PATH: process.env.PATH,
      KELVARAN_HOST: 'browser',
      XDG_DATA_HOME: join(root, 'data'),
      XDG_RUNTIME_DIR: join(root, 'runtime'),
      HOME: join(root, 'home'),
      TMPDIR: join(root, 'tmp'),
      NO_COLOR: '1',
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address line within ${timeoutMs} ms\n${stdout}\n${stderr}`)), timeoutMs);
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
      const found = ADDRESS_LINE.exec(stdout);
      if (found) {
        clearTimeout(timer);
        resolve({ authUrl: found[1], port: Number(found[2]), secret: found[3] });
      }
    });
    exited.then(({ code, signal }) => reject(new Error(`launcher exited (${code ?? signal}) before listening\n${stderr}`)));
  });
  const origin = `http://127.0.0.1:${address.port}`;
  return {
    ...address,
    root,
    origin,
    child,
    exited,
    output: () => ({ stdout, stderr }),
    pageUrl: (page) => `${origin}/${page}#secret=${address.secret}`,
    // A /__host/ request with the secret (or with the headers given instead).
    host: async (path, { method = 'GET', body, headers } = {}) => {
      const response = await fetch(origin + path, {
        method,
        headers: headers ?? { Authorization: `Bearer ${address.secret}`, 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const text = await response.text();
      let json;
      try { json = JSON.parse(text); } catch { json = undefined; }
      return { status: response.status, text, json };
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
      rmSync(root, { recursive: true, force: true });
    },
  };
}

// Starts kelvaran-fakenet (built beside the launcher) serving into `folder`; resolves once it is
// ready with its process, everything it printed so far (`output()`), the environment it wrote
// for the launcher (`env`) and `stop()`. With `stdin`, tests can send it commands.
export async function startFakenet(folder, { stdin = false, timeoutMs = 20000 } = {}) {
  const program = join(dirname(launcherPath()), 'kelvaran-fakenet');
  if (!existsSync(program)) throw new Error(`no ${program}: build the test network (KELVARAN_TEST_NETWORK=ON)`);
  const child = spawn(program, [folder], { stdio: [stdin ? 'pipe' : 'ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stderr.on('data', (chunk) => { output += chunk; });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`kelvaran-fakenet not ready\n${output}`)), timeoutMs);
    child.stdout.on('data', (chunk) => {
      output += chunk;
      if (/^fakenet ready$/m.test(output)) {
        clearTimeout(timer);
        resolve();
      }
    });
    exited.then((code) => {
      clearTimeout(timer);
      reject(new Error(`kelvaran-fakenet exited (${code})\n${output}`));
    });
  });
  const env = Object.fromEntries(readFileSync(join(folder, 'launcher.env'), 'utf8').trim().split('\n')
    .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]));
  return {
    child,
    env,
    output: () => output,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}

export async function launchBrowser({ extraArgs = [] } = {}) {
  return chromium.launch({
    executablePath: process.env.KELVARAN_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync', ...extraArgs],
  });
}

// Serves frontend/ as it stands over loopback http, the way a development server would: no host
// object is injected.
export async function serveFrontendStatically() {
  const { createServer } = await import('node:http');
  const { readFile } = await import('node:fs/promises');
  const { fileURLToPath } = await import('node:url');
  const { extname, normalize, sep } = await import('node:path');
  const root = fileURLToPath(new URL('../../frontend/', import.meta.url));
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png',
    '.woff2': 'font/woff2', '.txt': 'text/plain' };
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^[/\\]+/, '');
    if (path.split(sep).includes('..')) { response.writeHead(400).end(); return; }
    try {
      const body = await readFile(root + path);
      response.writeHead(200, { 'Content-Type': types[extname(path)] || 'application/octet-stream' }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { port, url: (page, host = '127.0.0.1') => `http://${host}:${port}/${page}`, close: () => new Promise((r) => server.close(r)) };
}

// Opens a page and collects its console errors and uncaught exceptions.
export async function openPage(browser, url) {
  const page = await browser.newPage();
  const errors = [];
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(url);
  return { page, errors };
}

export async function waitFor(predicate, { timeoutMs = 5000, stepMs = 50 } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await predicate();
    if (value) return value;
    if (Date.now() > deadline) throw new Error('condition not met in time');
    await new Promise((resolve) => setTimeout(resolve, stepMs));
  }
}
