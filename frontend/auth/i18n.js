// Translations of the sign-in window: its dictionary, lookup, application to the page and
// language switch.
import { buildDictionary } from '../i18n-core.js';

const LANG_STORAGE_KEY = 'auth_lang';
const DEFAULT_LANG = 'fr';
const SWITCH_DEBOUNCE_MS = 300;

export const translations = buildDictionary([
  ['label.username', "Nom d'utilisateur", 'Username'],
  ['label.password', 'Mot de passe', 'Password'],
  ['label.forgotPassword', 'Mot de passe oublié ?', 'Forgot your password?'],
  ['label.rememberUsername', "Se souvenir du nom d'utilisateur", 'Remember username'],
  ['label.newAccount', 'Nouveau sur Kelvaran ?', 'New to Kelvaran?'],
  ['label.savedProfiles', 'Profils enregistrés', 'Saved profiles'],
  ['label.noProfilesSaved', 'Aucun profil enregistré.', 'No saved profiles.'],
  ['label.orDivider', 'ou', 'or'],
  ['label.totpCode', 'Code de double authentification', 'Two-factor code'],
  ['placeholder.username', "Ton nom d'utilisateur", 'Your username'],
  ['placeholder.password', 'Ton mot de passe', 'Your password'],
  ['button.resetPassword', 'Réinitialiser', 'Reset it'],
  ['button.login', 'Se connecter', 'Sign in'],
  ['button.createAccount', 'Créer un compte', 'Create an account'],
  ['button.togglePassword', 'Afficher ou masquer le mot de passe', 'Show or hide the password'],
  ['button.savedProfiles', 'Profils enregistrés', 'Saved profiles'],
  ['button.signInDiscord', 'Se connecter avec Discord', 'Sign in with Discord'],
  ['button.signInWebsite', 'Se connecter avec le site', 'Sign in with the website'],
  ['button.cancelSso', 'Annuler', 'Cancel'],
  ['button.verify', 'Vérifier', 'Verify'],
  ['button.backToLogin', 'Retour à la connexion', 'Back to sign-in'],
  ['error.usernameRequired', "Nom d'utilisateur requis.", 'Username required.'],
  ['error.passwordRequired', 'Mot de passe requis.', 'Password required.'],
  ['error.usernameInvalid', "Nom d'utilisateur invalide.", 'Invalid username.'],
  ['error.invalidCredentials', 'Identifiant ou mot de passe incorrect.', 'Incorrect username or password.'],
  ['error.passwordInvalid', 'Mot de passe invalide.', 'Invalid password.'],
  ['error.serverUnreachable',
    "Serveur d'authentification injoignable. Vérifie ta connexion ou l'état du serveur.",
    'Authentication server unreachable. Check your connection or the server status.'],
  ['error.connectionTitle', 'Connexion impossible', 'Cannot sign in'],
  ['error.serverError', 'Erreur serveur lors de la vérification. Voir les logs pour plus d\'informations.',
    'Server error during verification. Check the logs for more details.'],
  ['error.connectionRefused', 'Connexion refusée.', 'Connection refused.'],
  ['error.usernameTooShort', "Le nom d'utilisateur doit contenir au moins 3 caractères.",
    'Username must be at least 3 characters.'],
  ['error.usernameTooLong', "Le nom d'utilisateur ne peut pas dépasser 32 caractères.",
    'Username cannot exceed 32 characters.'],
  ['error.usernameInvalidChars',
    "Le nom d'utilisateur ne peut contenir que des lettres, chiffres, tirets et traits de soulignement.",
    'Username can only contain letters, numbers, dashes and underscores.'],
  ['error.usernameInvalidFormat',
    "Le nom d'utilisateur ne peut pas commencer ou finir par un tiret ou trait de soulignement.",
    'Username cannot start or end with a dash or underscore.'],
  ['error.noLocalAccount', "Aucun compte local trouvé. Connecte-toi via le serveur d'authentification.",
    'No local account found. Sign in through the authentication server.'],
  ['error.bridgeMissing', "Le pont de commandes n'est pas chargé. Redémarre le launcher.",
    'The command bridge is not loaded. Restart the launcher.'],
  ['error.failedToOpenLink', "Impossible d'ouvrir le lien.", 'Could not open the link.'],
  ['error.tokenExpired', 'Ta connexion a expiré. Reconnecte-toi.', 'Your sign-in has expired. Sign in again.'],
  ['error.sessionLost', 'Ta session a expiré, reconnecte-toi.', 'Your session has expired, sign in again.'],
  ['error.discordTimeout', 'Délai expiré. Réessaie.', 'Timed out. Try again.'],
  ['error.discordExpired', 'Session Discord expirée. Réessaie.', 'Discord session expired. Try again.'],
  ['error.discordFailed', 'Impossible de démarrer la connexion Discord.', 'Could not start the Discord sign-in.'],
  ['error.discordNotConfigured', "La connexion Discord n'est pas configurée.", 'Discord sign-in is not configured.'],
  ['error.websiteSsoTimeout', 'Délai expiré. Réessaie.', 'Timed out. Try again.'],
  ['error.websiteSsoExpired', 'Session expirée. Réessaie.', 'Session expired. Try again.'],
  ['error.websiteSsoFailed', 'Impossible de démarrer la connexion.', 'Could not start the sign-in.'],
  ['error.totpInvalid', 'Code incorrect. Relance la connexion.', 'Incorrect code. Start signing in again.'],
  ['error.totpSessionExpired', 'Session expirée. Reconnecte-toi.', 'Session expired. Sign in again.'],
  ['error.totpTooManyAttempts', 'Trop de tentatives. Relance la connexion.', 'Too many attempts. Start signing in again.'],
  ['warn.tooManyAttempts', 'Trop de tentatives. Réessaie dans %ds.', 'Too many attempts. Try again in %ds.'],
  ['warn.linkNotConfigured', 'Lien non configuré.', 'Link not configured.'],
  ['info.wait', 'Patiente avant de réessayer.', 'Wait before trying again.'],
  ['info.loggingIn', 'Connexion...', 'Signing in...'],
  ['info.discordOpening', 'Ouverture de Discord…', 'Opening Discord…'],
  ['info.discordWaiting', 'Finalise la connexion dans ton navigateur…', 'Finish signing in from your browser…'],
  ['info.waiting', 'En attente…', 'Waiting…'],
  ['info.websiteSsoOpening', 'Ouverture du navigateur…', 'Opening browser…'],
  ['info.websiteSsoWaiting', 'Autorise la connexion dans ton navigateur…', 'Authorize the sign-in from your browser…'],
  ['window.title', 'Connexion', 'Sign in'],
  ['serverStatus.online', "Serveur d'auth : en ligne", 'Auth server: online'],
  ['serverStatus.offline', "Serveur d'auth : hors ligne", 'Auth server: offline'],
  ['serverStatus.checking', "Serveur d'auth : vérification…", 'Auth server: checking…'],
  ['totp.instruction', "Saisis le code à 6 chiffres de ton application d'authentification.",
    'Enter the 6-digit code from your authenticator app.'],
  ['update.downloading', 'Téléchargement en cours…', 'Download in progress…'],
  ['update.error', 'Erreur : relance le launcher.', 'Error: restart the launcher.'],
  ['update.speedLabel', 'Vitesse', 'Speed'],
  ['update.bytesLabel', 'Téléchargé', 'Downloaded'],
]);

function readStoredLang() {
  let stored = null;
  try {
    stored = globalThis.localStorage.getItem(LANG_STORAGE_KEY);
  } catch (_) { /* blocked store: the default language */ }
  if (!stored || !Object.prototype.hasOwnProperty.call(translations, stored)) return DEFAULT_LANG;
  return stored;
}

export let currentLang = readStoredLang();
let lastSwitchAt = -Infinity;

if (typeof document !== 'undefined') {
  document.documentElement.setAttribute('data-lang', currentLang);
}

function lookup(key) {
  const table = translations[currentLang];
  if (table && Object.prototype.hasOwnProperty.call(table, key)) return table[key];
  if (Object.prototype.hasOwnProperty.call(translations.fr, key)) return translations.fr[key];
  return key;
}

// The key's text with each replacement put in place of the first "%" + its name.
export function t(key, replacements = {}) {
  let text = lookup(key);
  for (const [name, replacement] of Object.entries(replacements)) {
    if (typeof replacement !== 'string' && typeof replacement !== 'number') {
      throw new Error(`Invalid replacement type for ${name}`);
    }
    text = text.replace(`%${name}`, () => String(replacement));
  }
  return text;
}

export function normalizeUsername(value) {
  if (value === undefined || value === null || value === '') return '';
  return String(value).trim().toLowerCase();
}

function sendTrayLabels() {
  const bridge = globalThis.launcher;
  if (!bridge || typeof bridge.setTrayLabels !== 'function') return;
  try {
    const pending = bridge.setTrayLabels(t('tray.open'), t('tray.quit'));
    if (pending && typeof pending.catch === 'function') pending.catch(() => {});
  } catch (_) { /* the tray keeps its labels */ }
}

function attributeNames(element) {
  return element.getAttribute('data-i18n-attr').split(',').map((name) => name.trim()).filter(Boolean);
}

export function updateUILanguage() {
  if (typeof document === 'undefined') return;
  for (const element of document.querySelectorAll('[data-i18n]:not([data-i18n-attr])')) {
    element.textContent = t(element.getAttribute('data-i18n'));
  }
  for (const element of document.querySelectorAll('[data-i18n-attr][data-i18n]')) {
    const text = t(element.getAttribute('data-i18n'));
    for (const name of attributeNames(element)) element.setAttribute(name, text);
  }
  document.title = t('window.title');
  document.documentElement.setAttribute('data-lang', currentLang);
  for (const [id, key] of [['langBtn', 'lang.button.label'], ['winMin', 'button.minimize'],
    ['winClose', 'button.close'], ['togglePassword', 'button.togglePassword']]) {
    const element = document.getElementById(id);
    if (element) element.setAttribute('aria-label', t(key));
  }
  sendTrayLabels();
}

// At most one switch per 300 ms; the choice is stored for both windows.
export function switchLanguage() {
  const now = Date.now();
  if (now - lastSwitchAt < SWITCH_DEBOUNCE_MS) return;
  lastSwitchAt = now;
  currentLang = currentLang === 'fr' ? 'en' : 'fr';
  try {
    globalThis.localStorage.setItem(LANG_STORAGE_KEY, currentLang);
  } catch (_) { /* the switch still holds for this page */ }
  updateUILanguage();
}
