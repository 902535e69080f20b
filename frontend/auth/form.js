// The sign-in form. Not built yet: its start runs the boot overlay, wires the theme and
// language switches and applies the current language, as the full form will.
import { switchLanguage, updateUILanguage } from './i18n.js';
import { initLoadingOverlay } from '../modules/loading-overlay.js';
import { getStoredTheme, setTheme, applyTheme } from '../modules/theme.js';

const BOOT_OVERLAY_MS = 2000;

// Applies the stored theme; a click switches from what the page shows now.
export function setupThemeToggle() {
  const button = document.getElementById('themeToggleBtn');
  if (!button) return;
  applyTheme(getStoredTheme());
  button.addEventListener('click', () => {
    const shown = document.documentElement.getAttribute('data-theme');
    setTheme(shown === 'light' ? 'dark' : 'light', applyTheme);
  });
}

export function initForm() {
  const overlay = initLoadingOverlay(document.getElementById('loadingOverlay'),
    document.getElementById('loadingCanvas'), { width: '120px', alt: 'Kelvaran', gap: '22px' });
  setTimeout(() => overlay.dismiss(), BOOT_OVERLAY_MS);
  setupThemeToggle();
  const langBtn = document.getElementById('langBtn');
  if (langBtn) {
    langBtn.addEventListener('click', (event) => {
      event.preventDefault();
      event.stopPropagation();
      switchLanguage();
    });
  }
  updateUILanguage();
}
