// Motion preference, and the page-wide hero video (which never plays: mode videos play inside
// the mode cards on hover).

export function prefersReducedMotion() {
  try {
    if (typeof globalThis.matchMedia !== 'function') return false;
    return Boolean(globalThis.matchMedia('(prefers-reduced-motion: reduce)').matches);
  } catch (_) {
    return false;
  }
}

export function applyHeroVideo(mode) {}
