// A jsdom page for the page-module tests: its window objects become the globals the modules use.
// Import this before any page module, so that module-level code already sees a document.
import { JSDOM } from 'jsdom';

const dom = new JSDOM('<!doctype html><html><body></body></html>', {
  url: 'http://127.0.0.1/launcher.html',
  pretendToBeVisual: true,
});
const { window } = dom;

for (const name of ['window', 'document', 'navigator', 'localStorage', 'HTMLElement', 'Element', 'Node',
  'Event', 'KeyboardEvent', 'MouseEvent', 'CustomEvent', 'getComputedStyle', 'requestAnimationFrame',
  'cancelAnimationFrame', 'matchMedia']) {
  Object.defineProperty(globalThis, name, { value: window[name], configurable: true, writable: true });
}

export { window };

// Replaces the page body with the given markup.
export function setBody(html) {
  window.document.body.innerHTML = html;
}

// The next animation frame (redraws and toast entries wait for one).
export function nextFrame() {
  return new Promise((resolve) => window.requestAnimationFrame(() => resolve()));
}

export function press(key, { target = window.document.activeElement || window.document.body, shiftKey = false, ctrlKey = false } = {}) {
  const event = new window.KeyboardEvent('keydown', { key, shiftKey, ctrlKey, bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event;
}
