// The launcher view's initialisation and the launch progress. Only the start-up guard on a
// missing host, the removed storage keys, the tray labels, the log subscription, the version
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
  const versionLine = document.getElementById('tbSub');
  try {
    const version = await bridge.getAppVersion();
    if (versionLine && versionLine.hasAttribute('data-auto-version')) {
      versionLine.textContent = `Version ${version} - Early Access`;
    }
  } catch (error) {
    appendLog({ ts: Date.now(), level: 'warn', message: `[Init] version unavailable: ${error && error.message ? error.message : error}` });
  }
  initKeyboardShortcuts();
  updateCompactMode();
  window.addEventListener('resize', () => updateCompactMode());
  setCompactPanel('news');
  bindLogsDialog(bridge);
  bindErrorPanel();
  showView('play');
  initWindowControls();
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
