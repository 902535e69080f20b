// JSON access to the pages' local storage. Failures never reach a caller: reads give the
// caller's fallback, writes and removals are dropped.

// Keys whose per-card entries move with a card whose id changes: every reader names them here.
export const PLAYTIME_STORAGE_KEY = 'kelvaran_playtime';
export const MODE_ENVIRONMENT_STORAGE_KEY = 'kelvaran_mode_environment';
export const CRASH_HISTORY_STORAGE_KEY = 'kelvaran_crash_history';

// Keys of features the launcher no longer has.
export const REMOVED_FEATURE_KEYS = Object.freeze(['kelvaran_recent_modes']);

function store() {
  return globalThis.localStorage;
}

export function safeJsonParse(text, fallback) {
  if (text === null || text === undefined) return fallback;
  try {
    return JSON.parse(text);
  } catch (_) {
    return fallback;
  }
}

export function loadJson(key, fallback) {
  try {
    return safeJsonParse(store().getItem(key), fallback);
  } catch (_) {
    return fallback;
  }
}

export function saveJson(key, value) {
  try {
    const text = JSON.stringify(value);
    if (text === undefined) return;
    store().setItem(key, text);
  } catch (_) { /* unserialisable value, full or blocked store */ }
}

export function dropRemovedFeatureKeys() {
  for (const key of REMOVED_FEATURE_KEYS) {
    try {
      store().removeItem(key);
    } catch (_) { /* blocked store */ }
  }
}
