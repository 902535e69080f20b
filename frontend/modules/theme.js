// The theme preference shared by both windows ("dark" or "light" under one local-storage key).

export const THEME_KEY = 'launcher_theme';

export function getStoredTheme() {
  try {
    const stored = globalThis.localStorage.getItem(THEME_KEY);
    return stored ? stored : 'dark';
  } catch (_) {
    return 'dark';
  }
}

// The one way a theme is applied to the page: light for "light", dark for anything else.
export function applyTheme(theme) {
  if (typeof document === 'undefined') return;
  document.documentElement.setAttribute('data-theme', theme === 'light' ? 'light' : 'dark');
}

// Applies the theme (inside a view transition when the engine has them), then stores it.
export function setTheme(theme, apply) {
  const run = () => {
    if (typeof apply === 'function') apply(theme);
  };
  const doc = typeof document !== 'undefined' ? document : null;
  if (doc && typeof doc.startViewTransition === 'function') {
    doc.startViewTransition(run);
  } else {
    run();
  }
  try {
    globalThis.localStorage.setItem(THEME_KEY, theme);
  } catch (_) { /* the page keeps the theme; nothing is stored */ }
}
