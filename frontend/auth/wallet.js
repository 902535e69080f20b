// The sign-in page's saved profiles (the "wallet"): at most four names with how they sign in,
// shown with the face of their skin.
import { encodeSave, encodeLoad } from './security.js';
import { t } from './i18n.js';

export const WALLET_KEY = 'auth_wallet_profiles';
export const SKIN_CACHE_KEY = 'auth_wallet_skin_cache';
export const MAX_PROFILES = 4;
export const DEFAULT_SKIN = './images/default_skin_male.png';
const FACE_PX = 32;
const PROFILE_ID_BYTES = 8;

function isProfile(value) {
  return Boolean(value) && typeof value === 'object' && typeof value.id === 'string'
    && typeof value.username === 'string' && value.username !== '';
}

export function getWalletProfiles() {
  const text = encodeLoad(WALLET_KEY);
  if (text === null) return [];
  try {
    const list = JSON.parse(text);
    return Array.isArray(list) ? list.filter(isProfile) : [];
  } catch (_) {
    return [];
  }
}

// Saving keeps only the last MAX_PROFILES.
export function saveWalletProfiles(list) {
  const kept = (Array.isArray(list) ? list.filter(isProfile) : []).slice(-MAX_PROFILES);
  encodeSave(WALLET_KEY, JSON.stringify(kept));
  return kept;
}

function randomId() {
  const bytes = new Uint8Array(PROFILE_ID_BYTES);
  globalThis.crypto.getRandomValues(bytes);
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// The same name in any letter case is replaced and moves to the end with the new spelling.
export function addProfileToWallet(username, method) {
  const name = String(username ?? '').trim();
  if (name === '') return getWalletProfiles();
  const lower = name.toLowerCase();
  const now = Date.now();
  const list = getWalletProfiles().filter((profile) => profile.username.toLowerCase() !== lower);
  list.push({
    id: randomId(), username: name, method: method === 'discord' ? 'discord' : 'password', addedAt: now, lastUsed: now,
  });
  return saveWalletProfiles(list);
}

export function removeProfileFromWallet(id) {
  return saveWalletProfiles(getWalletProfiles().filter((profile) => profile.id !== id));
}

function loadSkinCache() {
  const text = encodeLoad(SKIN_CACHE_KEY);
  if (text === null) return {};
  try {
    const cache = JSON.parse(text);
    return cache && typeof cache === 'object' && !Array.isArray(cache) ? cache : {};
  } catch (_) {
    return {};
  }
}

// Stores one face and drops those of names no longer saved.
function cacheSkin(lowerName, dataUrl) {
  const saved = new Set(getWalletProfiles().map((profile) => profile.username.toLowerCase()));
  const cache = loadSkinCache();
  cache[lowerName] = dataUrl;
  for (const name of Object.keys(cache)) if (!saved.has(name)) delete cache[name];
  encodeSave(SKIN_CACHE_KEY, JSON.stringify(cache));
}

// The face (head, then the hat layer over it) of a 64-pixel-wide skin, scaled by the image's width.
function drawFace(avatar, src) {
  const image = new Image();
  image.onload = () => {
    const canvas = document.createElement('canvas');
    canvas.width = FACE_PX;
    canvas.height = FACE_PX;
    canvas.className = 'wallet-face';
    const context = canvas.getContext('2d');
    if (!context || !image.width) return;
    const scale = image.width / 64;
    context.imageSmoothingEnabled = false;
    context.drawImage(image, 8 * scale, 8 * scale, 8 * scale, 8 * scale, 0, 0, FACE_PX, FACE_PX);
    context.drawImage(image, 40 * scale, 8 * scale, 8 * scale, 8 * scale, 0, 0, FACE_PX, FACE_PX);
    avatar.querySelector('.wallet-face')?.remove();
    avatar.querySelector('.wallet-initial')?.classList.add('is-hidden');
    avatar.prepend(canvas);
  };
  image.src = src;
}

function showFace(avatar, username, skinBaseUrl) {
  const lower = username.toLowerCase();
  const cached = loadSkinCache()[lower];
  const hadCache = typeof cached === 'string' && cached.startsWith('data:image/');
  if (hadCache) drawFace(avatar, cached);
  const bridge = globalThis.launcher;
  if (!skinBaseUrl || !bridge || typeof bridge.fetchSkin !== 'function') {
    if (!hadCache) drawFace(avatar, DEFAULT_SKIN);
    return;
  }
  Promise.resolve()
    .then(() => bridge.fetchSkin(`${skinBaseUrl}/${encodeURIComponent(username)}`))
    .then((skin) => {
      if (typeof skin === 'string' && skin.startsWith('data:image/')) {
        drawFace(avatar, skin);
        cacheSkin(lower, skin);
      } else if (!hadCache) {
        drawFace(avatar, DEFAULT_SKIN);
      }
    }, () => {
      if (!hadCache) drawFace(avatar, DEFAULT_SKIN);
    });
}

let chooseHandler = null;

// The form decides what choosing a profile does.
export function setWalletChooseHandler(handler) {
  chooseHandler = typeof handler === 'function' ? handler : null;
}

export function renderWalletMenu(skinBaseUrl) {
  const list = document.getElementById('walletList');
  const empty = document.getElementById('walletEmpty');
  if (!list) return;
  list.replaceChildren();
  const profiles = getWalletProfiles();
  if (empty) {
    empty.textContent = t('label.noProfilesSaved');
    empty.classList.toggle('is-hidden', profiles.length > 0);
  }
  for (const profile of profiles) {
    const item = document.createElement('li');
    item.className = 'wallet-item';
    item.tabIndex = 0;
    item.dataset.profileId = profile.id;

    const avatar = document.createElement('span');
    avatar.className = 'wallet-avatar';
    const initial = document.createElement('span');
    initial.className = 'wallet-initial';
    initial.textContent = profile.username.charAt(0).toUpperCase();
    avatar.appendChild(initial);
    if (profile.method === 'discord') {
      const badge = document.createElement('span');
      badge.className = 'wallet-discord-badge';
      badge.setAttribute('aria-label', 'Discord');
      avatar.appendChild(badge);
    }
    const name = document.createElement('span');
    name.className = 'wallet-name';
    name.textContent = profile.username;
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.className = 'wallet-delete';
    remove.title = 'Delete this profile';
    remove.setAttribute('aria-label', 'Delete this profile');
    remove.textContent = '\u00d7';
    remove.addEventListener('click', (event) => {
      event.stopPropagation();
      removeProfileFromWallet(profile.id);
      renderWalletMenu(skinBaseUrl);
    });

    item.append(avatar, name, remove);
    const choose = () => { if (chooseHandler) chooseHandler(profile); };
    item.addEventListener('click', choose);
    item.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        choose();
      }
    });
    list.appendChild(item);
    showFace(avatar, profile.username, skinBaseUrl);
  }
}
