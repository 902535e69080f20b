// The launcher page's log: the newest lines of the back end and of the page, shown in the logs
// dialog with a level filter, blur, copy and clear. Lines stay in memory only.
import { sanitizeLogMessage } from './ui-security.js';
import { openDialog, closeDialog } from './dialog.js';
import { tLauncher } from './i18n.js';

export const LOG_MAX_LINES = 1500;
const FILTERS = new Set(['all', 'warn', 'error']);
const LEVEL_PREFIX = /^\[(info|warn|error)\]\s*/i;

const lines = [];
let filter = 'all';
let redrawPending = false;
let progressHandler = null;

const byId = (id) => (typeof document !== 'undefined' ? document.getElementById(id) : null);
const two = (number) => String(number).padStart(2, '0');

export function fmtTime(ms) {
  const date = new Date(ms);
  return `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`;
}

function visibleLines() {
  if (filter === 'all') return lines;
  const mark = `] [${filter}]`;
  return lines.filter((line) => line.toLowerCase().includes(mark));
}

function redraw() {
  redrawPending = false;
  const box = byId('logBox');
  if (!box) return;
  box.textContent = visibleLines().join('\n');
  box.scrollTop = box.scrollHeight;
}

function scheduleRedraw() {
  if (redrawPending) return;
  redrawPending = true;
  if (typeof globalThis.requestAnimationFrame === 'function') globalThis.requestAnimationFrame(redraw);
  else setTimeout(redraw, 0);
}

export function setLogProgressHandler(handler) {
  progressHandler = typeof handler === 'function' ? handler : null;
}

export function appendLog(entry) {
  if (!byId('logBox')) return;
  const message = sanitizeLogMessage(entry ? entry.message : undefined);
  const level = entry && entry.level !== undefined && entry.level !== null ? String(entry.level) : '';
  lines.push(`[${fmtTime(entry ? entry.ts : Date.now())}] [${level}] ${message}`);
  if (lines.length > LOG_MAX_LINES) lines.splice(0, lines.length - LOG_MAX_LINES);
  if (progressHandler) progressHandler(entry, message);
  scheduleRedraw();
}

export function logNow(level, message) {
  appendLog({ ts: Date.now(), level, message });
}

export function logLine(message) {
  const text = message === null || message === undefined ? '' : String(message);
  const found = LEVEL_PREFIX.exec(text);
  if (found) logNow(found[1].toLowerCase(), text.slice(found[0].length));
  else logNow('info', text);
}

export function setLogFilter(level) {
  filter = level && FILTERS.has(String(level)) ? String(level) : 'all';
  redraw();
}

export function getLogFilter() {
  return filter;
}

export function clearLogLines() {
  lines.length = 0;
}

export function getRecentLogLines(count = 20) {
  const wanted = Math.max(0, Math.floor(Number(count) || 0));
  return wanted === 0 ? [] : lines.slice(-wanted);
}

export function setLogBlur(blurred) {
  const box = byId('logBox');
  if (box) box.classList.toggle('log-blurred', Boolean(blurred));
  const button = byId('toggleLogBlur');
  if (button) {
    const key = blurred ? 'logs.show' : 'logs.hide';
    button.setAttribute('data-i18n', key);
    button.textContent = tLauncher(key);
  }
}

export function openLogsDialog() {
  const dialog = byId('logsDialog');
  if (!dialog) {
    logNow('error', '[Logs] logsDialog element not found');
    return null;
  }
  setLogBlur(false);
  const handle = openDialog(dialog);
  redraw();
  return handle;
}

export function closeLogsDialog() {
  closeDialog(byId('logsDialog'));
}

export function isLogsDialogOpen() {
  const dialog = byId('logsDialog');
  return Boolean(dialog) && !dialog.classList.contains('hidden');
}

function copyThroughTextArea(text) {
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.left = '-9999px';
  area.style.top = '0';
  document.body.appendChild(area);
  try {
    area.select();
    if (!document.execCommand('copy')) throw new Error('copy refused');
  } finally {
    area.remove();
  }
}

export async function copyAllLogs() {
  const box = byId('logBox');
  const text = box ? box.textContent : '';
  if (!text) {
    logNow('info', 'No logs to copy.');
    return;
  }
  try {
    const clipboard = globalThis.navigator && globalThis.navigator.clipboard;
    if (clipboard && typeof clipboard.writeText === 'function') await clipboard.writeText(text);
    else copyThroughTextArea(text);
    logNow('info', 'Logs copied to clipboard.');
  } catch (_) {
    logNow('error', 'Copy failed.');
  }
}
