// The account server's status in the sign-in window's title bar, and its ping loop: every 60 s
// while the server answers, every 5 s while it does not.
import { t } from './i18n.js';

export const PING_ONLINE_INTERVAL_MS = 60000;
export const PING_OFFLINE_INTERVAL_MS = 5000;
// A build whose back end does not serve the ping yet rejects it with this prefix: the server's
// state is then unknown, and the sign-in itself tells whether it answers.
const NOT_SERVED_PREFIX = 'NOT_IMPLEMENTED';

let pingRunning = false;
let loopTimer = null;
let loopRunning = false;
let onlineCallback = null;

function errorMessageText(error) {
  if (error && typeof error === 'object' && error.message !== undefined) return String(error.message);
  return error === undefined || error === null ? '' : String(error);
}

// The sign-in button follows the server, except while the form holds it (lock-out, submission).
export function setServerIndicator(online) {
  const button = globalThis.document?.getElementById('serverBtn');
  if (button) {
    button.classList.toggle('ok', online);
    button.classList.toggle('bad', !online);
    button.classList.remove('is-online');
    const key = online ? 'serverStatus.online' : 'serverStatus.offline';
    button.setAttribute('data-i18n', key);
    button.setAttribute('aria-label', t(key));
    button.setAttribute('title', t(key));
  }
  const login = globalThis.document?.getElementById('loginBtn');
  if (login && login.dataset.held !== '1') login.disabled = !online;
}

let currentPing = null;

// One ping at a time: a call while one runs gives no result.
export function pingAuthServer() {
  if (pingRunning) return Promise.resolve(undefined);
  currentPing = runPing();
  return currentPing;
}

// The result of the ping running now, or of a new one: a sign-in never fails only because the
// loop's ping was under way.
export function awaitAuthPing() {
  return pingRunning && currentPing ? currentPing : pingAuthServer();
}

async function runPing() {
  pingRunning = true;
  let result;
  try {
    const bridge = globalThis.launcher;
    result = await bridge.pingAuthServer();
  } catch (error) {
    const text = errorMessageText(error);
    result = text.startsWith(NOT_SERVED_PREFIX) ? { ok: true, unverified: true } : { ok: false, error: text };
  } finally {
    pingRunning = false;
  }
  const online = Boolean(result && typeof result === 'object' && result.ok === true);
  setServerIndicator(online);
  if (onlineCallback) {
    try {
      onlineCallback(online);
    } catch (_) { /* the loop goes on */ }
  }
  return result;
}

export function setOnlineStatusCallback(callback) {
  onlineCallback = typeof callback === 'function' ? callback : null;
}

async function loopTick() {
  loopTimer = null;
  const result = await pingAuthServer();
  if (!loopRunning) return;
  const online = result === undefined
    ? !globalThis.document?.getElementById('serverBtn')?.classList.contains('bad')
    : Boolean(result && result.ok === true);
  loopTimer = setTimeout(loopTick, online ? PING_ONLINE_INTERVAL_MS : PING_OFFLINE_INTERVAL_MS);
}

export function startAuthPingLoop() {
  if (loopRunning) return;
  loopRunning = true;
  loopTick();
}

export function stopAuthPingLoop() {
  loopRunning = false;
  if (loopTimer !== null) clearTimeout(loopTimer);
  loopTimer = null;
}
