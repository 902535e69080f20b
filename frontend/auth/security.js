// What the sign-in page keeps in local storage is Base64 of its text: it only keeps values from
// being read at a glance. Nothing secret is stored here (the tokens stay in the back end).

function store() {
  return globalThis.localStorage;
}

// A value with a character above U+00FF cannot be encoded and is not stored.
export function encodeSave(key, value) {
  try {
    const text = typeof value === 'string' ? value : JSON.stringify(value);
    if (text === undefined) return;
    store().setItem(key, globalThis.btoa(text));
  } catch (_) { /* not encodable, full or blocked store */ }
}

// The stored text, or null for a missing key or a value that does not decode.
export function encodeLoad(key) {
  try {
    const raw = store().getItem(key);
    if (raw === null || raw === undefined) return null;
    return globalThis.atob(raw);
  } catch (_) {
    return null;
  }
}

export function validateAuthResponse(answer) {
  if (!answer || typeof answer !== 'object' || typeof answer.ok !== 'boolean') return false;
  if (answer.ok) return typeof answer.expiresAt === 'number';
  return typeof answer.error === 'string';
}
