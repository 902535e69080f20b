// Method signatures of window.launcher, the command bridge (launcherBridge.js). Kept with the
// front end as the written contract; no page loads this file.
import type {
  AccountUrls, ActivityVisibility, AuthServerPing, AuthStatus, CancelResult, CardActionResult,
  CardCreditsAnswer, CardPageAnswer, CardReportDraft, ChatGroup, ChatGroupCreated, ChatMessages,
  ChatSendResult, ChatUnread, CleanupReport, ClientState, ClientStateEvent, CrashReportDraft,
  CrashReportResult, DownloadEstimate, EmptyEvent, FriendActionResult, FriendEntry, GameOptions,
  GameResolution, JobStarted, KeyBinding, LauncherConfig, LogEvent, LoginResult, ModePing,
  MusicTrack, PlayRestrictions, PresenceResult, PrivateCardStatusAnswer, RefreshResult,
  ScreenshotEntry, ServerCapacity, ServerVerification, SsoPollResult, SsoStarted, UpdateCheck,
  UpdateInstall, UpdateProgressEvent, VeskoShards, WindowState,
} from './ipc-types';

/** Ends the subscription that returned it; never throws. */
export type Unlisten = () => void;
/** Receives the event's payload (not the event record). */
export type EventCallback<T> = (payload: T) => void;

export interface LauncherBridge {
  // Application, configuration and folders
  getAppVersion(): Promise<string>;
  getModes(): Promise<LauncherConfig>;
  refreshManifest(): Promise<LauncherConfig>;
  openConfigDir(): Promise<boolean>;
  openLogsDir(): Promise<boolean>;
  openExternal(url: string): Promise<boolean>;

  // Cards
  loadPrivateThumbnail(modeId: string): Promise<string>;
  getCardPage(modeId: string): Promise<CardPageAnswer>;
  getPrivateCardStatus(modeId: string): Promise<PrivateCardStatusAnswer>;
  getCardCredits(modeId: string): Promise<CardCreditsAnswer>;
  rateCard(modeId: string, vote?: 'up' | 'down' | null): Promise<CardActionResult>;
  setCardFavourite(modeId: string, favourite: boolean): Promise<CardActionResult>;
  setCardEventInterest(modeId: string, eventId: string, interested: boolean): Promise<CardActionResult>;
  reportCard(modeId: string, report: CardReportDraft): Promise<CardActionResult>;
  estimateDownload(modeId: string, modsBytes?: number | null, baseBytes?: number | null): Promise<DownloadEstimate>;

  // Session and account
  logout(): Promise<boolean>;
  getAuthStatus(): Promise<AuthStatus>;
  kelvaranLogin(username: string, password: string, modeId?: string): Promise<LoginResult>;
  submitTotp(totpSession: string, code: string): Promise<LoginResult>;
  refreshSession(): Promise<RefreshResult>;
  startDiscordAuth(): Promise<SsoStarted>;
  pollDiscordResult(state: string): Promise<SsoPollResult>;
  startWebsiteSso(): Promise<SsoStarted>;
  pollWebsiteSsoResult(state: string): Promise<SsoPollResult>;
  getVeskoShards(): Promise<VeskoShards>;
  getAccountUrls(): Promise<AccountUrls>;
  fetchSkin(skinUrl: string): Promise<string>;

  // Windows and tray
  openMain(): Promise<boolean>;
  hideMain(): Promise<boolean>;
  windowMinimize(label?: string): Promise<boolean>;
  windowClose(label?: string): Promise<boolean>;
  windowIsMaximized(label?: string): Promise<WindowState>;
  setTrayLabels(open: string, quit: string): Promise<void>;

  // Servers
  verifyServerAfterLogin(modeId: string): Promise<ServerVerification>;
  pingMode(modeId: string): Promise<ModePing>;
  pingAuthServer(): Promise<AuthServerPing>;
  checkServerCapacity(modeId: string): Promise<ServerCapacity>;

  // Launch and game client
  launch(modeId: string, environment?: string): Promise<JobStarted>;
  cancelLaunch(): Promise<CancelResult>;
  getClientState(): Promise<ClientState>;
  repairMode(modeId: string): Promise<JobStarted>;
  installedModes(): Promise<string[]>;
  cleanupUnusedVersions(): Promise<CleanupReport>;
  listInstalledModes(): Promise<string[]>;
  getClientMemory(): Promise<number | null>;
  getSystemRam(): Promise<number>;

  // Settings and game files
  listMusicTracks(): Promise<MusicTrack[]>;
  readMusicFile(name: string): Promise<string>;
  getInstallationPath(): Promise<string>;
  setInstallationPath(path: string): Promise<boolean>;
  selectInstallationFolder(): Promise<string | null>;
  getUserRam(): Promise<number>;
  setUserRam(ramMb: number): Promise<boolean>;
  getUserJvmArgs(): Promise<string>;
  setUserJvmArgs(args: string): Promise<boolean>;
  isGpuPreferenceSupported(): Promise<boolean>;
  getHighPerformanceGpu(): Promise<boolean>;
  setHighPerformanceGpu(enabled: boolean): Promise<boolean>;
  getGameResolution(): Promise<GameResolution>;
  setGameResolution(width: number, height: number): Promise<boolean>;
  setGameFullscreen(): Promise<boolean>;
  openDevModsDir(modeId?: string): Promise<boolean>;
  readGameOptions(modeId: string): Promise<GameOptions>;
  writeGameKeybindings(modeId: string, bindings: KeyBinding[]): Promise<boolean>;
  listScreenshots(modeId: string): Promise<ScreenshotEntry[]>;
  readScreenshot(modeId: string, filename: string): Promise<string>;
  revealScreenshotsDir(modeId: string): Promise<boolean>;
  saveLogsToFile(content: string): Promise<string>;
  isFirstInstall(): Promise<boolean>;

  // Self-update
  checkForUpdate(): Promise<UpdateCheck>;
  downloadAndInstallUpdate(): Promise<UpdateInstall>;

  // Friends, chat, presence and restrictions
  getFriends(): Promise<FriendEntry[]>;
  sendFriendRequest(username: string): Promise<FriendActionResult>;
  acceptFriend(username: string): Promise<FriendActionResult>;
  removeFriend(username: string): Promise<FriendActionResult>;
  blockUser(username: string): Promise<FriendActionResult>;
  unblockUser(username: string): Promise<FriendActionResult>;
  getChatMessages(channel?: string): Promise<ChatMessages>;
  sendChatMessage(content: string, channel?: string): Promise<ChatSendResult>;
  getChatGroups(): Promise<ChatGroup[]>;
  createChatGroup(name: string, members: string[]): Promise<ChatGroupCreated>;
  getChatUnread(): Promise<ChatUnread>;
  getPlayRestrictions(): Promise<PlayRestrictions>;
  reportPresence(modeId: string, environment: string): Promise<PresenceResult>;
  clearPresence(): Promise<PresenceResult>;
  getActivityVisibility(): Promise<ActivityVisibility>;

  // Crash reports, timing marks and Discord
  prepareCrashReport(modeId: string | undefined, logLines: string[]): Promise<CrashReportDraft>;
  sendCrashReport(report: CrashReportDraft): Promise<CrashReportResult>;
  perfMark(name: string): Promise<void>;
  discordSetPlaying(modeName: string): Promise<void>;
  discordClear(): Promise<void>;

  // Events
  onLog(callback: EventCallback<LogEvent>): Unlisten;
  onClientState(callback: EventCallback<ClientStateEvent>): Unlisten;
  onWindowState(callback: EventCallback<WindowState>): Unlisten;
  onLoggedOut(callback: EventCallback<EmptyEvent>): Unlisten;
  onSessionResumed(callback: EventCallback<EmptyEvent>): Unlisten;
  onSpeed(callback: EventCallback<number>): Unlisten;
  onUpdateProgress(callback: EventCallback<UpdateProgressEvent>): Unlisten;
  onLaunchError(callback: EventCallback<string>): Unlisten;
  onSessionReauth(callback: EventCallback<string>): Unlisten;
  onSessionExpired(callback: EventCallback<string>): Unlisten;

  /** Present only on the stub installed when the page has no host: "BRIDGE_UNAVAILABLE". */
  readonly __bridgeError?: string;
}

declare global {
  interface Window { readonly launcher: Readonly<LauncherBridge>; }
}
