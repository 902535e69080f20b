// The sign-in form: name and password with their checks and cool-down, the local mirror of the
// back end's lock-out (kept in local storage across restarts), the second-factor step, the two
// single sign-on buttons, the saved profiles, the account links, the boot update check and the
// hand-over to the launcher window.
import { switchLanguage, updateUILanguage, t } from './i18n.js';
import { encodeSave, encodeLoad, validateAuthResponse } from './security.js';
import {
  addProfileToWallet, renderWalletMenu, setWalletChooseHandler,
} from './wallet.js';
import {
  startAuthPingLoop, stopAuthPingLoop, setOnlineStatusCallback, setServerIndicator, awaitAuthPing,
} from './server.js';
import { refusalMessageKey } from './refusals.js';
import { createRefreshScheduler, resetSessionRecovery } from '../modules/session.js';
import { initLoadingOverlay } from '../modules/loading-overlay.js';
import { getStoredTheme, setTheme, applyTheme } from '../modules/theme.js';

export const LOGIN_COOLDOWN_MS = 1000;
export const REMEMBER_USERNAME_DEBOUNCE_MS = 250;
export const LOADING_HIDE_DELAY_MS = 2000;
export const UPDATE_DONE_HIDE_MS = 800;
export const MESSAGE_CLEAR_MS = 1800;
export const DEFAULT_LOCKOUT_MS = 60000;
export const LOCK_TICK_MS = 1000;
export const LOCK_SAFETY_MARGIN_MS = 500;
export const TOTP_CLOSE_DELAY_MS = 2000;
export const POLL_INTERVAL_MS = 2000;
export const POLL_TIMEOUT_MS = 300000;
export const USERNAME_MIN = 3;
export const USERNAME_MAX = 32;
export const PASSWORD_MAX = 256;
const USERNAME_CHARS = /^[A-Za-z0-9_-]+$/;
const TOTP_DIGITS = 6;

export const LOCK_KEY_PREFIX = 'auth_lock_';
export const LAST_USERNAME_KEY = 'auth_last_username';
export const REMEMBERED_USERNAME_KEY = 'remembered_username';
export const STAY_SIGNED_IN_KEY = 'staySignedIn';
export const TOKEN_EXPIRES_KEY = 'auth_token_expires_at';
const CSRF_SESSION_KEY = 'auth_csrf_token';

const FIXED_REFUSAL_KEYS = Object.freeze({
  INVALID_CREDENTIALS: 'error.invalidCredentials',
  PASSWORD_INVALID: 'error.passwordInvalid',
  USERNAME_REQUIRED: 'error.usernameRequired',
  PASSWORD_REQUIRED: 'error.passwordRequired',
  USERNAME_TOO_SHORT: 'error.usernameTooShort',
  USERNAME_TOO_LONG: 'error.usernameTooLong',
  USERNAME_INVALID_CHARS: 'error.usernameInvalidChars',
  USERNAME_INVALID_FORMAT: 'error.usernameInvalidFormat',
  NO_LOCAL_ACCOUNT: 'error.noLocalAccount',
  SERVER_UNREACHABLE: 'error.serverUnreachable',
  SERVER_ERROR: 'error.serverError',
});

let now = () => Date.now();
// Tests move the page's clock.
export function setFormClock(fn) {
  now = typeof fn === 'function' ? fn : () => Date.now();
}

const byId = (id) => document.getElementById(id);
const bridge = () => globalThis.launcher;

function textOf(error) {
  if (error && typeof error === 'object' && error.message !== undefined) return String(error.message);
  return error === undefined || error === null ? '' : String(error);
}

function storage() {
  return globalThis.localStorage;
}
function removeKey(key) {
  try { storage().removeItem(key); } catch (_) { /* blocked store */ }
}
function readKey(key) {
  try { return storage().getItem(key); } catch (_) { return null; }
}
function writeKey(key, value) {
  try { storage().setItem(key, value); } catch (_) { /* blocked store */ }
}

// ---- Account links (read as soon as the module is evaluated) ---------------------------------

const NO_LINKS = Object.freeze({ resetPasswordUrl: '', registerUrl: '', skinBaseUrl: '' });

function readAccountUrls() {
  const link = (value) => (typeof value === 'string' ? value : '');
  try {
    const launcher = bridge();
    if (!launcher || typeof launcher.getAccountUrls !== 'function') return Promise.resolve(NO_LINKS);
    return Promise.resolve(launcher.getAccountUrls()).then((urls) => ({
      resetPasswordUrl: link(urls?.resetPasswordUrl),
      registerUrl: link(urls?.registerUrl),
      skinBaseUrl: link(urls?.skinBaseUrl),
    }), () => NO_LINKS);
  } catch (_) {
    return Promise.resolve(NO_LINKS);
  }
}

const accountUrls = readAccountUrls();

// ---- Checks -----------------------------------------------------------------------------------

// The text key of the first rule the name (trimmed) or the password breaks, or null.
export function validateCredentials(username, password) {
  const name = String(username ?? '').trim();
  const secret = String(password ?? '');
  if (name === '') return 'error.usernameRequired';
  if (name.length < USERNAME_MIN || name.length > USERNAME_MAX || !USERNAME_CHARS.test(name)) return 'error.usernameInvalid';
  if (secret === '') return 'error.passwordRequired';
  if (secret.length > PASSWORD_MAX) return 'error.passwordInvalid';
  return null;
}

export function lockKeyFor(username) {
  return String(username ?? '').trim().toLowerCase();
}

// ---- Messages ---------------------------------------------------------------------------------

const messageTimers = new Map();

function showIn(id, text, kind = 'plain', { sticky = false } = {}) {
  const element = byId(id);
  if (!element) return;
  clearTimeout(messageTimers.get(id));
  messageTimers.delete(id);
  element.textContent = text;
  element.title = text;
  element.classList.toggle('is-error', kind === 'error');
  element.classList.toggle('is-warn', kind === 'warn');
  if (sticky || text === '') return;
  messageTimers.set(id, setTimeout(() => {
    messageTimers.delete(id);
    if (id === 'message' && lock.running) return;
    clearIn(id);
  }, MESSAGE_CLEAR_MS));
}

function clearIn(id) {
  showIn(id, '', 'plain', { sticky: true });
}

const showMessage = (text, kind, options) => showIn('message', text, kind, options);
const clearMessage = () => clearIn('message');

// ---- The sign-in button ------------------------------------------------------------------------

// While the form holds the button (lock-out, submission), the server status leaves it alone.
function holdLoginButton(held) {
  const button = byId('loginBtn');
  if (!button) return;
  if (held) {
    button.dataset.held = '1';
    button.disabled = true;
  } else {
    delete button.dataset.held;
    button.disabled = false;
  }
}

function setLoginButtonText(key) {
  const button = byId('loginBtn');
  if (!button) return;
  button.setAttribute('data-i18n', key);
  button.textContent = t(key);
}

// ---- Lock-out -----------------------------------------------------------------------------------

const lock = { running: false, key: '', end: 0, duration: 0, ticker: null, safety: null };

function lockTick() {
  const remaining = lock.end - now();
  if (remaining <= 0) {
    releaseLock();
    return;
  }
  showMessage(t('warn.tooManyAttempts', { d: Math.ceil(remaining / 1000) }), 'warn', { sticky: true });
  const bar = byId('lockProgressBar');
  if (bar) {
    const share = lock.duration > 0 ? Math.round((remaining / lock.duration) * 100) : 0;
    bar.style.width = `${Math.max(0, Math.min(100, share))}%`;
  }
}

function releaseLock() {
  if (!lock.running) return;
  clearInterval(lock.ticker);
  clearTimeout(lock.safety);
  lock.running = false;
  holdLoginButton(false);
  clearMessage();
  const progress = byId('lockProgress');
  if (progress) progress.hidden = true;
  const bar = byId('lockProgressBar');
  if (bar) bar.style.width = '0%';
  removeKey(LOCK_KEY_PREFIX + lock.key);
  if (readKey(LAST_USERNAME_KEY) === lock.key) removeKey(LAST_USERNAME_KEY);
}

function runLock(key, end, duration) {
  if (lock.running) {
    clearInterval(lock.ticker);
    clearTimeout(lock.safety);
  }
  Object.assign(lock, { running: true, key, end, duration });
  holdLoginButton(true);
  const progress = byId('lockProgress');
  if (progress) progress.hidden = false;
  const bar = byId('lockProgressBar');
  if (bar) bar.style.transition = 'width 300ms linear';
  lockTick();
  lock.ticker = setInterval(lockTick, LOCK_TICK_MS);
  lock.safety = setTimeout(releaseLock, Math.max(0, end - now()) + LOCK_SAFETY_MARGIN_MS);
}

export function applyTemporaryLock(durationMs, username) {
  const key = lockKeyFor(username);
  const end = now() + durationMs;
  writeKey(LOCK_KEY_PREFIX + key, String(end));
  if (key !== '') writeKey(LAST_USERNAME_KEY, key);
  runLock(key, end, durationMs);
}

// Resumes a stored lock-out of this name for the time left; false when there is none.
export function checkLockForUsername(username) {
  const key = lockKeyFor(username);
  if (key === '') return false;
  const stored = readKey(LOCK_KEY_PREFIX + key);
  const end = stored === null ? NaN : Number(stored);
  if (stored === null || !Number.isFinite(end)) return false;
  const remaining = end - now();
  if (remaining <= 0) {
    removeKey(LOCK_KEY_PREFIX + key);
    if (readKey(LAST_USERNAME_KEY) === key) removeKey(LAST_USERNAME_KEY);
    return false;
  }
  if (lock.running && lock.key === key) return true;
  // The bar's full width stands for the lock's usual length, or for what is left when longer.
  runLock(key, end, Math.max(remaining, DEFAULT_LOCKOUT_MS));
  return true;
}

export function isLockRunning() {
  return lock.running;
}

// ---- Session renewal ------------------------------------------------------------------------------

const scheduler = createRefreshScheduler((expiresAt) => encodeSave(TOKEN_EXPIRES_KEY, String(expiresAt)));

function sessionOpened(expiresAt) {
  const value = Number(expiresAt);
  if (expiresAt === null || expiresAt === undefined || !Number.isFinite(value)) return;
  encodeSave(TOKEN_EXPIRES_KEY, String(value));
  scheduler.schedule(value);
}

async function openMainWindow(showError) {
  try {
    await bridge().openMain();
    return true;
  } catch (error) {
    showError(`Error: ${textOf(error)}`);
    return false;
  }
}

// ---- Remembered name -------------------------------------------------------------------------------

function rememberName(name) {
  const trimmed = String(name ?? '').trim();
  if (trimmed === '') removeKey(REMEMBERED_USERNAME_KEY);
  else encodeSave(REMEMBERED_USERNAME_KEY, trimmed);
}

function rememberBoxTicked() {
  return Boolean(byId('staySignedIn')?.checked);
}

function wireRememberBox() {
  const box = byId('staySignedIn');
  const field = byId('username');
  if (!box || !field) return;
  box.checked = readKey(STAY_SIGNED_IN_KEY) === '1';
  box.addEventListener('change', () => {
    writeKey(STAY_SIGNED_IN_KEY, box.checked ? '1' : '0');
    if (box.checked) {
      if (field.value.trim() !== '') rememberName(field.value);
    } else {
      removeKey(REMEMBERED_USERNAME_KEY);
    }
  });
  let debounce = null;
  field.addEventListener('input', () => {
    if (!box.checked) return;
    clearTimeout(debounce);
    debounce = setTimeout(() => rememberName(field.value), REMEMBER_USERNAME_DEBOUNCE_MS);
  });
  if (box.checked && field.value === '') field.value = encodeLoad(REMEMBERED_USERNAME_KEY) ?? '';
}

// ---- Password sign-in ------------------------------------------------------------------------------------

let lastSubmitAt = -Infinity;
let submitting = false;

function refusalShown(answer) {
  const code = answer.error;
  const reasonKey = refusalMessageKey(code);
  if (reasonKey) {
    showMessage(t(reasonKey), 'error', { sticky: true });
    return;
  }
  if (code === 'TOTP_REQUIRED') {
    if (typeof answer.totpSession === 'string' && answer.totpSession !== '') showTotpStep(answer.totpSession);
    else showMessage(t('error.serverError'), 'error');
    return;
  }
  if (code === 'TOO_MANY_ATTEMPTS') {
    const retry = Number(answer.retryAfterMs);
    const duration = answer.retryAfterMs !== null && Number.isFinite(retry) && retry > 0 ? retry : DEFAULT_LOCKOUT_MS;
    applyTemporaryLock(duration, byId('username')?.value ?? '');
    const password = byId('password');
    if (password) password.value = '';
    return;
  }
  if (Object.prototype.hasOwnProperty.call(FIXED_REFUSAL_KEYS, code)) {
    if (code === 'SERVER_UNREACHABLE') setServerIndicator(false);
    showMessage(t(FIXED_REFUSAL_KEYS[code]), 'error');
    return;
  }
  showMessage(t('error.connectionRefused'), 'error');
}

async function signedIn(answer, name) {
  setServerIndicator(true);
  const key = lockKeyFor(name);
  removeKey(LOCK_KEY_PREFIX + key);
  if (readKey(LAST_USERNAME_KEY) === key) removeKey(LAST_USERNAME_KEY);
  sessionOpened(answer.expiresAt);
  if (rememberBoxTicked()) {
    rememberName(name);
    addProfileToWallet(name, 'password');
  } else {
    removeKey(REMEMBERED_USERNAME_KEY);
  }
  Promise.resolve()
    .then(() => bridge().verifyServerAfterLogin(''))
    .then((check) => {
      if (check && check.reachable === false) console.warn('[Auth] game server not reachable after sign-in', check.reason ?? '');
    }, () => {});
  if (await openMainWindow((text) => showMessage(text, 'error', { sticky: true }))) {
    // The password has served; it does not stay in the hidden page.
    const password = byId('password');
    if (password) password.value = '';
  }
}

async function submitLogin() {
  const button = byId('loginBtn');
  const at = now();
  if (lock.running || submitting || (button && button.disabled) || at - lastSubmitAt < LOGIN_COOLDOWN_MS) {
    showMessage(t('info.wait'), 'warn');
    return;
  }
  lastSubmitAt = at;
  const nameField = byId('username');
  const passwordField = byId('password');
  const name = (nameField?.value ?? '').trim();
  const password = passwordField?.value ?? '';
  const problem = validateCredentials(name, password);
  if (problem) {
    showMessage(t(problem), 'error');
    return;
  }
  submitting = true;
  holdLoginButton(true);
  setLoginButtonText('info.loggingIn');
  try {
    const ping = await awaitAuthPing();
    if (!ping || typeof ping !== 'object' || ping.ok !== true) {
      showMessage(t('error.serverUnreachable'), 'error');
      return;
    }
    let answer;
    try {
      answer = await bridge().kelvaranLogin(name, password, '');
    } catch (_) {
      setServerIndicator(false);
      showMessage(t('error.serverUnreachable'), 'error');
      return;
    }
    if (!validateAuthResponse(answer)) {
      showMessage(t('error.serverError'), 'error');
      return;
    }
    if (answer.ok) await signedIn(answer, name);
    else refusalShown(answer);
  } catch (error) {
    console.error('[Auth] sign-in failed', error);
    showMessage('Internal error.', 'error');
    if (passwordField) passwordField.value = '';
  } finally {
    submitting = false;
    setLoginButtonText('button.login');
    if (!lock.running) holdLoginButton(false);
  }
}

// ---- Second factor ----------------------------------------------------------------------------------------

let totpSession = null;
let totpCloseTimer = null;

function showTotpStep(session) {
  totpSession = session;
  clearTimeout(totpCloseTimer);
  byId('credentialStep')?.classList.add('is-hidden');
  byId('totpStep')?.classList.remove('is-hidden');
  const code = byId('totpCode');
  if (code) {
    code.value = '';
    code.focus();
  }
  const submit = byId('totpSubmitBtn');
  if (submit) submit.disabled = true;
  clearIn('totpMessage');
}

function closeTotpStep() {
  totpSession = null;
  clearTimeout(totpCloseTimer);
  totpCloseTimer = null;
  clearIn('totpMessage');
  byId('totpStep')?.classList.add('is-hidden');
  byId('credentialStep')?.classList.remove('is-hidden');
}

function closeTotpLater() {
  clearTimeout(totpCloseTimer);
  totpCloseTimer = setTimeout(closeTotpStep, TOTP_CLOSE_DELAY_MS);
}

async function submitTotpCode() {
  if (!totpSession) return;
  const code = (byId('totpCode')?.value ?? '').trim();
  if (!new RegExp(`^[0-9]{${TOTP_DIGITS}}$`).test(code)) {
    showIn('totpMessage', t('error.totpInvalid'), 'error', { sticky: true });
    return;
  }
  const session = totpSession;
  const submit = byId('totpSubmitBtn');
  if (submit) submit.disabled = true;
  let answer;
  try {
    answer = await bridge().submitTotp(session, code);
  } catch (_) {
    showIn('totpMessage', t('error.serverUnreachable'), 'error', { sticky: true });
    if (submit) submit.disabled = false;
    return;
  }
  if (answer && answer.ok === true) {
    sessionOpened(answer.expiresAt);
    if (await openMainWindow((text) => showIn('totpMessage', text, 'error', { sticky: true }))) {
      closeTotpStep();
      const password = byId('password');
      if (password) password.value = '';
    } else if (submit) submit.disabled = false;
    return;
  }
  const error = answer && typeof answer === 'object' ? answer.error : undefined;
  const reasonKey = refusalMessageKey(error);
  if (reasonKey) {
    closeTotpStep();
    showMessage(t(reasonKey), 'error', { sticky: true });
  } else if (error === undefined || error === null || error === 'TOTP_INVALID') {
    totpSession = null;
    showIn('totpMessage', t('error.totpInvalid'), 'error', { sticky: true });
  } else if (error === 'TOTP_SESSION_INVALID' || error === 'TOTP_EXPIRED') {
    showIn('totpMessage', t('error.totpSessionExpired'), 'error', { sticky: true });
    closeTotpLater();
  } else if (error === 'TOO_MANY_ATTEMPTS') {
    showIn('totpMessage', t('error.totpTooManyAttempts'), 'error', { sticky: true });
    closeTotpLater();
  } else {
    showIn('totpMessage', t('error.serverError'), 'error', { sticky: true });
    closeTotpLater();
  }
}

function wireTotpStep() {
  const code = byId('totpCode');
  const submit = byId('totpSubmitBtn');
  code?.addEventListener('input', () => {
    const digits = code.value.replace(/[^0-9]/g, '').slice(0, TOTP_DIGITS);
    if (digits !== code.value) code.value = digits;
    if (submit) submit.disabled = digits.length !== TOTP_DIGITS;
  });
  code?.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    submitTotpCode();
  });
  submit?.addEventListener('click', (event) => {
    event.preventDefault();
    submitTotpCode();
  });
  byId('totpBackBtn')?.addEventListener('click', (event) => {
    event.preventDefault();
    closeTotpStep();
    clearMessage();
    const password = byId('password');
    if (password) password.value = '';
  });
}

// ---- Single sign-on -----------------------------------------------------------------------------------------

const SSO_PROVIDERS = {
  discord: {
    buttonId: 'discordBtn', start: 'startDiscordAuth', poll: 'pollDiscordResult', prefix: 'discord',
    notConfiguredCode: 'DISCORD_NOT_CONFIGURED', method: () => 'discord', labelKey: 'button.signInDiscord',
  },
  website: {
    buttonId: 'websiteSsoBtn', start: 'startWebsiteSso', poll: 'pollWebsiteSsoResult', prefix: 'websiteSso',
    notConfiguredCode: null, method: (answer) => (typeof answer.method === 'string' && answer.method ? answer.method : 'password'),
    labelKey: 'button.signInWebsite',
  },
};
const ssoFlows = {};

function createSsoFlow(name, otherName) {
  const config = SSO_PROVIDERS[name];
  const flow = { polling: false, run: 0, timer: null };
  const button = () => byId(config.buttonId);
  const other = () => byId(SSO_PROVIDERS[otherName].buttonId);
  const key = (suffix, kind) => `${kind}.${config.prefix}${suffix}`;

  flow.reset = () => {
    flow.polling = false;
    flow.run += 1;
    clearTimeout(flow.timer);
    flow.timer = null;
    const own = button();
    if (own) {
      own.setAttribute('data-i18n', config.labelKey);
      own.textContent = t(config.labelKey);
      own.classList.remove('is-cancel');
      own.disabled = false;
    }
    const peer = other();
    if (peer) peer.disabled = false;
  };

  const finishWith = (messageKey, kind = 'error', options = {}) => {
    flow.reset();
    if (messageKey) showMessage(t(messageKey), kind, options);
  };

  async function pollOnce(state, run, startedAt) {
    if (run !== flow.run) return;
    if (now() - startedAt > POLL_TIMEOUT_MS) {
      finishWith(key('Timeout', 'error'));
      return;
    }
    let answer;
    try {
      answer = await bridge()[config.poll](state);
    } catch (_) {
      answer = undefined;
    }
    if (run !== flow.run) return;
    if (!answer || typeof answer !== 'object') {
      flow.timer = setTimeout(() => pollOnce(state, run, startedAt), POLL_INTERVAL_MS);
      return;
    }
    if (answer.ok === true) {
      flow.reset();
      clearMessage();
      const username = typeof answer.username === 'string' ? answer.username.trim() : '';
      if (username !== '') {
        addProfileToWallet(username, config.method(answer));
        rememberName(username);
      }
      sessionOpened(answer.expiresAt);
      await openMainWindow((message) => showMessage(message, 'error', { sticky: true }));
      return;
    }
    if (answer.pending === true) {
      flow.timer = setTimeout(() => pollOnce(state, run, startedAt), POLL_INTERVAL_MS);
      return;
    }
    const reasonKey = refusalMessageKey(answer.error);
    if (reasonKey) finishWith(reasonKey, 'error', { sticky: true });
    else finishWith(key('Expired', 'error'));
  }

  flow.click = async () => {
    if (flow.polling) {
      flow.reset();
      clearMessage();
      return;
    }
    flow.reset();
    flow.polling = true;
    const run = flow.run;
    const own = button();
    if (own) {
      own.setAttribute('data-i18n', 'button.cancelSso');
      own.textContent = t('button.cancelSso');
      own.classList.add('is-cancel');
    }
    const peer = other();
    if (peer) peer.disabled = true;
    showMessage(t(key('Opening', 'info')), 'plain', { sticky: true });
    let started;
    try {
      started = await bridge()[config.start]();
    } catch (error) {
      if (run !== flow.run) return;
      const message = textOf(error);
      flow.reset();
      showMessage(message || t(key('Failed', 'error')), 'error');
      return;
    }
    if (run !== flow.run) return;
    if (!started || started.ok !== true || typeof started.state !== 'string' || started.state === '') {
      const notConfigured = config.notConfiguredCode && started && started.error === config.notConfiguredCode;
      finishWith(notConfigured ? key('NotConfigured', 'error') : key('Failed', 'error'));
      return;
    }
    showMessage(t(key('Waiting', 'info')), 'plain', { sticky: true });
    const startedAt = now();
    flow.timer = setTimeout(() => pollOnce(started.state, run, startedAt), POLL_INTERVAL_MS);
  };
  ssoFlows[name] = flow;
  button()?.addEventListener('click', (event) => {
    event.preventDefault();
    flow.click();
  });
  return flow;
}

// ---- Links ----------------------------------------------------------------------------------------------------

async function openAccountLink(which) {
  const urls = await accountUrls;
  const link = urls[which];
  if (!link) {
    showMessage(t('warn.linkNotConfigured'), 'warn');
    return;
  }
  let protocol;
  try {
    protocol = new URL(link).protocol;
  } catch (_) {
    protocol = '';
  }
  if (protocol !== 'https:' && protocol !== 'mailto:') {
    showMessage(t('error.failedToOpenLink'), 'error');
    return;
  }
  try {
    await bridge().openExternal(link);
  } catch (_) {
    showMessage(t('error.failedToOpenLink'), 'error');
  }
}

// ---- Saved profiles --------------------------------------------------------------------------------------------

function hideWallet() {
  byId('walletOverlay')?.classList.add('is-hidden');
}

function wireWallet() {
  const overlay = byId('walletOverlay');
  setWalletChooseHandler((profile) => {
    hideWallet();
    if (profile.method === 'discord') {
      byId('discordBtn')?.click();
      return;
    }
    const field = byId('username');
    if (field) field.value = profile.username;
    checkLockForUsername(profile.username);
    byId('password')?.focus();
  });
  byId('walletBtn')?.addEventListener('click', async (event) => {
    event.preventDefault();
    const urls = await accountUrls;
    if (!overlay) return;
    const opening = overlay.classList.contains('is-hidden');
    if (opening) renderWalletMenu(urls.skinBaseUrl);
    overlay.classList.toggle('is-hidden', !opening);
  });
  byId('walletCloseBtn')?.addEventListener('click', hideWallet);
  overlay?.addEventListener('click', (event) => {
    if (event.target === overlay) hideWallet();
  });
}

// ---- Boot overlay and update ------------------------------------------------------------------------------------

function formatBytes(bytes) {
  const value = Number(bytes);
  if (!Number.isFinite(value) || value < 0) return '';
  if (value >= 1024 * 1024) return `${(value / (1024 * 1024)).toFixed(1)} MB`;
  return `${Math.round(value / 1024)} KB`;
}

async function runBootUpdate(overlay) {
  const launcher = bridge();
  let check;
  try {
    check = await launcher.checkForUpdate();
  } catch (_) {
    check = null;
  }
  if (!check || check.available !== true) {
    setTimeout(() => overlay.dismiss(), LOADING_HIDE_DELAY_MS);
    return;
  }
  const section = byId('updateSection');
  if (section) section.hidden = false;
  const version = byId('updateSectionVersion');
  if (version) version.textContent = `${t('update.available')} ${check.version ?? ''}`.trim();
  const label = byId('updateSectionLabel');
  if (label) label.textContent = t('update.downloading');
  let highest = 0;
  const unlisten = launcher.onUpdateProgress((progress) => {
    if (!progress || typeof progress !== 'object') return;
    const percent = Math.max(highest, Math.min(100, Number(progress.percent) || 0));
    highest = percent;
    const fill = byId('updateSectionFill');
    if (fill) fill.style.width = `${percent}%`;
    const speed = byId('updateSectionSpeed');
    if (speed) speed.textContent = progress.bps ? `${t('update.speedLabel')}: ${formatBytes(progress.bps)}/s` : '';
    const bytes = byId('updateSectionBytes');
    if (bytes) {
      const done = formatBytes(progress.downloaded);
      bytes.textContent = `${t('update.bytesLabel')}: ${progress.total ? `${done} / ${formatBytes(progress.total)}` : done}`;
    }
  });
  let outcomeKey = 'update.restarting';
  try {
    const answer = await launcher.downloadAndInstallUpdate();
    if (answer && answer.ok === false) {
      if (answer.error === 'CLIENT_ALREADY_RUNNING') outcomeKey = 'update.blockedByGame';
      else if (answer.error === 'UPDATE_DESCRIPTOR_INVALID') outcomeKey = 'error.UPDATE_DESCRIPTOR_INVALID';
    }
  } catch (error) {
    const code = textOf(error);
    if (code.includes('CLIENT_ALREADY_RUNNING')) outcomeKey = 'update.blockedByGame';
    else if (code.includes('UPDATE_DESCRIPTOR_INVALID')) outcomeKey = 'error.UPDATE_DESCRIPTOR_INVALID';
  } finally {
    if (typeof unlisten === 'function') unlisten();
  }
  if (label) label.textContent = t(outcomeKey);
  setTimeout(() => overlay.dismiss(), UPDATE_DONE_HIDE_MS);
}

// ---- Theme and start-up -------------------------------------------------------------------------------------------

// Applies the stored theme; a click switches from what the page shows now.
export function setupThemeToggle() {
  const button = byId('themeToggleBtn');
  if (!button) return;
  applyTheme(getStoredTheme());
  button.addEventListener('click', () => {
    const shown = document.documentElement.getAttribute('data-theme');
    setTheme(shown === 'light' ? 'dark' : 'light', applyTheme);
  });
}

function wirePasswordEye() {
  const toggle = byId('togglePassword');
  const field = byId('password');
  toggle?.addEventListener('click', (event) => {
    event.preventDefault();
    if (!field) return;
    const showing = field.type === 'text';
    field.type = showing ? 'password' : 'text';
    byId('eyeOpen')?.classList.toggle('is-hidden', !showing);
    byId('eyeClosed')?.classList.toggle('is-hidden', showing);
    field.focus();
  });
}

function wireConnectionPanel() {
  const panel = byId('errorPanel');
  const close = () => panel?.classList.add('hidden');
  byId('errorPanelClose')?.addEventListener('click', close);
  byId('errorPanelOverlay')?.addEventListener('click', close);
  let firstPing = true;
  setOnlineStatusCallback((online) => {
    if (!firstPing) return;
    firstPing = false;
    if (online || !panel) return;
    const text = byId('errorPanelMessage');
    if (text) text.textContent = t('error.serverUnreachable');
    panel.classList.remove('hidden');
  });
}

let expiredMessageKey = null;

function onSessionExpired(reason) {
  scheduler.stop();
  expiredMessageKey = refusalMessageKey(typeof reason === 'string' ? reason : reason?.reason) ?? 'error.sessionLost';
  showMessage(t(expiredMessageKey), 'error', { sticky: true });
}

function onLoggedOut() {
  stopAuthPingLoop();
  scheduler.stop();
  resetSessionRecovery();
  closeTotpStep();
  for (const flow of Object.values(ssoFlows)) flow.reset();
  if (expiredMessageKey) {
    showMessage(t(expiredMessageKey), 'error', { sticky: true });
    expiredMessageKey = null;
  } else {
    clearMessage();
  }
  if (lock.running) {
    clearInterval(lock.ticker);
    clearTimeout(lock.safety);
    lock.running = false;
    const progress = byId('lockProgress');
    if (progress) progress.hidden = true;
  }
  submitting = false;
  holdLoginButton(false);
  setLoginButtonText('button.login');
  removeKey(LAST_USERNAME_KEY);
  removeKey(TOKEN_EXPIRES_KEY);
  try {
    const keys = [];
    for (let index = 0; index < storage().length; index += 1) keys.push(storage().key(index));
    for (const key of keys) if (key && key.startsWith(LOCK_KEY_PREFIX)) removeKey(key);
  } catch (_) { /* blocked store */ }
  try { globalThis.sessionStorage.removeItem(CSRF_SESSION_KEY); } catch (_) { /* blocked store */ }
  for (const id of ['username', 'password']) {
    const field = byId(id);
    if (field) field.value = '';
  }
}

function wireFields() {
  const clearMarks = () => {
    if (lock.running) return;
    clearMessage();
    for (const id of ['username', 'password']) byId(id)?.removeAttribute('aria-invalid');
  };
  byId('username')?.addEventListener('input', clearMarks);
  byId('password')?.addEventListener('input', clearMarks);
  byId('username')?.addEventListener('blur', () => checkLockForUsername(byId('username').value));
  byId('login-form')?.addEventListener('submit', (event) => {
    event.preventDefault();
    if (byId('totpStep') && !byId('totpStep').classList.contains('is-hidden')) return;
    submitLogin();
  });
}

export function initForm() {
  const overlay = initLoadingOverlay(byId('loadingOverlay'), byId('loadingCanvas'),
    { width: '120px', alt: 'Kelvaran', gap: '22px' });
  const launcher = bridge();
  if (launcher && typeof launcher.checkForUpdate === 'function') runBootUpdate(overlay);
  else setTimeout(() => overlay.dismiss(), LOADING_HIDE_DELAY_MS);

  setupThemeToggle();
  const langBtn = byId('langBtn');
  langBtn?.addEventListener('click', (event) => {
    event.preventDefault();
    event.stopPropagation();
    switchLanguage();
  });
  byId('winMin')?.addEventListener('click', () => { Promise.resolve(bridge()?.windowMinimize()).catch(() => {}); });
  byId('winClose')?.addEventListener('click', () => { Promise.resolve(bridge()?.windowClose()).catch(() => {}); });
  wireWallet();
  wirePasswordEye();
  updateUILanguage();
  wireRememberBox();

  if (!launcher) {
    showMessage(t('error.bridgeMissing'), 'error', { sticky: true });
    return;
  }

  const field = byId('username');
  const typed = field?.value.trim() ?? '';
  checkLockForUsername(typed !== '' ? typed : readKey(LAST_USERNAME_KEY) ?? '');
  if (field && field.value === '') field.value = encodeLoad(REMEMBERED_USERNAME_KEY) ?? '';

  wireConnectionPanel();
  startAuthPingLoop();
  launcher.onSessionExpired(onSessionExpired);
  launcher.onLoggedOut(onLoggedOut);
  byId('resetPassword')?.addEventListener('click', (event) => { event.preventDefault(); openAccountLink('resetPasswordUrl'); });
  byId('createAccount')?.addEventListener('click', (event) => { event.preventDefault(); openAccountLink('registerUrl'); });
  wireTotpStep();
  createSsoFlow('discord', 'website');
  createSsoFlow('website', 'discord');
  wireFields();
}
