// Start-up of the launcher with the browser host, run by hand (not part of the tests):
//   KELVARAN_LAUNCHER=build/release/kelvaran-launcher node bench/browser_startup_bench.mjs [runs]
// For each run: time from spawning the launcher to its address line, to the sign-in page's first
// script having run (chromium already started), and the launcher's resident memory after start-up.
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { startLauncher, launchBrowser } from '../tests/e2e/harness.mjs';

const runs = Number(process.argv[2] ?? 5);
const browser = await launchBrowser();
const rows = [];
for (let i = 0; i < runs; i += 1) {
  const started = performance.now();
  const launcher = await startLauncher({ env: { KELVARAN_PERF: '1' } });
  const listening = performance.now();
  const page = await browser.newPage();
  await page.goto(launcher.pageUrl('auth.html'));
  await page.waitForSelector('body[data-ready="yes"]');
  const ready = performance.now();
  const status = readFileSync(`/proc/${launcher.child.pid}/status`, 'utf8');
  const rssKb = Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
  rows.push({ listeningMs: listening - started, firstScriptMs: ready - started, rssKb });
  await page.close();
  await launcher.stop();
}
await browser.close();
const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
console.table(rows.map((r) => ({ ...r, listeningMs: r.listeningMs.toFixed(1), firstScriptMs: r.firstScriptMs.toFixed(1) })));
console.log(`median: address line ${median(rows.map((r) => r.listeningMs)).toFixed(1)} ms, ` +
  `first script ${median(rows.map((r) => r.firstScriptMs)).toFixed(1)} ms, ` +
  `launcher RSS ${median(rows.map((r) => r.rssKb))} KiB`);
