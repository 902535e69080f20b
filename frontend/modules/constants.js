// Application-wide constants of the launcher page.

// The network's website; the deployment's website host (a build setting).
const WEBSITE_ORIGIN = 'https://www.kelvaran.invalid';

export const URLS = Object.freeze({
  WEBSITE: WEBSITE_ORIGIN,
  SKIN_EDITOR: `${WEBSITE_ORIGIN}/account#cosmetics`,
  ACCOUNT: `${WEBSITE_ORIGIN}/account`,
});

// Where a player appeals a closed account (a build setting).
export const CONTACT_EMAIL = 'support@kelvaran.invalid';

// Stands for a value not known yet; never a dash, which would read as a negative value.
export const VALUE_PLACEHOLDER = '\u00b7';
export const PARTNER_MODE_ID_PREFIX = 'partner-';

export const TIMEOUT_FETCH_MS = 2000;
export const INTERVAL_PING_MS = 5000;
export const INTERVAL_BADGE_REFRESH_MS = 30000;
export const CARD_STATUS_PATH = '/api/launcher/card-status';
export const PRIVATE_CARD_STATUS_MAX_PER_REFRESH = 8;
export const LOADING_HIDE_DELAY_MS = 2000;
export const LOADING_FADE_MS = 300;

// The stock image library whose free licence asks for a visible attribution (settings): its two
// brand domains, bare and with the web-host prefix, and its home page.
export const STOCK_LIBRARY_HOSTS = Object.freeze(['magnific.com', 'www.magnific.com', 'magnific.ai', 'www.magnific.ai']);
export const STOCK_LIBRARY_HOME = 'https://www.magnific.com/';
export const STOCK_LIBRARY_ATTRIBUTION = 'Designed by Magnific';
