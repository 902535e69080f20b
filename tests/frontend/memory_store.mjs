// An in-memory local storage for the page modules, optionally failing on every call.
export function installStore({ entries = {}, failing = false } = {}) {
  const data = new Map(Object.entries(entries));
  const guard = () => { if (failing) throw new Error('SecurityError: storage is blocked'); };
  globalThis.localStorage = {
    getItem: (key) => { guard(); return data.has(key) ? data.get(key) : null; },
    setItem: (key, value) => { guard(); data.set(key, String(value)); },
    removeItem: (key) => { guard(); data.delete(key); },
  };
  return data;
}
