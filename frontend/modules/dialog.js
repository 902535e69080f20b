// The one manager of modal dialogs: a stack (innermost last), a focus trap on the top dialog and
// Escape handled before any other key handler.

const FOCUSABLE = 'a[href], button, input, select, textarea, [tabindex]';

const stack = [];
const consumedEvents = new WeakSet();
let keyListenerBound = false;

function entryOf(element) {
  return stack.find((entry) => entry.el === element) || null;
}

function isHiddenNode(node) {
  return node.hasAttribute('hidden') || node.classList.contains('hidden');
}

// The controls under the root that Tab may land on, in document order.
export function focusableIn(root) {
  if (!root || typeof root.querySelectorAll !== 'function') return [];
  return Array.from(root.querySelectorAll(FOCUSABLE)).filter((element) => {
    if (element.disabled) return false;
    if (element.getAttribute('tabindex') === '-1') return false;
    for (let node = element; node && node !== root; node = node.parentElement) {
      if (isHiddenNode(node)) return false;
    }
    return true;
  });
}

function onKeyDown(event) {
  const top = stack[stack.length - 1];
  if (!top) return;
  if (event.key === 'Escape') {
    event.preventDefault();
    event.stopPropagation();
    consumedEvents.add(event);
    if (top.escapable) top.close();
    return;
  }
  if (event.key !== 'Tab') return;
  const controls = focusableIn(top.el);
  if (controls.length === 0) {
    event.preventDefault();
    return;
  }
  const active = document.activeElement;
  const outside = !active || !top.el.contains(active);
  const first = controls[0];
  const last = controls[controls.length - 1];
  if (!event.shiftKey && (outside || active === last)) {
    event.preventDefault();
    first.focus();
  } else if (event.shiftKey && (outside || active === first)) {
    event.preventDefault();
    last.focus();
  }
}

// True for a key event the dialog manager took (an Escape while a dialog was open).
export function isKeyConsumed(event) {
  return consumedEvents.has(event);
}

export function hasOpenDialog() {
  return stack.length > 0;
}

export function isTopDialog(element) {
  return stack.length > 0 && stack[stack.length - 1].el === element;
}

export function openDialog(element, options = {}) {
  if (!element) return null;
  const existing = entryOf(element);
  if (existing) return existing.handle;

  const active = document.activeElement;
  const opener = active && active !== document.body && active !== document.documentElement
    && document.contains(active) ? active : null;
  if (!keyListenerBound) {
    document.addEventListener('keydown', onKeyDown, true);
    keyListenerBound = true;
  }

  const entry = { el: element, escapable: options.escapable !== false, close: null, handle: null };
  let closed = false;
  entry.close = () => {
    if (closed) return;
    closed = true;
    const index = stack.indexOf(entry);
    if (index >= 0) stack.splice(index, 1);
    element.classList.add('hidden');
    if (opener && document.contains(opener)) opener.focus();
    if (typeof options.onClose === 'function') options.onClose();
  };
  entry.handle = { el: element, close: entry.close };
  stack.push(entry);
  element.classList.remove('hidden');

  const [first] = focusableIn(element);
  if (first) {
    first.focus();
  } else {
    if (!element.hasAttribute('tabindex')) element.tabIndex = -1;
    element.focus();
  }
  return entry.handle;
}

export function closeDialog(element) {
  const entry = element ? entryOf(element) : null;
  if (entry) entry.close();
}

// Resolves true only on the confirm button; cancel and Escape resolve false. The answer comes
// after the dialog is hidden. A question put to a dialog that is already open answers false at
// once: the open one keeps its own question.
export function confirmInDialog(dialog, confirmBtn, cancelBtn) {
  if (!dialog || !confirmBtn || !cancelBtn) return Promise.resolve(false);
  if (entryOf(dialog)) return Promise.resolve(false);
  return new Promise((resolve) => {
    let answer = false;
    let handle = null;
    const onConfirm = () => {
      answer = true;
      handle.close();
    };
    const onCancel = () => {
      answer = false;
      handle.close();
    };
    handle = openDialog(dialog, {
      onClose: () => {
        confirmBtn.removeEventListener('click', onConfirm);
        cancelBtn.removeEventListener('click', onCancel);
        resolve(answer);
      },
    });
    confirmBtn.addEventListener('click', onConfirm);
    cancelBtn.addEventListener('click', onCancel);
  });
}
