// Short notices at the bottom right: at most five at once, the oldest removed at once when a
// sixth comes.

export const TOAST_DURATION = 4000;
export const TOAST_MAX = 5;

const TYPES = new Set(['info', 'success', 'warn', 'error']);
const timers = new WeakMap();

function container() {
  let box = document.getElementById('toastContainer');
  if (!box) {
    box = document.createElement('div');
    box.id = 'toastContainer';
    box.className = 'toast-container';
    document.body.appendChild(box);
  }
  return box;
}

function cancelTimer(toast) {
  const timer = timers.get(toast);
  if (timer !== undefined) clearTimeout(timer);
  timers.delete(toast);
}

function dismissToast(toast) {
  if (!toast.isConnected) return;
  cancelTimer(toast);
  toast.classList.remove('toast-in');
  toast.classList.add('toast-out');
  toast.addEventListener('animationend', () => toast.remove(), { once: true });
}

// The message is text; `icon` is trusted markup.
export function showToast(message, type = 'info', options = {}) {
  const { icon, duration = TOAST_DURATION, onClick } = options;
  const kind = TYPES.has(type) ? type : 'info';
  const box = container();
  while (box.children.length >= TOAST_MAX) {
    const oldest = box.firstElementChild;
    cancelTimer(oldest);
    oldest.remove();
  }

  const toast = document.createElement('div');
  toast.className = `toast toast-${kind}`;
  if (icon) {
    const slot = document.createElement('span');
    slot.className = 'toast-icon';
    slot.innerHTML = icon;
    toast.appendChild(slot);
  }
  const text = document.createElement('span');
  text.className = 'toast-msg';
  text.textContent = message === null || message === undefined ? '' : String(message);
  toast.appendChild(text);
  if (typeof onClick === 'function') {
    toast.classList.add('toast-clickable');
    toast.addEventListener('click', () => {
      onClick();
      dismissToast(toast);
    });
  }
  box.appendChild(toast);

  const enter = () => toast.classList.add('toast-in');
  if (typeof globalThis.requestAnimationFrame === 'function') globalThis.requestAnimationFrame(enter);
  else setTimeout(enter, 0);
  timers.set(toast, setTimeout(() => dismissToast(toast), duration));
  return toast;
}
