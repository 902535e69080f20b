// Refusals whose reason the sign-in page tells the player, and the text key of each.

export const ERR_ACCOUNT_CLOSED = 'ACCOUNT_CLOSED';

export const REFUSAL_MESSAGE_KEYS = Object.freeze({
  [ERR_ACCOUNT_CLOSED]: 'error.ACCOUNT_CLOSED',
});

export function refusalMessageKey(code) {
  if (typeof code !== 'string') return null;
  return Object.prototype.hasOwnProperty.call(REFUSAL_MESSAGE_KEYS, code) ? REFUSAL_MESSAGE_KEYS[code] : null;
}
