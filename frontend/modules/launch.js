// The launcher view's initialisation and the launch progress. Only the start-up guard on a
// missing host, the removed storage keys, the tray labels, the log subscription, the account
// (status, profile panel, sign-out, the end and the resumption of the session), the version
// line and the shell's own bindings (logs dialog, error panel, window controls, shortcuts,
// compact layout) are built; the rest comes with the launch flow.
import {
  showErrorPanel, hideErrorPanel, initWindowControls, updateCompactMode, setCompactPanel, showView,
} from './ui.js';
import {
  appendLog, logNow, copyAllLogs, clearLogLines, setLogBlur, setLogFilter,
} from './ui-log.js';
import { initKeyboardShortcuts } from './keyboard-shortcuts.js';
import { errorText } from './errors.js';
import { tLauncher, launcherLang, LANG_CHANGE_EVENT } from './i18n.js';
import { dropRemovedFeatureKeys } from './storage.js';
import { onSessionLost, resetSessionRecovery } from './session.js';
import {
  refreshAuthStatus, loadFriendSkins, showProfilePanelHtml, hideProfilePanel, openSkinEditor,
} from './ui-auth.js';
import { clearLauncherData, auditLog, AUDIT_LOG_KEY } from './ui-security.js';
import { setLoggedUsername } from './state.js';
import { URLS } from './constants.js';

const LOGOUT_HIDE_DELAY_MS = 500;
const LANG_STORAGE_KEY = 'auth_lang';

const BRIDGE_MISSING = {
  fr: "Le pont de commandes du launcher n'est pas chargé. Redémarre le launcher.",
  en: 'The launcher command bridge is not loaded. Restart the launcher.',
};

function sendTrayLabels(bridge) {
  if (typeof bridge.setTrayLabels !== 'function') return;
  Promise.resolve(bridge.setTrayLabels(tLauncher('tray.open'), tLauncher('tray.quit'))).catch(() => {});
}

export async function init() {
  const bridge = window.launcher;
  if (!bridge || bridge.__bridgeError) {
    appendLog({ ts: Date.now(), level: 'error', message: `[Init] command bridge unavailable (${bridge ? bridge.__bridgeError : 'missing'})` });
    showErrorPanel(BRIDGE_MISSING[launcherLang] || BRIDGE_MISSING.fr);
    return;
  }
  dropRemovedFeatureKeys();
  sendTrayLabels(bridge);
  document.addEventListener(LANG_CHANGE_EVENT, () => sendTrayLabels(bridge));
  bridge.onLog((event) => appendLog(event));
  onSessionLost((reason) => onSessionEnded(bridge, reason));
  try {
    bridge.onSessionResumed(() => onSessionResumed());
  } catch (err) {
    logNow('warn', `[Init] onSessionResumed wiring failed: ${errorText(err)}`);
  }
  const versionLine = document.getElementById('tbSub');
  try {
    const version = await bridge.getAppVersion();
    if (versionLine && versionLine.hasAttribute('data-auto-version')) {
      versionLine.textContent = `Version ${version} - Early Access`;
    }
  } catch (error) {
    appendLog({ ts: Date.now(), level: 'warn', message: `[Init] version unavailable: ${error && error.message ? error.message : error}` });
  }
  readAccount().then(() => loadFriendSkins()).catch(() => {});
  initKeyboardShortcuts();
  updateCompactMode();
  window.addEventListener('resize', () => updateCompactMode());
  setCompactPanel('news');
  bindLogsDialog(bridge);
  bindErrorPanel();
  bindAccountButtons(bridge);
  showView('play');
  initWindowControls();
}

async function readAccount() {
  const status = await refreshAuthStatus();
  setLoggedUsername(status && status.loggedIn ? status.profileName : null);
  return status;
}

// The session keeper found the session over: back to the sign-in window.
async function onSessionEnded(bridge, reason) {
  logNow('warn', `[Session] Session lost (${reason}), returning to sign-in`);
  setLoggedUsername(null);
  clearLauncherData();
  try { await bridge.logout(); } catch (_) { /* the window still goes */ }
  try { await bridge.hideMain(); } catch (_) { /* nothing more to do */ }
}

function onSessionResumed() {
  logNow('info', '[Session] Resumed, refreshing profile, friends and chat');
  resetSessionRecovery();
  readAccount().then(() => loadFriendSkins()).catch(() => {});
}

async function logoutClicked(bridge) {
  logNow('info', '[Logout] Button clicked');
  auditLog('USER_LOGOUT');
  const lang = launcherLang;
  logNow('info', `[Logout] Keeping language ${lang}`);
  try {
    await bridge.logout();
  } catch (err) {
    logNow('error', `[Logout] Error: ${errorText(err)}`);
  }
  clearLauncherData();
  try {
    localStorage.removeItem(AUDIT_LOG_KEY);
    localStorage.setItem(LANG_STORAGE_KEY, lang);
  } catch (_) { /* blocked store */ }
  const status = await readAccount();
  if (!status || !status.loggedIn) setLoggedUsername(null);
  logNow('info', 'Logout completed.');
  setTimeout(() => {
    logNow('info', '[Logout] Hiding main window');
    Promise.resolve(bridge.hideMain()).catch(() => {});
  }, LOGOUT_HIDE_DELAY_MS);
}

function bindAccountButtons(bridge) {
  const byId = (id) => document.getElementById(id);
  for (const id of ['logoutBtn', 'profileLogoutBtn']) {
    byId(id)?.addEventListener('click', () => {
      if (id === 'profileLogoutBtn') hideProfilePanel();
      logoutClicked(bridge);
    });
  }
  for (const id of ['skinBtn', 'tbProfile']) byId(id)?.addEventListener('click', () => showProfilePanelHtml());
  for (const id of ['closeProfileBtn', 'profilePanelOverlay']) byId(id)?.addEventListener('click', () => hideProfilePanel());
  byId('editSkinBtn')?.addEventListener('click', () => openSkinEditor());
  byId('viewAccountBtn')?.addEventListener('click', () => {
    Promise.resolve(bridge.openExternal(URLS.ACCOUNT)).catch(() => {});
  });
}

function bindLogsDialog(bridge) {
  const byId = (id) => document.getElementById(id);
  const box = byId('logBox');
  byId('copyLog')?.addEventListener('click', () => copyAllLogs());
  byId('clearLog')?.addEventListener('click', () => {
    clearLogLines();
    if (box) box.textContent = '';
  });
  byId('toggleLogBlur')?.addEventListener('click', () => {
    setLogBlur(!(box && box.classList.contains('log-blurred')));
  });
  byId('exportLogsBtn')?.addEventListener('click', async () => {
    try {
      const path = await bridge.saveLogsToFile(box ? box.textContent : '');
      logNow('info', `Logs exported to: ${path}`);
    } catch (error) {
      logNow('error', `Failed to export logs: ${errorText(error)}`);
    }
  });
  const filters = byId('logFilters');
  if (!filters) return;
  for (const button of filters.querySelectorAll('.log-filter-btn')) {
    button.addEventListener('click', () => {
      for (const other of filters.querySelectorAll('.log-filter-btn')) other.classList.remove('active');
      button.classList.add('active');
      setLogFilter(button.dataset.level);
    });
  }
}

function bindErrorPanel() {
  for (const id of ['closeErrorBtn', 'errorPanelOverlay']) {
    document.getElementById(id)?.addEventListener('click', () => hideErrorPanel());
  }
}

// Stays pending until the launch flow applies a remote configuration.
export function whenRemoteConfigApplied() {
  return new Promise(() => {});
}

export function getProgressFromLog(message) {
  return null;
}

export function stopPseudoProgress() {}

export function setLaunchProgress(percent, label) {}

export function hideLaunchProgress() {}
