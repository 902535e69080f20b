// Settings view (installation folder, memory, resolution, GPU, JVM arguments, presets). Not built
// yet: its start applies the stored theme, wires the theme switch and keeps the sliders filled.
import { getStoredTheme, setTheme, applyTheme } from './theme.js';
import { updateSliderFill } from './slider.js';
import { LANG_CHANGE_EVENT } from './i18n.js';

function wireTheme() {
  applyTheme(getStoredTheme());
  const button = document.getElementById('themeToggleBtn');
  if (button) {
    // The next theme is the opposite of the stored one, whatever this page shows.
    button.addEventListener('click', () => setTheme(getStoredTheme() === 'dark' ? 'light' : 'dark', applyTheme));
  }
  document.addEventListener(LANG_CHANGE_EVENT, () => applyTheme(getStoredTheme()));
}

function wireSliders() {
  for (const id of ['ramSlider', 'musicVolume', 'wizardRamSlider']) {
    const slider = document.getElementById(id);
    if (!slider) continue;
    updateSliderFill(slider);
    slider.addEventListener('input', () => updateSliderFill(slider));
  }
}

export function initSettings() {
  wireTheme();
  wireSliders();
}
