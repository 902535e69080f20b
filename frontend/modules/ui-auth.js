// Who is signed in, in the launcher window: the status line, the title-bar and side-bar names,
// the players' skin heads (kept 24 hours), the currency balance and the profile panel with its
// rotating 3-D skin.
import { els } from './ui-dom.js';
import { logNow } from './ui-log.js';
import { launcherLang } from './i18n.js';
import { VALUE_PLACEHOLDER, URLS } from './constants.js';
import { PLAYTIME_STORAGE_KEY, loadJson, saveJson } from './storage.js';

export const SKIN_HEAD_CACHE_TTL_MS = 86400000;
export const SKIN_HEAD_KEY_PREFIX = 'skin_head_';
export const HEAD_PX = 64;
export const DEFAULT_SKINS = Object.freeze({
  male: './images/default_skin_male.png',
  female: './images/default_skin_female.png',
});
export const STATUS_LINE_ID = 'authStatus';
export const BALANCE_ID = 'sectionVeskoAmount';
const VIEWER_DEFAULT_SIZE = Object.freeze({ width: 300, height: 260 });
const VIEWER_ROTATE_SPEED = 1.5;
const VIEWER_DAMPING = 0.08;
const VIEWER_IDLE_SPEED = 0.5;
const VIEWER_DISTANCE_FACTOR = 1.5;
const VIEWER_RETURN_DELAY_MS = 1000;
const VIEWER_RETURN_MS = 500;

const bridge = () => globalThis.launcher;
const byId = (id) => (typeof document !== 'undefined' ? document.getElementById(id) : null);
const genderOf = (value) => (value === 'female' ? 'female' : 'male');

// Java-style string hash of the URL, as an unsigned base-36 number.
export function skinUrlHash(url) {
  let hash = 0;
  const text = String(url);
  for (let index = 0; index < text.length; index += 1) hash = (Math.imul(hash, 31) + text.charCodeAt(index)) | 0;
  return (hash >>> 0).toString(36);
}

export function skinHeadKey(url) {
  return SKIN_HEAD_KEY_PREFIX + skinUrlHash(url);
}

// ---- Heads ------------------------------------------------------------------------------------

// The face, then the hat layer over it, drawn onto a 64 x 64 canvas without smoothing; the crop
// uses the same coordinates whatever the image's size.
export function cropHead(src) {
  return new Promise((resolve) => {
    if (!src) {
      resolve(null);
      return;
    }
    const image = new Image();
    image.onload = () => {
      try {
        const canvas = document.createElement('canvas');
        canvas.width = HEAD_PX;
        canvas.height = HEAD_PX;
        const context = canvas.getContext('2d');
        context.imageSmoothingEnabled = false;
        context.drawImage(image, 8, 8, 8, 8, 0, 0, HEAD_PX, HEAD_PX);
        context.drawImage(image, 40, 8, 8, 8, 0, 0, HEAD_PX, HEAD_PX);
        resolve(canvas.toDataURL('image/png'));
      } catch (_) {
        resolve(null);
      }
    };
    image.onerror = () => resolve(null);
    image.src = src;
  });
}

const skinFetches = new Map();

// One fetch per URL for the life of the window; a failure gives no image.
function fetchSkinOnce(url) {
  if (!skinFetches.has(url)) {
    const launcher = bridge();
    const pending = Promise.resolve()
      .then(() => launcher.fetchSkin(url))
      .then((skin) => (typeof skin === 'string' && skin.startsWith('data:image/') ? skin : null), () => null);
    skinFetches.set(url, pending);
  }
  return skinFetches.get(url);
}

async function freshHead(url) {
  const head = await cropHead(await fetchSkinOnce(url));
  if (head) saveJson(skinHeadKey(url), { dataUrl: head, cachedAt: Date.now() });
  return head;
}

// The head of the skin at `url`: a stored head younger than 24 hours at once (refreshed in the
// background), else fetched, cropped and stored.
export async function loadHeadForUrl(url) {
  const cached = loadJson(skinHeadKey(url), null);
  const fresh = cached && typeof cached.dataUrl === 'string' && cached.dataUrl.startsWith('data:image/')
    && Number.isFinite(cached.cachedAt) && Date.now() - cached.cachedAt < SKIN_HEAD_CACHE_TTL_MS;
  if (fresh) {
    freshHead(url).catch(() => {});
    return cached.dataUrl;
  }
  return freshHead(url);
}

const defaultHeads = new Map();

export async function defaultHead(gender) {
  const which = genderOf(gender);
  if (defaultHeads.has(which)) return defaultHeads.get(which);
  const head = await cropHead(DEFAULT_SKINS[which]);
  if (head) defaultHeads.set(which, head);
  else logNow('warn', `[Profile] Default ${which} head unavailable`);
  return head;
}

let accountUrlsPending = null;

function accountUrls({ fresh = false } = {}) {
  if (fresh || !accountUrlsPending) {
    accountUrlsPending = Promise.resolve()
      .then(() => bridge().getAccountUrls())
      .then((urls) => ({
        skinBaseUrl: urls && typeof urls.skinBaseUrl === 'string' && urls.skinBaseUrl !== '' ? urls.skinBaseUrl : null,
        skinGender: genderOf(urls && urls.skinGender),
      }), () => ({ skinBaseUrl: null, skinGender: 'male' }));
  }
  return accountUrlsPending;
}

const skinUrlOf = (base, name) => `${base}/${encodeURIComponent(name)}`;

// The head of a player, or the default head of the gender.
export async function loadHeadSrc(name, gender = 'male') {
  if (name) {
    const { skinBaseUrl } = await accountUrls();
    if (skinBaseUrl) {
      const head = await loadHeadForUrl(skinUrlOf(skinBaseUrl, name));
      if (head) return head;
    }
  }
  return defaultHead(gender);
}

function setHeadImage(image, src) {
  if (!image) return;
  if (src) {
    image.src = src;
    image.classList.add('loaded');
  } else {
    image.classList.remove('loaded');
  }
}

// ---- Status and balance --------------------------------------------------------------------

function setText(element, text) {
  if (element) element.textContent = text;
}

function showAccountButtons() {
  for (const button of [els.logoutBtn || byId('logoutBtn'), els.skinBtn || byId('skinBtn')]) {
    if (!button) continue;
    button.disabled = false;
    button.classList.remove('hidden');
  }
}

export async function refreshBalance() {
  const amount = byId(BALANCE_ID);
  let text = VALUE_PLACEHOLDER;
  try {
    const answer = await bridge().getVeskoShards();
    if (answer && typeof answer.balance === 'number' && Number.isFinite(answer.balance)) {
      text = answer.balance.toLocaleString(launcherLang === 'en' ? 'en-US' : 'fr-FR');
    }
  } catch (_) { /* the placeholder stays */ }
  setText(amount, text);
  return text;
}

export async function refreshAuthStatus() {
  let status = null;
  try {
    status = await bridge().getAuthStatus();
  } catch (_) {
    status = null;
  }
  const statusLine = byId(STATUS_LINE_ID);
  if (!status || status.loggedIn !== true) {
    setText(statusLine, 'Not logged in');
    showAccountButtons();
    setText(byId(BALANCE_ID), VALUE_PLACEHOLDER);
    return status;
  }
  const name = typeof status.profileName === 'string' && status.profileName !== '' ? status.profileName : '';
  setText(statusLine, name ? `Connected: ${name}` : 'Connected');
  setText(els.tbUsername || byId('tbUsername'), name);
  setText(els.tbAvatarInitial || byId('tbAvatarInitial'), name ? name.charAt(0).toUpperCase() : '?');
  setText(els.sidebarUsername || byId('sidebarUsername'), name || 'Avatar');
  showAccountButtons();

  const player = name || (typeof status.profileId === 'string' ? status.profileId : '');
  const { skinBaseUrl, skinGender } = await accountUrls({ fresh: true });
  let head = null;
  if (skinBaseUrl && player) head = await loadHeadForUrl(skinUrlOf(skinBaseUrl, player));
  if (head) {
    logNow('info', `[Profile] Own skin loaded for ${player}`);
  } else {
    logNow('warn', `[Profile] Own skin using default for ${player}`);
    head = await defaultHead(skinGender);
  }
  setHeadImage(els.sidebarSkinHead || byId('sidebarSkinHead'), head);
  setHeadImage(els.tbSkinHead || byId('tbSkinHead'), head);
  await refreshBalance();
  return status;
}

// Every friend card that names a player, in the friends row and the friends view.
export async function loadFriendSkins() {
  if (typeof document === 'undefined') return;
  const cards = document.querySelectorAll('#friendsRow .friend-card[data-username], #friendsViewList .friend-card[data-username]');
  await Promise.all([...cards].map(async (card) => {
    const image = card.querySelector('img');
    if (!image) return;
    const gender = card.dataset.gender || 'male';
    const head = await loadHeadSrc(card.dataset.username, gender);
    setHeadImage(image, head);
  }));
}

// ---- 3-D viewer and profile panel ----------------------------------------------------------------

const easeOutCubic = (x) => 1 - (1 - x) ** 3;

export function createSkinViewer(canvas) {
  const library = globalThis.skinview3d;
  if (!canvas || !library || typeof library.SkinViewer !== 'function') return null;
  try {
    const width = canvas.width || VIEWER_DEFAULT_SIZE.width;
    const height = canvas.height || VIEWER_DEFAULT_SIZE.height;
    const viewer = new library.SkinViewer({ canvas, width, height });
    viewer.controls.enableRotate = true;
    viewer.controls.enableZoom = false;
    viewer.controls.enablePan = false;
    viewer.controls.enableDamping = true;
    viewer.controls.dampingFactor = VIEWER_DAMPING;
    viewer.autoRotate = true;
    viewer.autoRotateSpeed = VIEWER_ROTATE_SPEED;
    viewer.background = null;
    if (typeof library.IdleAnimation === 'function') {
      viewer.animation = new library.IdleAnimation();
      viewer.animation.speed = VIEWER_IDLE_SPEED;
    }
    viewer.zoom /= VIEWER_DISTANCE_FACTOR;

    const home = viewer.camera.position.clone();
    const homeTarget = viewer.controls.target.clone();
    let returnTimer = null;
    let frame = null;
    const cancelReturn = () => {
      clearTimeout(returnTimer);
      returnTimer = null;
      if (frame !== null) cancelAnimationFrame(frame);
      frame = null;
    };
    viewer.controls.addEventListener('start', () => {
      cancelReturn();
      viewer.autoRotate = false;
    });
    viewer.controls.addEventListener('end', () => {
      cancelReturn();
      returnTimer = setTimeout(() => {
        const from = viewer.camera.position.clone();
        const fromTarget = viewer.controls.target.clone();
        const began = performance.now();
        const step = (at) => {
          const share = Math.min(1, (at - began) / VIEWER_RETURN_MS);
          const eased = easeOutCubic(share);
          viewer.camera.position.lerpVectors(from, home, eased);
          viewer.controls.target.lerpVectors(fromTarget, homeTarget, eased);
          viewer.controls.update();
          if (share < 1) frame = requestAnimationFrame(step);
          else {
            frame = null;
            viewer.autoRotate = true;
          }
        };
        frame = requestAnimationFrame(step);
      }, VIEWER_RETURN_DELAY_MS);
    });
    const dispose = viewer.dispose.bind(viewer);
    viewer.dispose = () => {
      cancelReturn();
      dispose();
    };
    return viewer;
  } catch (_) {
    return null;
  }
}

let panelViewer = null;

// Whole hours and minutes ("2h 5m"), minutes alone under an hour, "0h" under a minute.
export function formatPlaytime(seconds) {
  const total = Math.max(0, Math.floor(Number(seconds) || 0));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  if (hours >= 1) return `${hours}h ${minutes}m`;
  if (minutes >= 1) return `${minutes}m`;
  return '0h';
}

function totalPlaytime() {
  const table = loadJson(PLAYTIME_STORAGE_KEY, {});
  if (!table || typeof table !== 'object') return 0;
  return Object.values(table).reduce((sum, value) => sum + (Number.isFinite(Number(value)) ? Number(value) : 0), 0);
}

function disposeViewer() {
  if (!panelViewer) return;
  try { panelViewer.dispose(); } catch (_) { /* already gone */ }
  panelViewer = null;
}

export async function showProfilePanelHtml() {
  try {
    let status = null;
    try { status = await bridge().getAuthStatus(); } catch (_) { status = null; }
    const name = status && status.loggedIn === true && typeof status.profileName === 'string' ? status.profileName : '';
    setText(byId('profileUsername'), name || 'Not logged in');
    setText(byId('profileHandle'), name ? `@${name.toLowerCase()}` : '');
    const counter = byId('friendsCount');
    const friends = counter ? Number(counter.getAttribute('data-i18n-count')) : 0;
    setText(byId('profileFriendsCount'), String(Number.isFinite(friends) ? friends : 0));
    setText(byId('profilePlaytimeValue'), formatPlaytime(totalPlaytime()));
    byId('profilePanel')?.classList.remove('hidden');
    logNow('info', '[Profile] Panel opened');

    disposeViewer();
    const { skinBaseUrl, skinGender } = await accountUrls();
    let skin = null;
    if (skinBaseUrl && name) skin = await fetchSkinOnce(skinUrlOf(skinBaseUrl, name));
    const viewer = createSkinViewer(byId('profileSkinCanvas'));
    if (!viewer) {
      logNow('warn', '[Profile] 3-D skin viewer unavailable');
      return;
    }
    panelViewer = viewer;
    try {
      await viewer.loadSkin(skin || DEFAULT_SKINS[skinGender]);
    } catch (error) {
      logNow('warn', `[Profile] 3-D skin viewer failed: ${error && error.message ? error.message : error}`);
      disposeViewer();
    }
  } catch (error) {
    logNow('error', `[Profile] Error loading profile: ${error && error.message ? error.message : error}`);
  }
}

export function hideProfilePanel() {
  byId('profilePanel')?.classList.add('hidden');
  disposeViewer();
  logNow('info', '[Profile] Panel closed');
}

function isPanelOpen() {
  const panel = byId('profilePanel');
  return Boolean(panel) && !panel.classList.contains('hidden');
}

if (typeof document !== 'undefined') {
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && isPanelOpen()) hideProfilePanel();
  });
}

export async function openSkinEditor() {
  const url = URLS.SKIN_EDITOR;
  const open = async () => {
    const launcher = bridge();
    if (launcher && typeof launcher.openExternal === 'function') await launcher.openExternal(url);
    else window.open(url, '_blank', 'noopener,noreferrer');
  };
  try {
    await open();
    logNow('info', '[Profile] Skin editor opened');
  } catch (error) {
    logNow('error', `[Profile] Failed to open skin editor: ${error && error.message ? error.message : error}`);
    try { await open(); } catch (_) { /* given up */ }
  }
}
