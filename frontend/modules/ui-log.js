// Log panel entry points the boot needs. The panel itself is not built yet: lines are kept in
// memory and written into the log box as text.

const MAX_LINES = 500;
const lines = [];
let progressHandler = null;

export function setLogProgressHandler(handler) {
  progressHandler = typeof handler === 'function' ? handler : null;
}

// Control characters are dropped so a line stays one line of plain text.
function sanitise(message) {
  return String(message === undefined || message === null ? '' : message).replace(/[\u0000-\u0008\u000b-\u001f\u007f]/g, '');
}

export function appendLog(event) {
  const text = sanitise(event && event.message);
  lines.push({ ts: event && event.ts, level: event && event.level, text });
  if (lines.length > MAX_LINES) lines.shift();
  const box = typeof document !== 'undefined' ? document.getElementById('logBox') : null;
  if (box) {
    const line = document.createElement('div');
    line.className = `log-line log-${event && event.level ? String(event.level) : 'info'}`;
    line.textContent = text;
    box.appendChild(line);
  }
  if (progressHandler) progressHandler(event, text);
}

export function getRecentLogLines(count = 10) {
  return lines.slice(-count).map((line) => line.text);
}
