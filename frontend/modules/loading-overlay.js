// The loading overlay of both pages: the product logo and the spinner, faded out and removed on
// dismissal.
import { LOADING_FADE_MS } from './constants.js';
import { startCanvasSpinner } from './ui-spinner.js';

const LOGO_SRC = './images/logo_no_bg.png';

export function initLoadingOverlay(overlay, canvas, options = {}) {
  if (!overlay) return { dismiss() {} };
  const { width = '110px', alt = '', gap = '' } = options;
  overlay.style.flexDirection = 'column';
  if (gap) overlay.style.gap = gap;

  const logo = document.createElement('img');
  logo.src = LOGO_SRC;
  logo.alt = alt;
  logo.draggable = false;
  logo.className = 'loading-logo-glow';
  Object.assign(logo.style, {
    width,
    opacity: '0.85',
    pointerEvents: 'none',
    userSelect: 'none',
    position: 'absolute',
    bottom: '32px',
    left: '50%',
    transform: 'translateX(-50%)',
  });
  overlay.appendChild(logo);

  const stopSpinner = startCanvasSpinner(canvas);
  let dismissed = false;
  return {
    dismiss() {
      if (dismissed) return;
      dismissed = true;
      overlay.style.opacity = '0';
      setTimeout(() => {
        stopSpinner();
        overlay.remove();
      }, LOADING_FADE_MS);
    },
  };
}
