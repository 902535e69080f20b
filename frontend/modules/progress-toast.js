// The download progress toast (launcher update, launch and repair): a title, an optional
// subtitle, a bar and an info line; each job decides when it ends.
import { esc } from './html.js';
import { CLOSE_ICON } from './icons.js';
import { tLauncher } from './i18n.js';

const HIDDEN = 'update-toast-section--hidden';
const VISIBLE = 'update-toast--visible';

function percentOf(value) {
  const number = Number(value);
  if (!Number.isFinite(number)) return 0;
  return Math.min(100, Math.max(0, number));
}

export function createProgressToast(options = {}) {
  const {
    icon = '', title = '', subtitle = '', closable = true, idPrefix = 'updateToast', onClose,
  } = options;
  const prefix = esc(idPrefix);
  const subtitleMarkup = subtitle ? `<div class="update-toast-version">${esc(subtitle)}</div>` : '';
  const el = document.createElement('div');
  el.className = 'update-toast';
  el.id = idPrefix;
  el.setAttribute('role', 'status');
  el.setAttribute('aria-live', 'polite');
  el.innerHTML = `<div class="update-toast-accent"></div>
<div class="update-toast-inner">
  <div class="update-toast-header">
    <span class="update-toast-icon">${icon}</span>
    <div class="update-toast-titles"><div class="update-toast-title">${esc(title)}</div>${subtitleMarkup}</div>
    <button type="button" class="update-toast-close${closable ? '' : ` ${HIDDEN}`}" aria-label="${esc(tLauncher('button.close'))}">${CLOSE_ICON}</button>
  </div>
  <div class="update-toast-progress ${HIDDEN}" id="${prefix}Progress">
    <div class="update-toast-bar-track"><div class="update-toast-bar-fill" id="${prefix}BarFill"></div></div>
    <div class="update-toast-progress-info"><span class="update-toast-bytes" id="${prefix}Bytes"></span><span class="update-toast-speed" id="${prefix}Speed"></span></div>
  </div>
</div>`;
  document.body.appendChild(el);

  const part = (selector) => el.querySelector(selector);
  const progress = part('.update-toast-progress');
  const fill = part('.update-toast-bar-fill');
  const bytes = part('.update-toast-bytes');
  const speed = part('.update-toast-speed');
  const titleEl = part('.update-toast-title');
  const titles = part('.update-toast-titles');
  let line = '';
  let eta = '';
  let closed = false;

  const drawLeft = () => {
    bytes.textContent = line && eta ? `${line} · ${eta}` : line || eta;
  };

  const handle = {
    el,
    setProgress(value) {
      progress.classList.remove(HIDDEN);
      fill.style.width = `${percentOf(value).toFixed(1)}%`;
    },
    setLine(text) {
      line = text ? String(text) : '';
      drawLeft();
    },
    setEta(text) {
      eta = text ? String(text) : '';
      drawLeft();
    },
    setSpeed(text) {
      speed.textContent = text === null || text === undefined ? '' : String(text);
    },
    setTitle(text) {
      titleEl.textContent = text === null || text === undefined ? '' : String(text);
    },
    setSubtitle(text) {
      let sub = part('.update-toast-version');
      if (!sub) {
        sub = document.createElement('div');
        sub.className = 'update-toast-version';
        titles.appendChild(sub);
      }
      sub.textContent = text === null || text === undefined ? '' : String(text);
    },
    close() {
      if (closed) return;
      closed = true;
      el.classList.remove(VISIBLE);
      el.addEventListener('transitionend', () => el.remove(), { once: true });
    },
  };

  part('.update-toast-close').addEventListener('click', () => {
    if (typeof onClose === 'function') onClose();
    else handle.close();
  });

  void el.offsetWidth; // one layout, so that the class below plays the entry transition
  el.classList.add(VISIBLE);
  return handle;
}
