// UI kit entry points the boot needs: the element cache, the basic handlers and the error panel.
// The rest of the kit is not built yet.

export const els = {};

export function initEls() {
  for (const element of document.querySelectorAll('[id]')) els[element.id] = element;
}

export function setupBasicHandlers() {}

// The message is text, never markup.
export function showErrorPanel(message) {
  const panel = document.getElementById('errorPanel');
  const text = document.getElementById('errorPanelMessage');
  if (text) text.textContent = message === undefined || message === null ? '' : String(message);
  if (panel) panel.classList.remove('hidden');
}

export function hideErrorPanel() {
  const panel = document.getElementById('errorPanel');
  if (panel) panel.classList.add('hidden');
}
