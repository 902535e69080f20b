// The About view: version, publisher and trademark, the image credits the stock licence asks
// for, the mod-loader credits and the terms of use.
import { tLauncher } from './i18n.js';
import { safeOpenExternal } from './ui-dom.js';
import { renderLoaderCredits } from './loader-credits.js';
import { STOCK_LIBRARY_HOSTS, STOCK_LIBRARY_HOME, STOCK_LIBRARY_ATTRIBUTION } from './constants.js';

const STOCK_HOSTS = new Set(STOCK_LIBRARY_HOSTS);
let lastModes = [];

function owesStockLicence(mode) {
  const address = mode && mode.thumbnailArtistUrl;
  if (typeof address !== 'string' || !address.startsWith('https://')) return false;
  try {
    return STOCK_HOSTS.has(new URL(address).hostname.toLowerCase());
  } catch (_) {
    return false;
  }
}

// Given the modes this player may see (never the raw manifest).
export function renderImageCredits(modes) {
  lastModes = Array.isArray(modes) ? modes : [];
  const box = document.getElementById('aboutCredits');
  if (!box) return;
  box.replaceChildren();
  const section = document.getElementById('aboutCreditsSection');
  const owed = lastModes.some(owesStockLicence);
  if (section) section.hidden = !owed;
  if (!owed) return;

  const row = document.createElement('div');
  row.className = 'settings-row';
  const label = document.createElement('span');
  label.className = 'settings-row-label';
  label.textContent = tLauncher('about.credits.images');
  const link = document.createElement('button');
  link.type = 'button';
  link.className = 'settings-row-value about-tos-link';
  link.textContent = STOCK_LIBRARY_ATTRIBUTION;
  link.addEventListener('click', () => safeOpenExternal(STOCK_LIBRARY_HOME));
  row.append(label, link);
  box.appendChild(row);
}

function renderCredits() {
  renderImageCredits(lastModes);
  renderLoaderCredits();
}

export async function initAbout() {
  renderCredits();
  const nav = document.getElementById('navAbout');
  if (nav) nav.addEventListener('click', () => renderCredits());
  const value = document.getElementById('aboutVersion');
  const bridge = globalThis.launcher;
  if (!value || !bridge || typeof bridge.getAppVersion !== 'function') return;
  try {
    const version = await bridge.getAppVersion();
    if (version) value.textContent = `${version} - Early Access`;
  } catch (_) { /* the placeholder stays */ }
}
