// The launcher page's global shortcuts: Escape for the non-modal overlays, Ctrl+L for the logs,
// Ctrl+D for the network diagnostics, Enter to play the selected mode.
import { isKeyConsumed, hasOpenDialog } from './dialog.js';
import { showView } from './ui-dom.js';
import { isLogsDialogOpen, openLogsDialog, closeLogsDialog } from './ui-log.js';

let bound = false;
let hideProfile = null;

const isShown = (element) => Boolean(element) && !element.classList.contains('hidden');

function typingInField() {
  const active = document.activeElement;
  return Boolean(active) && ['INPUT', 'TEXTAREA', 'SELECT'].includes(active.tagName);
}

function closeOverlay() {
  const profile = document.getElementById('profilePanel');
  if (isShown(profile)) {
    if (hideProfile) hideProfile();
    else profile.classList.add('hidden');
    return true;
  }
  for (const id of ['ssFullscreen', 'sessionRecap']) {
    const element = document.getElementById(id);
    if (isShown(element)) {
      element.classList.add('hidden');
      return true;
    }
  }
  return false;
}

function onKeyDown(event) {
  if (typingInField()) return;
  if (event.key === 'Escape' && (isKeyConsumed(event) || hasOpenDialog())) return;
  const key = typeof event.key === 'string' ? event.key.toLowerCase() : '';
  const command = event.ctrlKey || event.metaKey;
  if (event.key === 'Escape') {
    if (closeOverlay()) event.preventDefault();
  } else if (command && key === 'l') {
    event.preventDefault();
    if (isLogsDialogOpen()) closeLogsDialog();
    else openLogsDialog();
  } else if (command && key === 'd') {
    event.preventDefault();
    showView('diag');
  } else if (event.key === 'Enter' && document.activeElement === document.body) {
    const play = document.getElementById('playBtn');
    if (play && !play.disabled) {
      event.preventDefault();
      play.click();
    }
  }
}

// `hideProfilePanel` is the profile panel's own hide operation (it also releases the skin viewer);
// without one the panel is only hidden.
export function initKeyboardShortcuts({ hideProfilePanel } = {}) {
  if (typeof hideProfilePanel === 'function') hideProfile = hideProfilePanel;
  if (bound) return;
  bound = true;
  document.addEventListener('keydown', onKeyDown);
}
