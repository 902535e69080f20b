// Translations of the launcher window: its dictionary, lookups and placeholder filling, the
// application of texts to the page, the language switch and the "launcher:langchange" event.
import { buildDictionary } from '../i18n-core.js';

const LANG_STORAGE_KEY = 'auth_lang';
const DEFAULT_LANG = 'fr';
export const LANG_CHANGE_EVENT = 'launcher:langchange';

const KEYBINDING_ROWS = [
  ['kb.attack', 'Attaquer / Détruire', 'Attack / Destroy'],
  ['kb.use', 'Utiliser un objet / Placer un bloc', 'Use item / Place block'],
  ['kb.forward', 'Avancer', 'Walk forwards'],
  ['kb.left', 'Aller à gauche', 'Strafe left'],
  ['kb.back', 'Reculer', 'Walk backwards'],
  ['kb.right', 'Aller à droite', 'Strafe right'],
  ['kb.jump', 'Sauter', 'Jump'],
  ['kb.sneak', "S'accroupir", 'Sneak'],
  ['kb.sprint', 'Courir', 'Sprint'],
  ['kb.drop', "Jeter l'objet", 'Drop selected item'],
  ['kb.inventory', "Ouvrir l'inventaire", 'Open inventory'],
  ['kb.chat', 'Ouvrir le chat', 'Open chat'],
  ['kb.playerlist', 'Liste des joueurs', 'List players'],
  ['kb.pick', 'Choisir le bloc', 'Pick block'],
  ['kb.command', 'Ouvrir une commande', 'Open command'],
  ['kb.screenshot', "Capture d'écran", 'Take screenshot'],
  ['kb.togglePerspective', 'Changer de vue', 'Toggle perspective'],
  ['kb.smoothCamera', 'Caméra cinématique', 'Toggle cinematic camera'],
  ['kb.fullscreen', 'Plein écran', 'Toggle fullscreen'],
  ['kb.swapOffhand', "Échanger avec la main secondaire", 'Swap item with offhand'],
  ['kb.saveToolbar', "Sauvegarder la barre d'outils", 'Save toolbar activator'],
  ['kb.loadToolbar', "Charger la barre d'outils", 'Load toolbar activator'],
  ['kb.advancements', 'Progrès', 'Advancements'],
  ...[1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => [`kb.hotbar${n}`, `Emplacement ${n}`, `Hotbar slot ${n}`]),
];

const ROWS = [
  // button
  ['button.maximize', 'Agrandir', 'Maximize'],
  ['button.showLogs', 'Afficher les logs', 'Show logs'],
  ['button.openConfig', 'Ouvrir la configuration', 'Open configuration'],
  ['button.openLogs', 'Ouvrir le dossier des logs', 'Open logs folder'],
  ['button.play', 'Jouer', 'Play'],
  ['button.browse', 'Parcourir', 'Browse'],
  // aria
  ['aria.veskoBalance', 'Solde en Éclats de Vesko', 'Vesko Shards balance'],
  ['aria.serverStatus', 'État du serveur', 'Server status'],
  ['aria.profile', 'Profil', 'Profile'],
  ['aria.clearSearch', 'Effacer la recherche', 'Clear search'],
  ['aria.playingStatus', 'Partie en cours', 'Playing status'],
  ['aria.ramMb', 'Mémoire en Mo', 'Memory in MB'],
  ['aria.screenshots', "Captures d'écran", 'Screenshots'],
  ['aria.viewAllFriends', 'Voir tous les amis', 'View all friends'],
  ['aria.scrollLeft', 'Défiler vers la gauche', 'Scroll left'],
  ['aria.scrollRight', 'Défiler vers la droite', 'Scroll right'],
  ['aria.back', 'Retour', 'Back'],
  ['aria.send', 'Envoyer', 'Send'],
  ['aria.width', 'Largeur', 'Width'],
  ['aria.height', 'Hauteur', 'Height'],
  ['aria.musicPlayer', 'Lecteur de musique', 'Music player'],
  ['aria.previous', 'Précédent', 'Previous'],
  ['aria.next', 'Suivant', 'Next'],
  ['aria.volume', 'Volume', 'Volume'],
  ['aria.preview', 'Aperçu', 'Preview'],
  ['aria.play', 'Lecture', 'Play'],
  ['aria.pause', 'Pause', 'Pause'],
  ['aria.notifications', 'Notifications', 'Notifications'],
  // error
  ['error.title', 'Erreur', 'Error'],
  ['error.generic', 'Une erreur est survenue (code %s).', 'Something went wrong (code %s).'],
  ['error.CLIENT_ALREADY_RUNNING', 'Un client Minecraft tourne déjà. Ferme-le avant de relancer.',
    'A Minecraft client is already running. Close it before launching again.'],
  ['error.CLIENT_CRASHED', "Le jeu s'est arrêté de façon inattendue.", 'The game stopped unexpectedly.'],
  ['error.CLIENT_JAR_TAMPERED', 'Le fichier du jeu a été modifié. Répare le mode avant de jouer.',
    'The game file was modified. Repair the mode before playing.'],
  ['error.JAR_INTEGRITY_IO_ERROR', 'Impossible de vérifier le fichier du jeu.', 'The game file could not be verified.'],
  ['error.LAUNCH_FAILED', 'Le lancement a échoué.', 'The launch failed.'],
  ['error.SPAWN_FAILED', 'Impossible de démarrer le jeu.', 'The game could not be started.'],
  ['error.INSTALL_IN_PROGRESS', 'Une installation est déjà en cours.', 'An installation is already in progress.'],
  ['error.LOCKFILE_WRITE_ERROR', "Impossible d'écrire le fichier de verrou de l'installation.",
    'The installation lock file could not be written.'],
  ['error.CANCELLED', 'Opération annulée.', 'Operation cancelled.'],
  ['error.INVALID_MODE_ID', 'Ce mode de jeu est inconnu.', 'This game mode is unknown.'],
  ['error.MODE_DISABLED', 'Ce mode est désactivé.', 'This mode is disabled.'],
  ['error.MODE_MAINTENANCE', 'Ce serveur est en maintenance.', 'This server is under maintenance.'],
  ['error.MODE_NOT_VISIBLE', "Ce mode n'est pas disponible sur ton compte.", 'This mode is not available for your account.'],
  ['error.MODE_WHITELIST_ONLY', 'Ce serveur est privé. Seuls les joueurs whitelistés peuvent le rejoindre.',
    'This server is private. Only whitelisted players can join.'],
  ['error.MODE_DEVELOPMENT', 'Ce mode est en développement. Seuls les joueurs whitelistés peuvent le rejoindre.',
    'This mode is in development. Only whitelisted players can join.'],
  ['error.MODE_NO_MINECRAFT_VERSION', "Cette carte n'a pas encore de version de Minecraft. Réessaie plus tard.",
    'This card has no Minecraft version yet. Try again later.'],
  ['error.DEV_SERVER_UNAVAILABLE', "Ce mode n'a pas de serveur de développement ouvert à ton compte.",
    'This mode has no development server open to your account.'],
  ['error.DEV_VIEW_UNAVAILABLE', "L'environnement de développement n'a pas pu être chargé. Réessaie dans un instant.",
    'The development environment could not be loaded. Try again in a moment.'],
  ['error.UNSAFE_MANIFEST_VALUE',
    "Ce mode a une configuration invalide, le lancement est bloqué pour te protéger. Préviens l'équipe du mode.",
    "This mode has an invalid configuration, the launch is blocked to protect you. Let the mode's team know."],
  ['error.INVALID_ENVIRONMENT', "Ce serveur n'existe pas pour ce mode.", 'This server does not exist for this mode.'],
  ['error.CONFIG_ERROR', 'La configuration du launcher est illisible.', 'The launcher configuration could not be read.'],
  ['error.NO_MANIFEST_URL', "Aucune adresse de manifeste n'est configurée.", 'No manifest address is configured.'],
  ['error.NO_SERVER_CONFIG', "Aucun serveur n'est configuré.", 'No server is configured.'],
  ['error.NO_AUTH_SERVER', "Le serveur d'authentification est introuvable.", 'The authentication server could not be found.'],
  ['error.NO_AUTH_SERVER_CONFIG', "Aucun serveur d'authentification n'est configuré.", 'No authentication server is configured.'],
  ['error.NO_WEBSITE_URL', "Aucune adresse de site n'est configurée.", 'No website address is configured.'],
  ['error.RESOLVE_FAILED', "Le nom du serveur n'a pas pu être résolu.", 'The server name could not be resolved.'],
  ['error.SERVER_UNREACHABLE', 'Le serveur est injoignable.', 'The server is unreachable.'],
  ['error.SERVER_ERROR', 'Le serveur a répondu par une erreur.', 'The server replied with an error.'],
  ['error.CONNECT_FAILED', 'La connexion au serveur a échoué.', 'The connection to the server failed.'],
  ['error.TCP_UNREACHABLE', 'Le serveur ne répond pas sur son port.', 'The server is not responding on its port.'],
  ['error.UNEXPECTED_PACKET', 'Le serveur a envoyé une réponse inattendue.', 'The server sent an unexpected response.'],
  ['error.WRITE_HANDSHAKE', "L'envoi de la poignée de main au serveur a échoué.", 'The handshake could not be sent to the server.'],
  ['error.WRITE_REQUEST', "L'envoi de la requête au serveur a échoué.", 'The request could not be sent to the server.'],
  ['error.READ_LEN', 'La réponse du serveur est incomplète.', 'The server response is incomplete.'],
  ['error.READ_JSON', 'La réponse du serveur est illisible.', 'The server response could not be read.'],
  ['error.INVALID_JSON_LEN', 'La réponse du serveur a une taille invalide.', 'The server response has an invalid size.'],
  ['error.JSON_PARSE', 'La réponse du serveur est mal formée.', 'The server response is malformed.'],
  ['error.NOT_LOGGED_IN', "Tu n'es pas connecté.", 'You are not signed in.'],
  ['error.NO_LOCAL_ACCOUNT', "Aucun compte n'est enregistré sur cet ordinateur.", 'No account is stored on this computer.'],
  ['error.NO_REFRESH_TOKEN', 'Ta session ne peut pas être prolongée. Reconnecte-toi.', 'Your session cannot be extended. Sign in again.'],
  ['error.SESSION_EXPIRED', 'Ta session a expiré. Reconnecte-toi.', 'Your session has expired. Sign in again.'],
  ['error.SESSION_REAUTH_REQUIRED', 'Ta session a été refusée par le serveur. Reconnecte-toi pour jouer.',
    'The server refused your session. Sign in again to play.'],
  ['error.ACCESS_DENIED', 'Accès refusé.', 'Access denied.'],
  ['error.UNAUTHORIZED', 'Action non autorisée.', 'This action is not allowed.'],
  ['error.INVALID_CREDENTIALS', 'Identifiant ou mot de passe incorrect.', 'Incorrect username or password.'],
  ['error.PASSWORD_INVALID', 'Mot de passe incorrect.', 'Incorrect password.'],
  ['error.TOO_MANY_ATTEMPTS', 'Trop de tentatives. Réessaie plus tard.', 'Too many attempts. Try again later.'],
  ['error.TOTP_REQUIRED', 'Un code de double authentification est demandé.', 'A two-factor code is required.'],
  ['error.TOTP_INVALID', 'Code de double authentification incorrect.', 'Incorrect two-factor code.'],
  ['error.TOTP_SESSION_INVALID', 'La double authentification a expiré. Recommence.', 'The two-factor step expired. Start again.'],
  ['error.INVALID_STATE', "La demande de connexion n'est plus valable. Recommence.", 'The sign-in request is no longer valid. Start again.'],
  ['error.SSO_INIT_FAILED', "La connexion par le site n'a pas pu démarrer.", 'Signing in through the website could not start.'],
  ['error.SSO_NO_STATE', "La connexion par le site n'est plus en cours. Recommence.",
    'Signing in through the website is no longer in progress. Start again.'],
  ['error.USERNAME_REQUIRED', 'Le pseudo est obligatoire.', 'The username is required.'],
  ['error.USERNAME_TOO_SHORT', 'Le pseudo est trop court.', 'The username is too short.'],
  ['error.USERNAME_TOO_LONG', 'Le pseudo est trop long.', 'The username is too long.'],
  ['error.USERNAME_INVALID_CHARS', 'Le pseudo contient des caractères interdits.', 'The username contains forbidden characters.'],
  ['error.USERNAME_INVALID_FORMAT', 'Le format du pseudo est invalide.', 'The username format is invalid.'],
  ['error.LOGOUT_REFUSED', 'Le serveur a refusé la déconnexion.', 'The server refused the sign-out.'],
  ['error.LOGOUT_SERVER_UNREACHABLE', "Le serveur est injoignable, la déconnexion n'a pas été enregistrée.",
    'The server is unreachable, the sign-out was not recorded.'],
  ['error.NO_UPDATE_AVAILABLE', 'Aucune mise à jour disponible.', 'No update available.'],
  ['error.UPDATER_NOT_CONFIGURED', "La mise à jour automatique n'est pas configurée.", 'Automatic updates are not configured.'],
  ['error.CHECK_FAILED', 'La vérification des mises à jour a échoué.', 'The update check failed.'],
  ['error.UPDATE_SCRIPT_TAMPERED', "Le fichier d'installation a été modifié sur ton ordinateur. Rien n'a été installé.",
    'The installation file was modified on your computer. Nothing was installed.'],
  ['error.FILE_NOT_FOUND', 'Fichier introuvable.', 'File not found.'],
  ['error.FILE_TOO_LARGE', 'Le fichier est trop volumineux.', 'The file is too large.'],
  ['error.INVALID_FILENAME', 'Nom de fichier invalide.', 'Invalid file name.'],
  ['error.DOCUMENTS_DIR_NOT_FOUND', 'Le dossier Documents est introuvable.', 'The Documents folder could not be found.'],
  ['error.INVALID_SKIN_URL', "L'adresse du skin est invalide.", 'The skin address is invalid.'],
  ['error.SKIN_TOO_LARGE', 'Le skin est trop volumineux.', 'The skin is too large.'],
  ['error.DISCORD_NOT_CONFIGURED', "Le lien Discord n'est pas configuré.", 'The Discord link is not configured.'],
  ['error.DISCORD_INVALID_URL', 'Le lien Discord est invalide.', 'The Discord link is invalid.'],
  ['error.DISCORD_INVALID_RESPONSE', 'Discord a renvoyé une réponse inattendue.', 'Discord sent an unexpected response.'],
  // sidebar
  ['sidebar.play', 'Jouer', 'Play'],
  ['sidebar.news', 'Actualités', 'News'],
  ['sidebar.profile', 'Profil', 'Profile'],
  ['sidebar.settings', 'Paramètres', 'Settings'],
  ['sidebar.about', 'À propos', 'About'],
  ['sidebar.servers', 'Serveurs', 'Servers'],
  ['sidebar.logout', 'Déconnexion', 'Sign out'],
  ['sidebar.party', 'Amis', 'Friends'],
  ['sidebar.chat', 'Chat', 'Chat'],
  // news
  ['news.loading', 'Chargement des actualités…', 'Loading news…'],
  ['news.empty', 'Aucune actualité pour le moment.', 'No news for now.'],
  ['news.error', 'Impossible de charger les actualités.', 'The news could not be loaded.'],
  ['news.by', 'Par', 'By'],
  ['news.team', 'Kelvaran Studio', 'Kelvaran Studio'],
  // logs
  ['logs.show', 'Afficher les logs', 'Show logs'],
  ['logs.hide', 'Masquer les logs', 'Hide logs'],
  ['logs.copy', 'Copier', 'Copy'],
  ['logs.clear', 'Effacer', 'Clear'],
  ['logs.close', 'Fermer', 'Close'],
  ['logs.disclaimer', 'Les logs peuvent contenir des informations sur ton ordinateur. Ne les partage qu\'avec l\'équipe Kelvaran.',
    'Logs may hold information about your computer. Only share them with the Kelvaran team.'],
  ['logs.export', 'Exporter', 'Export'],
  // section
  ['section.sponsored', 'Sponsorisé', 'Sponsored'],
  ['section.official', 'Serveurs officiels', 'Official servers'],
  ['section.partner', 'Serveurs partenaires', 'Partner servers'],
  ['section.empty', 'Aucun mode disponible pour le moment.', 'No mode available for now.'],
  // promo
  ['promo.sponsored.title', 'Ton serveur ici', 'Your server here'],
  ['promo.sponsored.text', 'Mets ton serveur en avant auprès de toute la communauté Kelvaran.',
    'Put your server in front of the whole Kelvaran community.'],
  ['promo.sponsored.cta', 'En savoir plus', 'Learn more'],
  ['promo.partner.title', 'Deviens partenaire', 'Become a partner'],
  ['promo.partner.text', 'Propose ton serveur sur le launcher Kelvaran.', 'Offer your server on the Kelvaran launcher.'],
  ['promo.partner.cta', 'Nous contacter', 'Contact us'],
  // card
  ['card.players', 'joueurs', 'players'],
  ['card.credit_by', 'Image par', 'Image by'],
  ['card.visible_to_list', 'Visible par les joueurs autorisés', 'Visible to allowed players'],
  ['card.lang.fr', 'Français', 'French'],
  ['card.lang.en', 'Anglais', 'English'],
  ['card.ai_free.label', 'Sans IA', 'AI-free'],
  ['card.ai_free.title', "Ce serveur n'utilise pas de contenu généré par IA.", 'This server uses no AI-generated content.'],
  // loader
  ['loader.credit_line', '%l, par %a', '%l, by %a'],
  ['loader.support_forge', 'Soutenir Forge', 'Support Forge'],
  ['loader.official_site', 'Site officiel', 'Official site'],
  // settings
  ['settings.title', 'Paramètres', 'Settings'],
  ['settings.debug', 'Débogage', 'Debugging'],
  ['settings.logs', 'Logs', 'Logs'],
  ['settings.config', 'Configuration', 'Configuration'],
  ['settings.music', 'Musique', 'Music'],
  ['settings.game', 'Jeu', 'Game'],
  ['settings.saved', 'Paramètres enregistrés.', 'Settings saved.'],
  ['settings.saveFailed', "Les paramètres n'ont pas pu être enregistrés.", 'The settings could not be saved.'],
  ['settings.ram', 'Mémoire allouée', 'Allocated memory'],
  ['settings.ram.hint', 'Plus de mémoire aide les gros modpacks ; laisse-en assez à ton système.',
    'More memory helps large modpacks; leave enough for your system.'],
  ['settings.installPath', "Dossier d'installation", 'Installation folder'],
  ['settings.installPath.placeholder', 'Dossier par défaut', 'Default folder'],
  ['settings.installPath.change', 'Changer', 'Change'],
  ['settings.installPath.notMoved', "Les fichiers déjà installés n'ont pas été déplacés.", 'Files already installed were not moved.'],
  ['settings.installPath.busy', 'Impossible de changer de dossier pendant une partie ou une installation.',
    'The folder cannot change while a game or an installation runs.'],
  ['settings.resolution', 'Résolution du jeu', 'Game resolution'],
  ['settings.resolution.fullscreen', 'Plein écran', 'Fullscreen'],
  ['settings.resolution.custom', 'Personnalisée', 'Custom'],
  ['settings.jvmArgs', 'Arguments Java', 'Java arguments'],
  ['settings.jvmArgs.hint', 'Réservé aux joueurs avancés : de mauvais arguments empêchent le jeu de démarrer.',
    'For advanced players: wrong arguments keep the game from starting.'],
  ['settings.gpu', 'Carte graphique performante', 'High-performance graphics'],
  ['settings.gpu.hint', 'Lance le jeu sur la carte graphique la plus puissante.', 'Runs the game on the most powerful graphics card.'],
  ['settings.report', 'Signaler un problème', 'Report a problem'],
  ['settings.report.open', 'Ouvrir le rapport', 'Open the report'],
  ['settings.keybindings', 'Touches', 'Key bindings'],
  ['settings.performance', 'Performances', 'Performance'],
  ['settings.perf.eco', 'Éco', 'Eco'],
  ['settings.perf.standard', 'Standard', 'Standard'],
  ['settings.perf.performance', 'Performance', 'Performance'],
  // search
  ['search.placeholder', 'Rechercher un mode…', 'Search a mode…'],
  ['search.clear', 'Effacer', 'Clear'],
  ['search.noResults', 'Aucun résultat.', 'No results.'],
  ['search.noResultsFor', 'Aucun résultat pour « %q ».', 'No results for "%q".'],
  // vesko
  ['vesko.label', 'Éclats de Vesko', 'Vesko Shards'],
  // friends
  ['friends.title', 'Amis', 'Friends'],
  ['friends.online', '%d en ligne', '%d online'],
  ['friends.tab.all', 'Tous', 'All'],
  ['friends.tab.offline', 'Hors ligne', 'Offline'],
  ['friends.tab.pending', 'En attente', 'Pending'],
  ['friends.tab.blocked', 'Bloqués', 'Blocked'],
  ['friends.empty.all', "Tu n'as pas encore d'amis.", 'You have no friends yet.'],
  ['friends.empty.pending', 'Aucune demande en attente.', 'No pending requests.'],
  ['friends.empty.blocked', 'Aucun joueur bloqué.', 'No blocked players.'],
  ['friends.loading', 'Chargement…', 'Loading…'],
  ['friends.add.placeholder', 'Pseudo du joueur', "Player's username"],
  ['friends.add.btn', 'Ajouter', 'Add'],
  ['friends.add.success', 'Demande envoyée.', 'Request sent.'],
  ['friends.add.self', "Tu ne peux pas t'ajouter toi-même.", "You can't add yourself."],
  ['friends.add.already', 'Déjà ami ou demande existante.', 'Already friends or request pending.'],
  ['friends.add.notfound', 'Joueur introuvable.', 'Player not found.'],
  ['friends.add.error', "Impossible d'ajouter cet utilisateur.", 'Could not add this user.'],
  ['friends.accept', 'Accepter', 'Accept'],
  ['friends.decline', 'Refuser', 'Decline'],
  ['friends.unblock', 'Débloquer', 'Unblock'],
  ['friends.remove', 'Retirer', 'Remove'],
  ['friends.block', 'Bloquer', 'Block'],
  ['friends.cancel_request', 'Annuler la demande', 'Cancel request'],
  ['friends.view_profile', 'Voir le profil', 'View profile'],
  ['friends.join', 'Rejoindre', 'Join'],
  ['friends.join.unavailable', "Ce mode n'est pas disponible.", 'This mode is not available.'],
  ['friends.join.maintenance', 'Ce serveur est en maintenance.', 'This server is under maintenance.'],
  ['friends.join.development', 'Ce mode est en développement.', 'This mode is in development.'],
  ['friends.join.whitelist_only', 'Ce serveur est réservé aux joueurs whitelistés.', 'This server is for whitelisted players only.'],
  ['friends.join.hidden', "Ce mode n'est pas visible sur ton compte.", 'This mode is not visible for your account.'],
  ['friends.join.banned', "Tu n'as pas accès à ce serveur.", 'You have no access to this server.'],
  ['friends.join.no_version', "Ce mode n'a pas encore de version de Minecraft.", 'This mode has no Minecraft version yet.'],
  ['friends.join.dev_server', 'Ton ami joue sur le serveur de développement.', 'Your friend plays on the development server.'],
  ['friends.join.running', 'Un jeu tourne déjà.', 'A game is already running.'],
  ['friends.status.online', 'En ligne', 'Online'],
  ['friends.status.idle', 'Absent', 'Away'],
  ['friends.status.offline', 'Hors ligne', 'Offline'],
  ['friends.status.playing', 'Joue à %s', 'Playing %s'],
  ['friends.status.in_game', 'En jeu', 'In game'],
  ['friends.status.pending_sent', 'Demande envoyée', 'Request sent'],
  ['friends.status.pending_received', "Demande d'ami reçue", 'Friend request received'],
  ['friends.request.toast', "Nouvelle demande d'ami", 'New friend request'],
  ['friends.notif.online', 'est en ligne', 'is online'],
  ['friends.notif.online_mode', 'joue à %m', 'is playing %m'],
  ['friends.notif.online_in_game', 'est en jeu', 'is in game'],
  // profile
  ['profile.friends', 'Amis', 'Friends'],
  ['profile.playtime', 'Temps de jeu', 'Playtime'],
  ['profile.editAppearance', "Modifier l'apparence", 'Edit appearance'],
  ['profile.myAccount', 'Mon compte', 'My account'],
  ['profile.wearing', 'Porte', 'Wearing'],
  ['profile.wearingSoon', 'Bientôt disponible', 'Coming soon'],
  ['profile.signOut', 'Se déconnecter', 'Sign out'],
  // chat
  ['chat.empty', 'Choisis une conversation.', 'Pick a conversation.'],
  ['chat.comingSoon', 'Bientôt disponible.', 'Coming soon.'],
  ['chat.createGroup', 'Créer un groupe', 'Create a group'],
  ['chat.groupMax', 'Un groupe compte au plus 10 membres.', 'A group has at most 10 members.'],
  ['chat.channel.general', 'Général', 'General'],
  ['chat.section.public', 'Salons', 'Channels'],
  ['chat.section.private', 'Messages privés', 'Direct messages'],
  ['chat.placeholder', 'Écris un message…', 'Write a message…'],
  ['chat.noMessages', 'Aucun message pour le moment.', 'No messages yet.'],
  ['chat.sendFailed', "Le message n'a pas pu être envoyé.", 'The message could not be sent.'],
  ['chat.muted', "Tu es privé de chat jusqu'au %s.", 'You are muted from chat until %s.'],
  ['chat.muted_no_end', 'Tu es privé de chat.', 'You are muted from chat.'],
  ['chat.group.title', 'Nouveau groupe', 'New group'],
  ['chat.group.nameLabel', 'Nom du groupe', 'Group name'],
  ['chat.group.namePlaceholder', 'Mon groupe', 'My group'],
  ['chat.group.membersLabel', 'Membres', 'Members'],
  ['chat.group.noFriends', "Ajoute des amis pour créer un groupe.", 'Add friends to create a group.'],
  ['chat.group.create', 'Créer', 'Create'],
  ['chat.group.cancel', 'Annuler', 'Cancel'],
  ['chat.group.errorName', 'Le nom du groupe est invalide.', 'The group name is invalid.'],
  ['chat.group.errorMembers', 'Sélectionne entre 2 et 9 amis.', 'Select between 2 and 9 friends.'],
  ['chat.group.errorDuplicate', 'Un groupe avec exactement ces membres existe déjà.', 'A group with exactly these members already exists.'],
  ['chat.group.errorGeneric', 'Impossible de créer le groupe.', 'Could not create the group.'],
  ['chat.friend.errorOpen', "Impossible d'ouvrir cette conversation.", 'Could not open this conversation.'],
  // kb
  ['kb.modeLabel', 'Mode', 'Mode'],
  ['kb.selectMode', 'Choisis un mode', 'Choose a mode'],
  ['kb.no_modes', "Aucun mode installé pour l'instant.", 'No mode installed yet.'],
  ['kb.loading', 'Chargement des touches…', 'Loading key bindings…'],
  ['kb.noOptions', "Lance ce mode une fois pour régler ses touches.", 'Launch this mode once to set its keys.'],
  ['kb.loadError', 'Impossible de lire les touches de ce mode.', "This mode's key bindings could not be read."],
  ['kb.pressKey', 'Appuie sur une touche…', 'Press a key…'],
  ['kb.save', 'Enregistrer', 'Save'],
  ['kb.saving', 'Enregistrement…', 'Saving…'],
  ['kb.saved', 'Touches enregistrées.', 'Key bindings saved.'],
  ['kb.saveFailed', "Les touches n'ont pas pu être enregistrées.", 'The key bindings could not be saved.'],
  ['kb.saveWhileRunning', 'Ferme le jeu avant de modifier les touches.', 'Close the game before changing key bindings.'],
  ['kb.legacyHint', 'Cette version utilise les anciens codes de touches.', 'This version uses the legacy key codes.'],
  ...KEYBINDING_ROWS,
  // offline
  ['offline.banner', 'Tu es hors ligne. Certaines fonctions sont indisponibles.', 'You are offline. Some features are unavailable.'],
  ['offline.retry', 'Réessayer', 'Retry'],
  // notif
  ['notif.title', 'Notifications', 'Notifications'],
  ['notif.clear', 'Tout effacer', 'Clear all'],
  ['notif.empty', 'Aucune notification.', 'No notifications.'],
  // ss
  ['ss.title', "Captures d'écran", 'Screenshots'],
  ['ss.reveal', 'Ouvrir le dossier', 'Open folder'],
  ['ss.no_modes', "Aucun mode installé pour l'instant.", 'No mode installed yet.'],
  ['ss.loading', 'Chargement…', 'Loading…'],
  ['ss.empty', "Aucune capture d'écran pour ce mode.", 'No screenshots for this mode.'],
  ['ss.count', '%n captures', '%n screenshots'],
  ['ss.loadError', 'Impossible de charger les captures : %e', 'The screenshots could not be loaded: %e'],
  // crash
  ['crash.title', 'Le jeu a planté', 'The game crashed'],
  ['crash.sub', "Envoie le rapport à l'équipe pour nous aider à corriger le problème.", 'Send the report to the team to help us fix the problem.'],
  ['crash.copy', 'Copier les logs', 'Copy logs'],
  ['crash.close', 'Fermer', 'Close'],
  ['crash.note.label', 'Que faisais-tu ?', 'What were you doing?'],
  ['crash.note.placeholder', 'Décris ce qui s\'est passé (facultatif)', 'Describe what happened (optional)'],
  ['crash.preview', 'Aperçu du rapport', 'Report preview'],
  ['crash.preview.hint', 'Les données personnelles sont masquées avant l\'envoi.', 'Personal data is masked before sending.'],
  ['crash.preparing', 'Préparation du rapport…', 'Preparing the report…'],
  ['crash.send', 'Envoyer le rapport', 'Send report'],
  ['crash.sending', 'Envoi…', 'Sending…'],
  ['crash.sent', 'Rapport envoyé. Merci !', 'Report sent. Thank you!'],
  ['crash.sendFailed', "Le rapport n'a pas pu être envoyé.", 'The report could not be sent.'],
  ['crash.history.title', 'Plantages récents', 'Recent crashes'],
  ['crash.history.empty', 'Aucun plantage récent.', 'No recent crashes.'],
  ['crash.history.clear', "Effacer l'historique", 'Clear history'],
  // report
  ['report.title', 'Signaler un problème', 'Report a problem'],
  // playtime
  ['playtime.label', 'Temps de jeu', 'Playtime'],
  // repair
  ['repair.btn', 'Réparer', 'Repair'],
  ['repair.title', 'Réparer ce mode', 'Repair this mode'],
  ['repair.running', 'Réparation en cours…', 'Repairing…'],
  ['repair.confirm.title', 'Réparer le mode ?', 'Repair the mode?'],
  ['repair.confirm.text', 'Les fichiers du jeu seront vérifiés et retéléchargés si besoin. Tes réglages sont conservés.',
    'The game files will be checked and downloaded again where needed. Your settings are kept.'],
  ['repair.confirm.ok', 'Réparer', 'Repair'],
  ['repair.confirm.cancel', 'Annuler', 'Cancel'],
  // cardPage
  ['cardPage.loading', 'Chargement de la page…', 'Loading the page…'],
  ['cardPage.unavailable', "Cette page n'est pas disponible pour le moment.", 'This page is not available for now.'],
  ['cardPage.no_page', "Ce serveur n'a pas encore de page.", 'This server has no page yet.'],
  ['cardPage.preview.title', 'Aperçu', 'Preview'],
  ['cardPage.preview.detail', "Cette page n'est pas encore publique.", 'This page is not public yet.'],
  ['cardPage.retry', 'Réessayer', 'Retry'],
  ['cardPage.by', 'par %s', 'by %s'],
  ['cardPage.verified', 'Vérifié', 'Verified'],
  ['cardPage.verified_title', 'Partenaire vérifié par Kelvaran', 'Partner verified by Kelvaran'],
  ['cardPage.players_online', '%n joueurs en ligne', '%n players online'],
  ['cardPage.players_online_max', '%n / %m joueurs en ligne', '%n / %m players online'],
  ['cardPage.offline', 'Hors ligne', 'Offline'],
  ['cardPage.rating.percent', '%s % de votes positifs', '%s% positive'],
  ['cardPage.rating.too_few', "Pas encore assez d'avis", 'Not enough ratings yet'],
  ['cardPage.rating.count', '%s avis', '%s ratings'],
  ['cardPage.rate_up', "J'aime", 'I like it'],
  ['cardPage.rate_down', "Je n'aime pas", "I don't like it"],
  ['cardPage.rate.play_first', 'Joue sur ce serveur pour pouvoir donner ton avis.', 'Play on this server to be able to rate it.'],
  ['cardPage.rate.unknown', 'Tu ne peux pas encore donner ton avis.', 'You cannot rate this server yet.'],
  ['cardPage.sign_in', 'Connecte-toi pour faire ça.', 'Sign in to do that.'],
  ['cardPage.favourite_add', 'Ajouter aux favoris', 'Add to favourites'],
  ['cardPage.favourite_remove', 'Retirer des favoris', 'Remove from favourites'],
  ['cardPage.favourites_full', 'Tu as atteint le nombre maximum de favoris.', 'You have reached the maximum number of favourites.'],
  ['cardPage.share', 'Partager', 'Share'],
  ['cardPage.share_copied', 'Lien copié.', 'Link copied.'],
  ['cardPage.share_failed', "Le lien n'a pas pu être copié.", 'The link could not be copied.'],
  ['cardPage.report', 'Signaler', 'Report'],
  ['cardPage.action_failed', "L'action n'a pas abouti. Réessaie dans un instant.", 'That did not go through. Try again in a moment.'],
  ['cardPage.rate_limited', "Trop d'actions d'un coup. Réessaie un peu plus tard.", 'Too many actions at once. Try again a little later.'],
  ['cardPage.event_gone', "Cet événement n'existe plus.", 'This event no longer exists.'],
  ['cardPage.event_full', 'Cet événement est complet.', 'This event is full.'],
  ['cardPage.section.screenshots', 'Captures', 'Screenshots'],
  ['cardPage.section.about', 'À propos', 'About'],
  ['cardPage.section.info', 'Informations', 'Information'],
  ['cardPage.section.links', 'Liens', 'Links'],
  ['cardPage.section.events', 'Événements', 'Events'],
  ['cardPage.section.credits', 'Crédits', 'Credits'],
  ['cardPage.no_description', "Ce serveur n'a pas encore de description.", 'This server has no description yet.'],
  ['cardPage.info.tags', 'Genres', 'Genres'],
  ['cardPage.info.languages', 'Langues', 'Languages'],
  ['cardPage.info.version', 'Version', 'Version'],
  ['cardPage.info.loader', 'Chargeur de mods', 'Mod loader'],
  ['cardPage.info.loader_none', 'Aucun (vanilla)', 'None (vanilla)'],
  ['cardPage.info.download', 'Téléchargement', 'Download'],
  ['cardPage.info.download_value', '%s', '%s'],
  ['cardPage.info.on_pc', 'Sur ton ordinateur', 'On your computer'],
  ['cardPage.info.on_pc_value', '%p déjà présents, %r à télécharger', '%p already there, %r to download'],
  ['cardPage.info.on_pc_none', 'Rien pour le moment', 'Nothing yet'],
  ['cardPage.info.on_pc_all', 'Tout est déjà installé', 'Everything is installed'],
  ['cardPage.info.age', 'Âge conseillé', 'Age rating'],
  ['cardPage.age.all', 'Tout public', 'All ages'],
  ['cardPage.age.12', '12 ans et plus', '12 and over'],
  ['cardPage.age.16', '16 ans et plus', '16 and over'],
  ['cardPage.age.18', '18 ans et plus', '18 and over'],
  ['cardPage.links.discord', 'Discord', 'Discord'],
  ['cardPage.links.website', 'Site web', 'Website'],
  ['cardPage.events.empty', 'Aucun événement prévu.', 'No events planned.'],
  ['cardPage.events.interested', 'Intéressé', 'Interested'],
  ['cardPage.events.count', '%s intéressés', '%s interested'],
  ['cardPage.credits.loading', 'Chargement des crédits…', 'Loading credits…'],
  ['cardPage.credits.empty', 'Aucun mod à créditer.', 'No mods to credit.'],
  ['cardPage.credits.unavailable', 'Crédits indisponibles pour le moment.', 'Credits are not available for now.'],
  ['cardPage.credits.licence', 'Licence : %s', 'Licence: %s'],
  ['cardPage.credits.source', 'Source', 'Source'],
  ['cardPage.credits.missing', 'Crédit à venir', 'Credit to come'],
  ['cardPage.gallery.open', 'Ouvrir la capture %s', 'Open screenshot %s'],
  ['cardPage.gallery.previous', 'Capture précédente', 'Previous screenshot'],
  ['cardPage.gallery.next', 'Capture suivante', 'Next screenshot'],
  // cardReport
  ['cardReport.title', 'Signaler ce serveur', 'Report this server'],
  ['cardReport.category', 'Motif', 'Reason'],
  ['cardReport.cat.stolenMod', 'Mod volé', 'Stolen mod'],
  ['cardReport.cat.suspiciousBehaviour', 'Comportement suspect', 'Suspicious behaviour'],
  ['cardReport.cat.shockingContent', 'Contenu choquant', 'Shocking content'],
  ['cardReport.cat.other', 'Autre', 'Other'],
  ['cardReport.mod', 'Mod concerné', 'Mod concerned'],
  ['cardReport.mod_none', 'Aucun en particulier', 'None in particular'],
  ['cardReport.text', 'Explique-nous', 'Tell us more'],
  ['cardReport.text_placeholder', 'Décris le problème (2000 caractères au plus)', 'Describe the problem (2000 characters at most)'],
  ['cardReport.good_faith', 'Je signale de bonne foi.', 'I am reporting in good faith.'],
  ['cardReport.cancel', 'Annuler', 'Cancel'],
  ['cardReport.send', 'Envoyer', 'Send'],
  ['cardReport.sent', 'Signalement envoyé. Merci.', 'Report sent. Thank you.'],
  ['cardReport.invalid', 'Choisis un motif, décris le problème et confirme ta bonne foi.',
    'Choose a reason, describe the problem and confirm your good faith.'],
  ['cardReport.failed', "Le signalement n'a pas pu être envoyé.", 'The report could not be sent.'],
  // download
  ['download.confirm.title', 'Premier téléchargement', 'First download'],
  ['download.confirm.text', '%n doit télécharger %s avant la première partie.', '%n needs to download %s before the first game.'],
  ['download.confirm.eta', 'Durée estimée : %s', 'Estimated time: %s'],
  ['download.confirm.no_eta', 'Durée inconnue', 'Unknown duration'],
  ['download.confirm.ok', 'Télécharger', 'Download'],
  ['download.confirm.cancel', 'Plus tard', 'Later'],
  // size
  ['size.mb', '%s Mo', '%s MB'],
  ['size.gb', '%s Go', '%s GB'],
  // duration
  ['duration.under_minute', "moins d'une minute", 'under a minute'],
  ['duration.minutes', '%m min', '%m min'],
  ['duration.hours', '%h h %m min', '%h h %m min'],
  // progress
  ['progress.cancel', 'Annuler', 'Cancel'],
  ['progress.cancelling', 'Annulation…', 'Cancelling…'],
  ['progress.cancelled', 'Lancement annulé.', 'Launch cancelled.'],
  ['progress.failed', 'Le lancement a échoué.', 'The launch failed.'],
  // diag
  ['diag.title', 'Diagnostic réseau', 'Network diagnostics'],
  ['diag.open', 'Diagnostic réseau', 'Network diagnostics'],
  ['diag.run', 'Lancer le test', 'Run the test'],
  ['diag.col.server', 'Serveur', 'Server'],
  ['diag.col.status', 'État', 'Status'],
  ['diag.col.latency', 'Latence', 'Latency'],
  ['diag.hint', 'Teste la connexion aux serveurs dont le launcher a besoin.', 'Tests the connection to the servers the launcher needs.'],
  // wizard
  ['wizard.welcome.title', 'Bienvenue sur Kelvaran', 'Welcome to Kelvaran'],
  ['wizard.welcome.desc', 'Quelques réglages et tu es prêt à jouer.', 'A few settings and you are ready to play.'],
  ['wizard.config.title', 'Installation', 'Installation'],
  ['wizard.config.desc', 'Choisis où installer les jeux et la mémoire à leur donner.', 'Choose where to install the games and how much memory to give them.'],
  ['wizard.config.path', "Dossier d'installation", 'Installation folder'],
  ['wizard.config.browse', 'Parcourir', 'Browse'],
  ['wizard.config.ram', 'Mémoire allouée', 'Allocated memory'],
  ['wizard.done.title', 'Tout est prêt', 'All set'],
  ['wizard.done.desc', 'Tu pourras changer ces réglages à tout moment.', 'You can change these settings at any time.'],
  ['wizard.done.cta', 'Commencer', 'Get started'],
  ['wizard.next', 'Suivant', 'Next'],
  ['wizard.back', 'Retour', 'Back'],
  // play
  ['play.play', 'Jouer', 'Play'],
  ['play.developing', 'En développement', 'In development'],
  ['play.running', 'En cours', 'Running'],
  ['play.maintenance', 'Maintenance', 'Maintenance'],
  ['play.development', 'Développement', 'Development'],
  ['play.development_launchable', 'Jouer (développement)', 'Play (development)'],
  ['play.joins_dev', 'Rejoint le serveur de développement %s', 'Joins the development server %s'],
  ['play.whitelist_only', 'Sur invitation', 'Invitation only'],
  ['play.banned', 'Accès refusé', 'Access denied'],
  ['play.no_version', 'Bientôt', 'Soon'],
  // env
  ['env.to_development', 'Passer en développement', 'Switch to development'],
  ['env.to_production', 'Revenir en production', 'Back to production'],
  ['env.dev_marker', 'DEV', 'DEV'],
  ['env.dev_marker_version', 'DEV %s', 'DEV %s'],
  ['env.dev_marker_title', 'Environnement de développement', 'Development environment'],
  ['env.partner_responsibility', "Le serveur de développement d'un partenaire est sous sa seule responsabilité.",
    "A partner's development server is the partner's sole responsibility."],
  // maintenance, development, whitelist
  ['maintenance.card', 'En maintenance', 'Under maintenance'],
  ['development.card', 'En développement', 'In development'],
  ['whitelist.card', 'Sur invitation', 'Invitation only'],
  // queue
  ['queue.title', "File d'attente", 'Queue'],
  ['queue.server', 'Serveur', 'Server'],
  ['queue.full', 'Le serveur est plein.', 'The server is full.'],
  ['queue.retry_in', 'Nouvel essai dans', 'Next try in'],
  ['queue.cancel', 'Quitter la file', 'Leave the queue'],
  // session
  ['session.recap.title', 'Partie terminée', 'Game over'],
  ['session.recap.played', 'Temps joué', 'Time played'],
  ['session.recap.close', 'Fermer', 'Close'],
  ['session.reauth.required', 'Reconnecte-toi pour continuer à jouer.', 'Sign in again to keep playing.'],
  // status
  ['status.online', 'En ligne', 'Online'],
  ['status.offline', 'Hors ligne', 'Offline'],
  ['status.checking', 'Vérification…', 'Checking…'],
  ['status.unknown', 'Inconnu', 'Unknown'],
  ['status.launching', 'Lancement…', 'Launching…'],
  ['status.running', 'En jeu', 'In game'],
  // server
  ['server.online', 'Serveur en ligne', 'Server online'],
  ['server.offline', 'Serveur hors ligne', 'Server offline'],
  ['server.ping', 'Ping', 'Ping'],
  ['server.players', '%o / %m joueurs', '%o / %m players'],
  // tag
  ['tag.Geopolitical', 'Géopolitique', 'Geopolitical'],
  ['tag.Horror', 'Horreur', 'Horror'],
  ['tag.Survival', 'Survie', 'Survival'],
  ['tag.PvP', 'PvP', 'PvP'],
  ['tag.PvPvE', 'PvPvE', 'PvPvE'],
  ['tag.RP', 'Jeu de rôle', 'Role play'],
  // music
  ['music.none', 'Aucune musique', 'No music'],
  // update
  ['update.version', 'Version %v disponible', 'Version %v available'],
  ['update.later', 'Plus tard', 'Later'],
  ['update.install', 'Installer', 'Install'],
  ['update.installNow', 'Installer maintenant', 'Install now'],
  ['update.installing', 'Installation…', 'Installing…'],
  ['update.downloading', 'Téléchargement…', 'Downloading…'],
  ['update.error', 'Erreur lors de la mise à jour', 'Update failed'],
  // modes
  ['modes.select', 'Choisir', 'Select'],
  ['modes.selected', 'Sélectionné', 'Selected'],
  // legal
  ['legal.disclaimer', "Kelvaran n'est ni affilié à Mojang ni approuvé par Mojang ou Microsoft.",
    'Kelvaran is not affiliated with Mojang nor approved by Mojang or Microsoft.'],
  ['legal.agree', "J'ai compris", 'I understand'],
  // serverStatus
  ['serverStatus.offline', 'Serveur non connecté', 'Server disconnected'],
  // about
  ['about.publisher', 'Éditeur', 'Publisher'],
  ['about.trademark', 'Marque', 'Trademark'],
  ['about.tos.title', "Conditions d'utilisation", 'Terms of use'],
  ['about.credits.title', 'Crédits', 'Credits'],
  ['about.credits.images', 'Images', 'Images'],
  ['about.loaders.title', 'Chargeurs de mods', 'Mod loaders'],
  ['about.tos.body',
    "<b>En utilisant le launcher Kelvaran, tu acceptes ces conditions.</b><br>"
    + "Le launcher installe et lance les modes du réseau Kelvaran avec ton compte.<br>"
    + "Tu restes responsable de ton compte et de ce que tu fais sur les serveurs.<br>"
    + "Toute tentative de contourner une sanction ou de modifier les fichiers du jeu peut entraîner la fermeture du compte.",
    "<b>By using the Kelvaran launcher, you accept these terms.</b><br>"
    + "The launcher installs and starts the Kelvaran network's modes with your account.<br>"
    + "You remain responsible for your account and for what you do on the servers.<br>"
    + "Any attempt to get around a sanction or to alter the game files may lead to the account being closed."],
];

export const launcherTranslations = buildDictionary(ROWS);

function readStoredLang() {
  try {
    const stored = globalThis.localStorage.getItem(LANG_STORAGE_KEY);
    if (stored) return stored;
  } catch (_) { /* blocked store: the default language */ }
  return DEFAULT_LANG;
}

// Taken as stored: an unknown code falls back to the French texts on every lookup.
export let launcherLang = readStoredLang();

export function setLauncherLang(code) {
  launcherLang = code;
}

const has = (table, key) => table && Object.prototype.hasOwnProperty.call(table, key);

export function tLauncher(key) {
  const table = has(launcherTranslations, launcherLang) ? launcherTranslations[launcherLang] : null;
  if (has(table, key)) return table[key];
  if (has(launcherTranslations.fr, key)) return launcherTranslations.fr[key];
  return key;
}

// One pass over the template: every "%" + letter with an own value is replaced by that value as
// written; the others stay.
export function fillPlaceholders(template, values = {}) {
  return String(template).replace(/%([a-z])/g, (whole, letter) =>
    (values && Object.prototype.hasOwnProperty.call(values, letter) ? String(values[letter]) : whole));
}

export function tLauncherWith(key, values) {
  return fillPlaceholders(tLauncher(key), values);
}

export function updateLauncherLanguageUI() {
  if (typeof document === 'undefined') return;
  document.documentElement.setAttribute('data-lang', launcherLang);
}

export function updateLauncherInterfaceTexts() {
  if (typeof document === 'undefined') return;
  for (const element of document.querySelectorAll('[data-i18n]:not([data-i18n-attr])')) {
    let text = tLauncher(element.getAttribute('data-i18n'));
    const count = element.getAttribute('data-i18n-count');
    if (count !== null) text = text.replace('%d', () => count);
    element.textContent = text;
  }
  for (const element of document.querySelectorAll('[data-i18n-attr][data-i18n]')) {
    const text = tLauncher(element.getAttribute('data-i18n'));
    const names = element.getAttribute('data-i18n-attr').split(',').map((name) => name.trim()).filter(Boolean);
    for (const name of names) element.setAttribute(name, text);
  }
  for (const element of document.querySelectorAll('[data-i18n-html]')) {
    // Dictionary markup only: never a server's or a player's text.
    element.innerHTML = tLauncher(element.getAttribute('data-i18n-html'));
  }
  document.dispatchEvent(new CustomEvent(LANG_CHANGE_EVENT));
}

export function switchLauncherLanguage() {
  const next = launcherLang === 'fr' ? 'en' : 'fr';
  launcherLang = next;
  try {
    globalThis.localStorage.setItem(LANG_STORAGE_KEY, next);
  } catch (_) { /* the switch still holds for this page */ }
  updateLauncherLanguageUI();
  updateLauncherInterfaceTexts();
}

export function friendStatusDotClass(status, isFriend) {
  if (status === 'offline') return 'offline';
  if (status === 'idle') return 'idle';
  if (!isFriend) return 'offline';
  return '';
}
