// The launcher's log panel: a ring of the newest 1500 lines, the level filter, the recent lines
// for crash reports, the level prefix of logLine, blur, the dialog and copying.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { setBody, nextFrame, window } from './dom.mjs';

const log = await import('../../frontend/modules/ui-log.js');
const { hasOpenDialog } = await import('../../frontend/modules/dialog.js');

const PAGE = `
  <button id="toggleLogs">logs</button>
  <div id="logsDialog" class="dialog hidden"><button id="toggleLogBlur" data-i18n="logs.hide">hide</button>
    <pre id="logBox" class="logbox"></pre></div>`;
const box = () => document.getElementById('logBox');
const at = (hours, minutes, seconds) => new Date(2026, 5, 8, hours, minutes, seconds).getTime();

beforeEach(() => {
  log.closeLogsDialog();
  setBody(PAGE);
  log.clearLogLines();
  log.setLogFilter('all');
  log.setLogProgressHandler(null);
});

test('a line is the local time, the level as given and the sanitised message', async () => {
  const seen = [];
  log.setLogProgressHandler((entry, text) => seen.push([entry.level, text]));
  log.appendLog({ ts: at(9, 5, 7), level: 'warn', message: 'java at /opt/java/bin/java, pid=4242' });
  log.appendLog({ ts: at(23, 59, 59), level: 'info', message: 42 });
  assert.deepEqual(log.getRecentLogLines(), [
    '[09:05:07] [warn] java at [path] pid=***',
    '[23:59:59] [info] Internal error',
  ]);
  assert.deepEqual(seen, [['warn', 'java at [path] pid=***'], ['info', 'Internal error']]);
  assert.equal(log.fmtTime(at(0, 0, 3)), '00:00:03');
  await nextFrame();
  assert.equal(box().textContent, '[09:05:07] [warn] java at [path] pid=***\n[23:59:59] [info] Internal error');
});

test('an entry that comes before the log box exists is dropped, hook included', () => {
  setBody('');
  let calls = 0;
  log.setLogProgressHandler(() => { calls += 1; });
  log.appendLog({ ts: Date.now(), level: 'info', message: 'early' });
  assert.equal(calls, 0);
  assert.deepEqual(log.getRecentLogLines(), []);
});

test('the ring keeps the newest 1500 lines; recent lines ignore the filter', async () => {
  for (let n = 1; n <= 1501; n += 1) log.appendLog({ ts: at(10, 0, 0), level: 'info', message: `line ${n}` });
  const all = log.getRecentLogLines(5000);
  assert.equal(all.length, log.LOG_MAX_LINES);
  assert.equal(log.LOG_MAX_LINES, 1500);
  assert.equal(all[0], '[10:00:00] [info] line 2', 'the 1501st line removed the first');
  assert.equal(all.at(-1), '[10:00:00] [info] line 1501');
  assert.equal(log.getRecentLogLines().length, 20);
  assert.deepEqual(log.getRecentLogLines(2), ['[10:00:00] [info] line 1500', '[10:00:00] [info] line 1501']);
  log.setLogFilter('error');
  assert.equal(log.getRecentLogLines(3).length, 3);
  assert.equal(box().textContent, '', 'no line is an error line');
});

test('the filter shows the lines of its level, matched on the bracketed level after the time', () => {
  const entries = [
    ['info', 'ready'],
    ['warn', 'slow disk'],
    ['error', 'boom'],
    ['info', 'echo: ] [error] inside the text'],
    ['info', 'mentions [warn] without the time mark'],
  ];
  for (const [level, message] of entries) log.appendLog({ ts: at(8, 0, 0), level, message });
  const cases = [
    ['warn', ['[08:00:00] [warn] slow disk']],
    ['error', ['[08:00:00] [error] boom', '[08:00:00] [info] echo: ] [error] inside the text']],
    ['all', null],
    ['nonsense', null],
    [null, null],
  ];
  for (const [filter, expected] of cases) {
    log.setLogFilter(filter);
    const shown = box().textContent.split('\n');
    assert.deepEqual(shown, expected ?? log.getRecentLogLines(100), String(filter));
  }
  log.setLogFilter(undefined);
  assert.equal(log.getLogFilter(), 'all');
});

test('logLine takes a leading bracketed level in any case, and logs anything else whole at info', () => {
  const cases = [
    ['[WARN]   disk almost full', '[warn] disk almost full'],
    ['[error]boom', '[error] boom'],
    ['[debug] chatty', '[info] [debug] chatty'],
    ['plain text', '[info] plain text'],
  ];
  for (const [message, tail] of cases) {
    log.logLine(message);
    assert.ok(log.getRecentLogLines(1)[0].endsWith(tail), message);
  }
});

test('opening the dialog unblurs the box and shows every line at once', () => {
  log.appendLog({ ts: at(7, 0, 0), level: 'info', message: 'before opening' });
  log.setLogBlur(true);
  assert.ok(box().classList.contains('log-blurred'));
  assert.equal(document.getElementById('toggleLogBlur').getAttribute('data-i18n'), 'logs.show');
  const handle = log.openLogsDialog();
  assert.ok(handle && hasOpenDialog());
  assert.equal(box().classList.contains('log-blurred'), false);
  assert.equal(document.getElementById('toggleLogBlur').getAttribute('data-i18n'), 'logs.hide');
  assert.equal(box().textContent, '[07:00:00] [info] before opening', 'drawn without waiting for a frame');
  assert.ok(log.isLogsDialogOpen());
  log.closeLogsDialog();
  assert.equal(log.isLogsDialogOpen(), false);
});

test('without the dialog, opening it logs the error and answers null', () => {
  setBody('<pre id="logBox"></pre>');
  assert.equal(log.openLogsDialog(), null);
  assert.match(log.getRecentLogLines(1)[0], /\[error\] \[Logs\] logsDialog element not found$/);
});

test('copy: nothing to copy, the clipboard interface, its fallback, and a failure', async () => {
  const clipboardOf = (value) => Object.defineProperty(window.navigator, 'clipboard', { value, configurable: true });
  const written = [];
  clipboardOf({ writeText: async (text) => { written.push(text); } });
  await log.copyAllLogs();
  assert.ok(log.getRecentLogLines(1)[0].endsWith('[info] No logs to copy.'));
  assert.deepEqual(written, [], 'no clipboard touched for an empty box');

  box().textContent = 'line A\nline B';
  await log.copyAllLogs();
  assert.deepEqual(written, ['line A\nline B']);
  assert.ok(log.getRecentLogLines(1)[0].endsWith('[info] Logs copied to clipboard.'));

  // No asynchronous clipboard: an off-screen read-only text area and the copy command.
  clipboardOf(undefined);
  const copied = [];
  document.execCommand = (command) => {
    const area = document.querySelector('textarea');
    copied.push([command, area.value, area.readOnly, area.style.left]);
    return true;
  };
  box().textContent = 'line C';
  await log.copyAllLogs();
  assert.deepEqual(copied, [['copy', 'line C', true, '-9999px']]);
  assert.equal(document.querySelector('textarea'), null, 'the text area is removed');

  document.execCommand = () => false;
  await log.copyAllLogs();
  assert.ok(log.getRecentLogLines(1)[0].endsWith('[error] Copy failed.'));
  clipboardOf({ writeText: async () => { throw new Error('denied'); } });
  await log.copyAllLogs();
  assert.ok(log.getRecentLogLines(1)[0].endsWith('[error] Copy failed.'));
});
