// Back-end error codes turned into sentences in the player's language, and caught values into
// log text.
import { tLauncher } from './i18n.js';

export const ERROR_CODES = Object.freeze([
  // Launch and game client
  'CLIENT_ALREADY_RUNNING', 'CLIENT_CRASHED', 'CLIENT_JAR_TAMPERED', 'JAR_INTEGRITY_IO_ERROR',
  'LAUNCH_FAILED', 'SPAWN_FAILED', 'INSTALL_IN_PROGRESS', 'LOCKFILE_WRITE_ERROR', 'CANCELLED',
  'INVALID_MODE_ID',
  // Mode policy
  'MODE_DISABLED', 'MODE_MAINTENANCE', 'MODE_NOT_VISIBLE', 'MODE_WHITELIST_ONLY', 'MODE_DEVELOPMENT',
  'MODE_NO_MINECRAFT_VERSION', 'DEV_SERVER_UNAVAILABLE', 'DEV_VIEW_UNAVAILABLE',
  'UNSAFE_MANIFEST_VALUE', 'INVALID_ENVIRONMENT',
  // Configuration
  'CONFIG_ERROR', 'NO_MANIFEST_URL', 'NO_SERVER_CONFIG', 'NO_AUTH_SERVER', 'NO_AUTH_SERVER_CONFIG',
  'NO_WEBSITE_URL', 'RESOLVE_FAILED',
  // Network
  'SERVER_UNREACHABLE', 'SERVER_ERROR', 'CONNECT_FAILED', 'TCP_UNREACHABLE', 'UNEXPECTED_PACKET',
  'WRITE_HANDSHAKE', 'WRITE_REQUEST', 'READ_LEN', 'READ_JSON', 'INVALID_JSON_LEN', 'JSON_PARSE',
  // Session and account
  'NOT_LOGGED_IN', 'NO_LOCAL_ACCOUNT', 'NO_REFRESH_TOKEN', 'SESSION_EXPIRED',
  'SESSION_REAUTH_REQUIRED', 'ACCESS_DENIED', 'UNAUTHORIZED', 'INVALID_CREDENTIALS',
  'ACCOUNT_CLOSED', 'PASSWORD_INVALID', 'TOO_MANY_ATTEMPTS', 'TOTP_REQUIRED', 'TOTP_INVALID',
  'TOTP_SESSION_INVALID', 'INVALID_STATE', 'SSO_INIT_FAILED', 'SSO_NO_STATE', 'USERNAME_REQUIRED',
  'USERNAME_TOO_SHORT', 'USERNAME_TOO_LONG', 'USERNAME_INVALID_CHARS', 'USERNAME_INVALID_FORMAT',
  'LOGOUT_REFUSED', 'LOGOUT_SERVER_UNREACHABLE',
  // Launcher update
  'NO_UPDATE_AVAILABLE', 'UPDATER_NOT_CONFIGURED', 'CHECK_FAILED', 'UPDATE_DESCRIPTOR_INVALID',
  'UPDATE_SCRIPT_TAMPERED',
  // Files, skin and Discord
  'FILE_NOT_FOUND', 'FILE_TOO_LARGE', 'INVALID_FILENAME', 'DOCUMENTS_DIR_NOT_FOUND',
  'INVALID_SKIN_URL', 'SKIN_TOO_LARGE', 'DISCORD_NOT_CONFIGURED', 'DISCORD_INVALID_URL',
  'DISCORD_INVALID_RESPONSE',
]);

const KNOWN_CODES = new Set(ERROR_CODES);

// The sentence a player reads for a back-end code; an unknown code is named in the generic one.
export function errorMessage(code) {
  const text = code === null || code === undefined ? '' : String(code).trim();
  if (KNOWN_CODES.has(text)) return tLauncher(`error.${text}`);
  const named = text === '' ? 'UNKNOWN' : text;
  return tLauncher('error.generic').replace('%s', () => named);
}

// A caught value as log text: an error's message, an object's non-empty message, else the value.
export function errorText(value) {
  if (value instanceof Error) return value.message;
  if (value !== null && typeof value === 'object') {
    const { message } = value;
    if (message !== null && message !== undefined && message !== '') return String(message);
    try {
      return String(value);
    } catch (_) {
      return Object.prototype.toString.call(value);
    }
  }
  return value === null || value === undefined ? '' : String(value);
}
