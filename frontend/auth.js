// Boot module of the sign-in page: translations first, then the sign-in modules, the transport
// guard, and the form's start once the document is ready.
import './auth/i18n.js';
import './auth/security.js';
import './auth/wallet.js';
import './auth/server.js';
import { initForm } from './auth/form.js';

// Plain http is accepted only from the loopback names and the host's own page host.
const LOCAL_HOSTS = new Set(['localhost', '127.0.0.1', 'app']);

if (window.location.protocol === 'http:' && !LOCAL_HOSTS.has(window.location.hostname)) {
  const line = document.createElement('div');
  line.textContent = 'Security Error: HTTPS required';
  line.style.color = 'red';
  line.style.padding = '20px';
  document.body.replaceChildren(line);
  throw new Error('HTTPS required');
}

let formStarted = false;
function startForm() {
  if (formStarted) return;
  formStarted = true;
  initForm();
}

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', startForm, { once: true });
} else {
  startForm();
}
