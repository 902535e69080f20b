// The launcher window's title-bar buttons, and the navigation and logs buttons every view shares.
import { els, setActiveNav, showView } from './ui-dom.js';
import { openLogsDialog, closeLogsDialog } from './ui-log.js';

const MAIN_WINDOW = 'main';

const RESTORE_GLYPH = '<svg class="tb-ico" viewBox="0 0 24 24" width="16" height="16" aria-hidden="true">'
  + '<path d="M8 8h10v10H8z" fill="none" stroke="currentColor" stroke-width="1.6"/>'
  + '<path d="M6 16V6h10" fill="none" stroke="currentColor" stroke-width="1.6"/></svg>';
const MAXIMIZE_GLYPH = '<svg class="tb-ico" viewBox="0 0 24 24" width="16" height="16" aria-hidden="true">'
  + '<path d="M6 7h12v10H6z" fill="none" stroke="currentColor" stroke-width="1.6"/></svg>';

function swallow(call) {
  try {
    const pending = call();
    if (pending && typeof pending.catch === 'function') pending.catch(() => {});
  } catch (_) { /* the button stays as it was */ }
}

function onClick(element, handler) {
  if (!element) return;
  element.addEventListener('click', (event) => {
    event.preventDefault();
    event.stopPropagation();
    handler();
  });
}

export function updateMaxButton(maximized) {
  const button = els.tbMax || document.getElementById('tbMax');
  if (button) button.innerHTML = maximized ? RESTORE_GLYPH : MAXIMIZE_GLYPH;
}

export function initWindowControls() {
  const bridge = globalThis.launcher;
  if (!bridge) return;
  onClick(els.tbMin, () => swallow(() => bridge.windowMinimize(MAIN_WINDOW)));
  onClick(els.tbClose, () => swallow(() => bridge.windowClose(MAIN_WINDOW)));
  if (els.tbMax) els.tbMax.style.display = 'none';
  // The window cannot be maximised; the glyph still follows its state.
  Promise.resolve()
    .then(() => bridge.windowIsMaximized(MAIN_WINDOW))
    .then((answer) => {
      updateMaxButton(Boolean(answer && answer.maximized));
      bridge.onWindowState((payload) => updateMaxButton(Boolean(payload && payload.maximized)));
    })
    .catch(() => {});
}

export function setupBasicHandlers() {
  onClick(els.toggleLogs, () => openLogsDialog());
  onClick(els.closeLogs, () => closeLogsDialog());
  for (const [button, view] of [[els.navPlay, 'play'], [els.navNews, 'news'], [els.navAbout, 'about'],
    [els.navSettings, 'settings']]) {
    if (!button) continue;
    button.addEventListener('click', () => {
      setActiveNav(button);
      showView(view);
    });
  }
}
