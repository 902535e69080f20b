// The launcher view's initialisation and the launch progress. Only the start-up guard on a
// missing host, the removed storage keys, the tray labels, the log subscription and the version
// line are built; the rest comes with the launch flow.
import { showErrorPanel } from './ui.js';
import { appendLog } from './ui-log.js';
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
