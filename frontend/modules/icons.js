// Shared glyphs: trusted markup constants, never built from caller data.

export const CLOSE_ICON = '<svg class="close-ico" viewBox="0 0 24 24" width="14" height="14" aria-hidden="true">'
  + '<path d="M7 7l10 10M17 7L7 17" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round"/></svg>';

export const PLAY_ICON = '<svg viewBox="0 0 24 24" width="14" height="14" aria-hidden="true">'
  + '<path d="M8 5v14l11-7z" fill="currentColor"/></svg>';
