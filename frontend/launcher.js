// Boot module of the launcher page: imports the shell and the feature modules, starts the loading
// overlay, wires the page when its content is loaded and runs the launcher view's initialisation
// on the window's first focus.
import { initEls, setupBasicHandlers, showErrorPanel } from './modules/ui.js';
import { setLogProgressHandler, appendLog } from './modules/ui-log.js';
import {
  updateLauncherLanguageUI, updateLauncherInterfaceTexts, switchLauncherLanguage, tLauncher,
} from './modules/i18n.js';
import {
  init, whenRemoteConfigApplied, getProgressFromLog, stopPseudoProgress, setLaunchProgress,
  hideLaunchProgress,
} from './modules/launch.js';
import { launchPending, setLaunchPending, setClientRunningUiLock } from './modules/state.js';
import { initSettings } from './modules/settings.js';
import { initFriends } from './modules/friends.js';
import { initChat } from './modules/chat.js';
import { initUpdateCheck } from './modules/update.js';
import { initUpdateWatch } from './modules/update-watch.js';
import { initManifestWatch } from './modules/manifest-watch.js';
import { initAbout } from './modules/about.js';
import { initNews } from './modules/news.js';
import { initLoadingOverlay } from './modules/loading-overlay.js';
import { LOADING_HIDE_DELAY_MS } from './modules/constants.js';

const FAILED_PROGRESS_HIDE_MS = 1500;

// Loading overlay, dismissed a fixed delay after the boot whether or not the window shows.
const overlay = initLoadingOverlay(document.getElementById('loadingOverlay'),
  document.getElementById('loadingCanvas'), { width: '110px', alt: '' });
setTimeout(() => overlay.dismiss(), LOADING_HIDE_DELAY_MS);

// Log lines drive the launch progress while a launch is pending.
setLogProgressHandler((event, text) => {
  if (!launchPending || !event || !event.message) return;
  const progress = getProgressFromLog(event.message);
  if (typeof progress === 'number') {
    stopPseudoProgress();
    setLaunchProgress(progress, text);
  }
  if (event.level === 'error') {
    stopPseudoProgress();
    setLaunchPending(false);
    setClientRunningUiLock(false);
    setLaunchProgress(0, tLauncher('progress.failed'));
    setTimeout(() => hideLaunchProgress(), FAILED_PROGRESS_HIDE_MS);
  }
});

// Uncaught errors and rejections reach the log and the error panel.
function surface(text) {
  try {
    appendLog({ ts: Date.now(), level: 'error', message: `[UI] ${text}` });
    showErrorPanel(text);
  } catch (_) { /* surfacing never fails the page */ }
}
window.addEventListener('error', (event) => {
  try {
    // The thrown value's message; the event's own text only when nothing was thrown with it.
    const error = event ? event.error : undefined;
    const message = error !== undefined && error !== null
      ? (error.message ? String(error.message) : '')
      : (event && event.message) || '';
    surface(message || 'JavaScript error');
  } catch (_) { /* ignored */ }
});
window.addEventListener('unhandledrejection', (event) => {
  try {
    const { reason } = event;
    let text = reason && reason.message ? String(reason.message) : '';
    if (!text && reason !== undefined && reason !== null) text = String(reason);
    surface(text || 'Unhandled promise rejection');
  } catch (_) { /* ignored */ }
});

let firstFocusDone = false;
function onFirstFocus() {
  if (firstFocusDone) return;
  firstFocusDone = true;
  window.removeEventListener('focus', onFirstFocus);
  // A rejection of init is an unhandled rejection: surfaced, and nothing below starts.
  return init().then(() => {
    initUpdateCheck().then((version) => initUpdateWatch(version), () => initUpdateWatch());
    whenRemoteConfigApplied().then(() => initManifestWatch());
  });
}

function onContentLoaded() {
  initEls();
  initSettings();
  updateLauncherLanguageUI();
  updateLauncherInterfaceTexts();
  const langBtn = document.getElementById('langBtn');
  if (langBtn) langBtn.addEventListener('click', () => switchLauncherLanguage());
  setupBasicHandlers();
  initFriends();
  initChat();
  initAbout();
  initNews();
  try {
    appendLog({ ts: Date.now(), level: 'info', message: '[Init] UI ready' });
  } catch (_) { /* ignored */ }

  window.addEventListener('focus', onFirstFocus);
  if (document.hasFocus()) onFirstFocus();
}

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', onContentLoaded, { once: true });
} else {
  onContentLoaded();
}
