// Entries both windows show word for word; both dictionaries begin with them.
import { CONTACT_EMAIL } from './modules/constants.js';

export const coreTranslations = Object.freeze({
  fr: Object.freeze({
    'lang.button.label': 'Changer la langue',
    'aria.themeToggle': 'Changer le thème',
    'button.minimize': 'Réduire',
    'button.close': 'Fermer',
    'tray.open': 'Ouvrir Kelvaran',
    'tray.quit': 'Quitter',
    'update.available': 'Mise à jour disponible',
    'update.restarting': 'Redémarrage…',
    'update.blockedByGame': "Ferme le jeu avant d'installer la mise à jour.",
    'error.UPDATE_DESCRIPTOR_INVALID': "Cette mise à jour n'est pas signée par Kelvaran. Rien n'a été installé.",
    'error.ACCOUNT_CLOSED': "Ce compte a été fermé parce qu'il a été créé pour contourner une sanction. "
      + `Tu peux contester cette décision en écrivant à ${CONTACT_EMAIL}.`,
  }),
  en: Object.freeze({
    'lang.button.label': 'Change language',
    'aria.themeToggle': 'Toggle theme',
    'button.minimize': 'Minimize',
    'button.close': 'Close',
    'tray.open': 'Open Kelvaran',
    'tray.quit': 'Quit',
    'update.available': 'Update available',
    'update.restarting': 'Restarting…',
    'update.blockedByGame': 'Close the game before installing the update.',
    'error.UPDATE_DESCRIPTOR_INVALID': 'This update is not signed by Kelvaran. Nothing was installed.',
    'error.ACCOUNT_CLOSED': 'This account was closed because it was created to get around a sanction. '
      + `You can appeal this decision by writing to ${CONTACT_EMAIL}.`,
  }),
});

// Builds a dictionary {fr, en} from the shared entries and [key, French, English] rows, so both
// tables hold the same keys in the same order.
export function buildDictionary(rows) {
  const fr = { ...coreTranslations.fr };
  const en = { ...coreTranslations.en };
  for (const [key, french, english] of rows) {
    fr[key] = french;
    en[key] = english;
  }
  return Object.freeze({ fr: Object.freeze(fr), en: Object.freeze(en) });
}
