// Command bridge: the one way page scripts reach the native side. Defines the frozen
// `window.launcher` with one method per command and one subscription per event. Without a host
// (an ordinary browser, a development server) it installs a stub with the same methods whose
// answers are fixed and harmless, and `__bridgeError` tells the pages so.
(function installLauncherBridge(root) {
  'use strict';

  const BRIDGE_TAG = '[launcherBridge]';
  const BRIDGE_ERROR = 'BRIDGE_UNAVAILABLE';
  const STUB_REFUSAL_CODE = 'bridge_unavailable';
  const OMIT = Symbol('omit');

  // How a key's value is made from the caller's argument.
  const truthy = (v) => Boolean(v);
  const asText = (v) => (truthy(v) ? String(v) : '');
  const RULES = {
    unchanged: (v) => (v === undefined ? OMIT : v),
    text: asText,
    trimmed: (v) => asText(v).trim(),
    textOrOmit: (v) => (typeof v === 'string' ? v : OMIT),
    nonEmptyOrOmit: (v) => (truthy(v) ? v : OMIT),
    boolean: (v) => truthy(v),
    exactlyTrue: (v) => v === true,
    orNull: (v) => (v === undefined || v === null ? null : v),
    textList: (v) => (Array.isArray(v) ? v.map((item) => String(item)) : []),
    list: (v) => (Array.isArray(v) ? v : []),
    nonEmptyText: (v) => (typeof v === 'string' && v !== '' ? v : ''),
    nonEmptyTextOrOmit: (v) => (typeof v === 'string' && v !== '' ? v : OMIT),
  };
  // Rounded to the nearest integer, halves upward; zero or no number gives the default.
  function integer(fallback) {
    return (v) => {
      const rounded = Math.floor(Number(v) + 0.5);
      return Number.isFinite(rounded) && rounded !== 0 ? rounded : fallback;
    };
  }

  const EMPTY_CONFIG = () => ({
    configVersion: null,
    displayName: null,
    minecraftVersion: null,
    authServer: null,
    modes: [],
    manifestUrl: null,
    registerUrl: null,
    resetPasswordUrl: null,
    discordAppId: null,
  });
  const REFUSAL = 'refusal';
  const REJECTS = 'rejects';
  const value = (v) => () => v;

  // [method, command, keys [name, rule, argument index], stub answer]
  const COMMANDS = [
    ['getAppVersion', 'get_app_version', [], value('')],
    ['getModes', 'get_modes', [], EMPTY_CONFIG],
    ['refreshManifest', 'refresh_manifest', [], EMPTY_CONFIG],
    ['loadPrivateThumbnail', 'load_private_thumbnail', [['modeId', 'unchanged']], REJECTS],
    ['openConfigDir', 'open_config_dir', [], value(false)],
    ['openLogsDir', 'open_logs_dir', [], value(false)],
    ['openExternal', 'open_external', [['url', 'unchanged']], value(false)],
    ['getCardPage', 'get_card_page', [['modeId', 'unchanged']], REFUSAL],
    ['getPrivateCardStatus', 'get_private_card_status', [['modeId', 'unchanged']], REFUSAL],
    ['getCardCredits', 'get_card_credits', [['modeId', 'unchanged']], REFUSAL],
    ['rateCard', 'rate_card', [['modeId', 'unchanged'], ['vote', 'orNull']], REFUSAL],
    ['setCardFavourite', 'set_card_favourite', [['modeId', 'unchanged'], ['favourite', 'boolean']], REFUSAL],
    ['setCardEventInterest', 'set_card_event_interest',
      [['modeId', 'unchanged'], ['eventId', 'unchanged'], ['interested', 'boolean']], REFUSAL],
    ['reportCard', 'report_card', [['modeId', 'unchanged'], ['report', 'unchanged']], REFUSAL],
    ['estimateDownload', 'estimate_download',
      [['modeId', 'unchanged'], ['modsBytes', 'orNull'], ['baseBytes', 'orNull']], REJECTS],
    ['logout', 'logout', [], value(false)],
    ['getAuthStatus', 'get_auth_status', [], () => ({ loggedIn: false, profileName: null, profileId: null })],
    ['kelvaranLogin', 'kelvaran_login',
      [['username', 'trimmed'], ['password', 'text'], ['modeId', 'textOrOmit']], REFUSAL],
    ['submitTotp', 'submit_totp', [['totpSession', 'text'], ['code', 'text']], REFUSAL],
    ['refreshSession', 'refresh_session', [], REFUSAL],
    ['startDiscordAuth', 'start_discord_auth', [], REFUSAL],
    ['pollDiscordResult', 'poll_discord_result', [['state', 'text']], () => ({ ok: false, expired: true })],
    ['startWebsiteSso', 'start_website_sso', [], REFUSAL],
    ['pollWebsiteSsoResult', 'poll_website_sso_result', [['state', 'text']], () => ({ ok: false, expired: true })],
    ['openMain', 'kelvaran_open_main', [], value(false)],
    ['hideMain', 'kelvaran_hide_main', [], value(false)],
    ['windowMinimize', 'window_minimize', [['label', 'nonEmptyOrOmit']], value(false)],
    ['windowClose', 'window_close', [['label', 'nonEmptyOrOmit']], value(false)],
    ['windowIsMaximized', 'window_is_maximized', [['label', 'nonEmptyOrOmit']], () => ({ maximized: false })],
    ['setTrayLabels', 'set_tray_labels', [['open', 'text'], ['quit', 'text']], value(undefined)],
    ['verifyServerAfterLogin', 'verify_server_after_login', [['modeId', 'unchanged']], () => ({ reachable: true })],
    ['pingMode', 'ping_mode', [['modeId', 'textOrOmit']], REFUSAL],
    ['pingAuthServer', 'ping_auth_server', [], REFUSAL],
    ['launch', 'launch', [['modeId', 'nonEmptyText'], ['environment', 'nonEmptyTextOrOmit']], REFUSAL],
    ['cancelLaunch', 'cancel_launch', [], REFUSAL],
    ['getClientState', 'get_client_state', [], () => ({ running: false })],
    ['checkServerCapacity', 'check_server_capacity', [['modeId', 'textOrOmit']], REFUSAL],
    ['repairMode', 'repair_mode', [['modeId', 'text']], REFUSAL],
    ['installedModes', 'installed_modes', [], () => []],
    ['cleanupUnusedVersions', 'cleanup_unused_versions', [], () => ({ cleaned: 0, freed_mb: 0, versions: [] })],
    ['listInstalledModes', 'list_installed_modes', [], () => []],
    ['listMusicTracks', 'list_music_tracks', [], () => []],
    ['readMusicFile', 'read_music_file', [['name', 'text']], value('')],
    ['getVeskoShards', 'get_vesko_shards', [], () => ({ balance: 0 })],
    ['getAccountUrls', 'get_account_urls', [],
      () => ({ registerUrl: null, resetPasswordUrl: null, skinBaseUrl: null, skinGender: null })],
    ['fetchSkin', 'fetch_skin', [['skinUrl', 'text']], value('')],
    ['getInstallationPath', 'get_installation_path', [], value('')],
    ['setInstallationPath', 'set_installation_path', [['newPath', 'text']], value(false)],
    ['selectInstallationFolder', 'select_installation_folder', [], value(null)],
    ['getUserRam', 'get_user_ram', [], value(2048)],
    ['setUserRam', 'set_user_ram', [['ramMb', integer(2048)]], value(false)],
    ['getUserJvmArgs', 'get_user_jvm_args', [], value('')],
    ['setUserJvmArgs', 'set_user_jvm_args', [['args', 'text']], value(false)],
    ['isGpuPreferenceSupported', 'is_gpu_preference_supported', [], value(true)],
    ['getHighPerformanceGpu', 'get_high_performance_gpu', [], value(true)],
    ['setHighPerformanceGpu', 'set_high_performance_gpu', [['enabled', 'exactlyTrue']], value(false)],
    ['getGameResolution', 'get_game_resolution', [],
      () => ({ width: 854, height: 480, fullscreen: false, configured: false })],
    ['setGameResolution', 'set_game_resolution', [['width', integer(854)], ['height', integer(480)]], value(false)],
    ['setGameFullscreen', 'set_game_fullscreen', [], value(false)],
    ['openDevModsDir', 'devmods_open_dir', [['modeId', 'textOrOmit']], value(false)],
    ['checkForUpdate', 'check_for_update', [], () => ({ available: false, checked: false, error: BRIDGE_ERROR })],
    ['downloadAndInstallUpdate', 'download_and_install_update', [], REFUSAL],
    ['getFriends', 'get_friends', [], () => []],
    ['sendFriendRequest', 'send_friend_request', [['username', 'text']], REFUSAL],
    ['acceptFriend', 'accept_friend', [['username', 'text']], REFUSAL],
    ['removeFriend', 'remove_friend', [['username', 'text']], REFUSAL],
    ['blockUser', 'block_user', [['username', 'text']], REFUSAL],
    ['unblockUser', 'unblock_user', [['username', 'text']], REFUSAL],
    ['getChatMessages', 'get_chat_messages', [['channel', 'textOrOmit']], () => ({ ok: false, messages: [] })],
    ['sendChatMessage', 'send_chat_message', [['content', 'text'], ['channel', 'textOrOmit']], REFUSAL],
    ['getChatGroups', 'get_chat_groups', [], () => []],
    ['createChatGroup', 'create_chat_group', [['name', 'text'], ['members', 'textList']], REFUSAL],
    ['getChatUnread', 'get_chat_unread', [], () => ({ ok: false, channels: {} })],
    ['getPlayRestrictions', 'get_play_restrictions', [], REFUSAL],
    ['reportPresence', 'report_presence', [['modeId', 'text'], ['environment', 'text']], REFUSAL],
    ['clearPresence', 'clear_presence', [], REFUSAL],
    ['getActivityVisibility', 'get_activity_visibility', [], REFUSAL],
    ['readGameOptions', 'read_game_options', [['modeId', 'text']],
      () => ({ exists: false, bindings: [], format: 'modern' })],
    ['writeGameKeybindings', 'write_game_keybindings', [['modeId', 'text'], ['bindings', 'list']], value(false)],
    ['listScreenshots', 'list_screenshots', [['modeId', 'text']], () => []],
    ['readScreenshot', 'read_screenshot', [['modeId', 'text'], ['filename', 'text']], value('')],
    ['revealScreenshotsDir', 'reveal_screenshots_dir', [['modeId', 'text']], value(false)],
    ['prepareCrashReport', 'prepare_crash_report', [['modeId', 'textOrOmit'], ['logLines', 'textList']], REJECTS],
    ['sendCrashReport', 'send_crash_report', [['report', 'unchanged']], REFUSAL],
    ['saveLogsToFile', 'save_logs_to_file', [['content', 'text']], value('')],
    ['perfMark', 'perf_mark', [['name', 'text']], value(undefined)],
    ['isFirstInstall', 'is_first_install', [], value(false)],
    ['discordSetPlaying', 'discord_set_playing', [['modeName', 'text']], value(undefined)],
    ['discordClear', 'discord_clear', [], value(undefined)],
    ['getClientMemory', 'get_client_memory', [], value(null)],
    ['getSystemRam', 'get_system_ram', [], value(8192)],
  ];

  const EVENTS = [
    ['onLog', 'launcher://log'],
    ['onClientState', 'launcher://client_state'],
    ['onWindowState', 'launcher://window_state'],
    ['onLoggedOut', 'launcher://logged_out'],
    ['onSessionResumed', 'launcher://session_resumed'],
    ['onSpeed', 'launcher://speed'],
    ['onUpdateProgress', 'launcher://update-progress'],
    ['onLaunchError', 'launcher://launch-error'],
    ['onSessionReauth', 'launcher://session-reauth'],
    ['onSessionExpired', 'launcher://session-expired'],
  ];

  const host = root.__KELVARAN_HOST__;
  let invokeFn = null;
  if (host && host.core && typeof host.core.invoke === 'function') {
    invokeFn = host.core.invoke.bind(host.core);
  } else if (host && typeof host.invoke === 'function') {
    invokeFn = host.invoke.bind(host);
  }
  const listenFn = host && host.event && typeof host.event.listen === 'function'
    ? host.event.listen.bind(host.event)
    : null;

  function safeInvoke(command, args) {
    try {
      return args === undefined ? invokeFn(command) : invokeFn(command, args);
    } catch (error) {
      return Promise.reject(error);
    }
  }

  // Never throws: a refused subscription stays inactive, a throwing callback is contained. An
  // unlisten called before the host confirmed the subscription ends it as soon as it does.
  function safeListen(eventName, callback) {
    if (!listenFn) return () => {};
    let hostUnlisten = null;
    let ended = false;
    const endHostSubscription = () => {
      const unlisten = hostUnlisten;
      hostUnlisten = null;
      if (typeof unlisten !== 'function') return;
      try {
        const pending = unlisten();
        if (pending && typeof pending.catch === 'function') pending.catch(() => {});
      } catch (_) { /* the host's failure to unlisten is not the caller's */ }
    };
    const handler = (event) => {
      if (ended) return;
      try {
        callback(event ? event.payload : undefined);
      } catch (_) { /* later events still reach the callback */ }
    };
    try {
      Promise.resolve(listenFn(eventName, handler)).then((unlisten) => {
        hostUnlisten = unlisten;
        if (ended) endHostSubscription();
      }, () => {});
    } catch (_) { /* refused at once: the subscription never becomes active */ }
    return () => {
      ended = true;
      endHostSubscription();
    };
  }

  function buildArgs(keys, params) {
    if (keys.length === 0) return undefined;
    const args = {};
    keys.forEach(([name, rule], index) => {
      const normalise = typeof rule === 'function' ? rule : RULES[rule];
      const made = normalise(params[index]);
      if (made !== OMIT) args[name] = made;
    });
    return args;
  }

  function stubAnswer(answer) {
    if (answer === REFUSAL) return Promise.resolve({ ok: false, error: STUB_REFUSAL_CODE });
    if (answer === REJECTS) return Promise.reject(new Error(STUB_REFUSAL_CODE));
    return Promise.resolve(answer());
  }

  const bridge = {};
  if (!invokeFn) {
    let onLoopback = false;
    try {
      const { hostname, protocol } = root.location || {};
      onLoopback = hostname === 'localhost' || hostname === '127.0.0.1' || protocol === 'http:';
    } catch (_) { /* no location: stay silent */ }
    if (onLoopback && root.console && typeof root.console.error === 'function') {
      root.console.error(BRIDGE_TAG + ' the host invoke function was not found; commands answer from the stub');
    }
    for (const [method, , , answer] of COMMANDS) {
      bridge[method] = () => stubAnswer(answer);
    }
    for (const [method] of EVENTS) {
      bridge[method] = () => () => {};
    }
    bridge.__bridgeError = BRIDGE_ERROR;
  } else {
    for (const [method, command, keys] of COMMANDS) {
      bridge[method] = (...params) => safeInvoke(command, buildArgs(keys, params));
    }
    for (const [method, eventName] of EVENTS) {
      bridge[method] = (callback) => safeListen(eventName, callback);
    }
  }
  Object.freeze(bridge);
  Object.defineProperty(root, 'launcher', { value: bridge, writable: false, configurable: false, enumerable: true });
})(typeof window !== 'undefined' ? window : globalThis);
