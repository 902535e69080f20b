// The launcher page's element cache and the page operations every view uses.
import { compactSelectedPanel, setCompactSelectedPanel } from './state.js';

const ELEMENT_NAMES = [
  'tbSub', 'tbMin', 'tbMax', 'tbClose', 'statusDot',
  'tbProfile', 'tbSkinHead', 'tbUsername', 'tbAvatarFallback', 'tbAvatarInitial', 'tbSearch',
  'navPlay', 'navNews', 'navAbout', 'navSettings', 'navChat',
  'viewPlay', 'viewNews', 'viewAbout', 'viewSettings', 'viewChat', 'viewDiag',
  'logoutBtn', 'skinBtn', 'sidebarSkinHead', 'sidebarUsername', 'playBtn', 'openConfig', 'openLogs',
  'legalNotice', 'heroVideo',
  'toggleLogs', 'logsDialog', 'logBox', 'clearLog', 'toggleLogBlur', 'closeLogs', 'copyLog',
  'errorPanel', 'errorPanelMessage', 'errorPanelOverlay', 'closeErrorBtn',
  'musicPlayer', 'musicTitle', 'musicViz', 'musicPrev', 'musicPlay', 'musicNext', 'musicVolume', 'musicAudio',
  'profilePanel', 'profilePanelOverlay', 'closeProfileBtn', 'profileUsername', 'profileHandle',
  'profileFriendsCount', 'profileSkinCanvas', 'editSkinBtn', 'viewAccountBtn', 'profileLogoutBtn',
  'chatViewList', 'chatViewEmpty', 'chatViewThread', 'chatViewConvHeader',
];

const VIEWS = {
  play: 'viewPlay',
  news: 'viewNews',
  about: 'viewAbout',
  settings: 'viewSettings',
  chat: 'viewChat',
  diag: 'viewDiag',
};

const COMPACT_MAX_WIDTH = 1240;
const COMPACT_MAX_HEIGHT = 700;

export const els = Object.fromEntries(ELEMENT_NAMES.map((name) => [name, null]));

export function initEls() {
  for (const name of ELEMENT_NAMES) els[name] = document.getElementById(name);
}

export function setDotState(ok, bad) {
  const dot = els.statusDot;
  if (!dot) return;
  dot.classList.remove('ok', 'bad');
  if (ok) dot.classList.add('ok');
  if (bad) dot.classList.add('bad');
}

export function setActiveNav(button) {
  for (const element of document.querySelectorAll('.nav-btn')) element.classList.remove('active');
  if (button) button.classList.add('active');
}

export function showView(name) {
  for (const id of Object.values(VIEWS)) {
    const view = document.getElementById(id);
    if (view) view.classList.add('hidden');
  }
  const own = Object.prototype.hasOwnProperty.call(VIEWS, name) ? document.getElementById(VIEWS[name]) : null;
  if (own) own.classList.remove('hidden');
}

export function setCompactPanel(panel) {
  setCompactSelectedPanel(panel === 'event' ? 'event' : 'news');
}

export function updateCompactMode() {
  const compact = window.innerWidth < COMPACT_MAX_WIDTH || window.innerHeight < COMPACT_MAX_HEIGHT;
  document.body.classList.toggle('compact', compact);
  if (compact) setCompactPanel(compactSelectedPanel);
}

// The message is text, never markup.
export function showErrorPanel(message) {
  const panel = document.getElementById('errorPanel');
  const text = document.getElementById('errorPanelMessage');
  if (!panel || !text) return;
  text.textContent = message === undefined || message === null ? '' : String(message);
  panel.classList.remove('hidden');
}

export function hideErrorPanel() {
  const panel = document.getElementById('errorPanel');
  if (panel) panel.classList.add('hidden');
}

export function safeOpenExternal(url) {
  const bridge = globalThis.launcher;
  try {
    if (bridge && typeof bridge.openExternal === 'function') {
      const pending = bridge.openExternal(url);
      if (pending && typeof pending.catch === 'function') pending.catch(() => {});
      return;
    }
    window.open(url, '_blank', 'noopener,noreferrer');
  } catch (_) { /* nothing is reported */ }
}

export function createAvatarImg(className, alt, data = {}) {
  const box = document.createElement('div');
  box.className = className;
  const img = document.createElement('img');
  img.className = `${className}-img`;
  img.src = '';
  img.alt = alt === null || alt === undefined ? '' : String(alt);
  img.draggable = false;
  img.referrerPolicy = 'no-referrer';
  for (const [key, value] of Object.entries(data || {})) img.dataset[key] = String(value);
  box.appendChild(img);
  return box;
}

// A copy of the page's flag drawing for a two-letter language code, or null.
export function langFlagSvg(code, width = 20, height = 14) {
  if (typeof code !== 'string' || !/^[a-z]{2}$/.test(code)) return null;
  const flag = document.querySelector(`svg.lang-flag-${code}`);
  if (!flag) return null;
  const copy = flag.cloneNode(true);
  copy.removeAttribute('id');
  copy.setAttribute('width', String(width));
  copy.setAttribute('height', String(height));
  return copy.outerHTML;
}
