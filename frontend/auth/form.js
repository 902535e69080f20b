// The sign-in form. Not built yet: its start wires only the language switch and applies the
// current language, as the full form will.
import { switchLanguage, updateUILanguage } from './i18n.js';

export function initForm() {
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
