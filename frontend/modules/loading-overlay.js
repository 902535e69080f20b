// Loading overlay of both pages. The animation is not built yet: dismissing fades it out.
import { LOADING_FADE_MS } from './constants.js';

export function initLoadingOverlay(overlay, canvas, options = {}) {
  let dismissed = false;
  return {
    dismiss() {
      if (dismissed || !overlay) return;
      dismissed = true;
      overlay.classList.add('is-fading');
      setTimeout(() => overlay.classList.add('hidden'), LOADING_FADE_MS);
    },
  };
}
