// Small guards of the launcher window: the check of a loaded launcher configuration, the masking
// of what the log panel shows (process ids, file paths, IPv4 addresses), the removal of the
// player's data at logout and a local action log.

const MAX_LENGTH = 200;
const OCTET = '(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])';
const IPV4 = new RegExp(`(?<![0-9])(?<![0-9]\\.)${OCTET}(?:\\.${OCTET}){3}(?![0-9])(?!\\.[0-9])`, 'g');

export const AUDIT_LOG_KEY = '__audit_logs';
export const AUDIT_LOG_MAX = 100;
const USER_AGENT_CHARS = 50;

// What belongs to the signed-in player; device preferences (language, theme, "remember
// username") and the sign-in lock-outs stay.
export const PLAYER_DATA_KEYS = Object.freeze([
  'kelvaran_playtime', 'kelvaran_crash_history', 'kelvaran_notifications', 'kelvaran_known_pending',
  'auth_wallet_profiles', 'auth_wallet_skin_cache', 'auth_token_expires_at', 'auth_csrf_token',
]);
export const PLAYER_DATA_PREFIXES = Object.freeze(['skin_head_']);

export function sanitizeLogMessage(message) {
  if (typeof message !== 'string' || message === '') return 'Internal error';
  let text = message.replace(/pid=[0-9]+/gi, 'pid=***');
  text = text.replace(/(?:[A-Za-z]:\\|\/)[^\s]*/g, '[path]');
  text = text.replace(IPV4, '[IP]');
  if (text.length > MAX_LENGTH) text = `${text.slice(0, MAX_LENGTH - 3)}...`;
  return text;
}

const isText = (value) => typeof value === 'string' && value !== '';

export function validateLauncherConfig(config) {
  if (!config || typeof config !== 'object' || Array.isArray(config)) return false;
  if (Array.isArray(config.modes)) {
    for (const mode of config.modes) {
      if (!mode || typeof mode !== 'object' || !isText(mode.id) || !isText(mode.label)) return false;
    }
  }
  return true;
}

export function clearLauncherData() {
  const store = globalThis.localStorage;
  for (const key of PLAYER_DATA_KEYS) {
    try { store.removeItem(key); } catch (_) { /* blocked store */ }
  }
  let keys = [];
  try {
    for (let index = 0; index < store.length; index += 1) keys.push(store.key(index));
  } catch (_) {
    keys = [];
  }
  for (const key of keys) {
    if (typeof key !== 'string' || !PLAYER_DATA_PREFIXES.some((prefix) => key.startsWith(prefix))) continue;
    try { store.removeItem(key); } catch (_) { /* blocked store */ }
  }
}

export function auditLog(action, details = {}) {
  try {
    const store = globalThis.localStorage;
    let entries;
    try {
      entries = JSON.parse(store.getItem(AUDIT_LOG_KEY));
    } catch (_) {
      entries = null;
    }
    if (!Array.isArray(entries)) entries = [];
    const agent = globalThis.navigator && typeof globalThis.navigator.userAgent === 'string' ? globalThis.navigator.userAgent : '';
    entries.push({
      timestamp: Date.now(), action: String(action), details: details === undefined ? {} : details,
      userAgent: agent.slice(0, USER_AGENT_CHARS),
    });
    store.setItem(AUDIT_LOG_KEY, JSON.stringify(entries.slice(-AUDIT_LOG_MAX)));
  } catch (_) { /* the trail is best effort */ }
}
