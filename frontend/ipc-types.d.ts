// Answer and payload records of the command bridge. Kept with the front end as the written
// contract of window.launcher; no page loads this file.

// ---- Shared refusal and acknowledgement ----
export interface IpcFailure { ok: false; error: string; detail?: string; }
export interface IpcSuccess { ok: true; }

// ---- Configuration (records of the configuration module, read as they come) ----
export interface ServerConfig { name?: string | null; host: string; port: number; authPath?: string | null; }
export interface LoaderConfig { type: string; version: string | null; }
export interface ModeConfig { id: string; label: string; [key: string]: unknown; }
export interface LauncherConfig {
  configVersion: number | string | null;
  displayName: string | null;
  minecraftVersion: string | null;
  authServer: ServerConfig | null;
  modes: ModeConfig[];
  manifestUrl: string | null;
  registerUrl: string | null;
  resetPasswordUrl: string | null;
  discordAppId: string | null;
  [key: string]: unknown;
}

// ---- Session and account ----
export interface AuthStatus { loggedIn: boolean; profileName: string | null; profileId: string | null; }
export interface SessionOpened { ok: true; expiresIn: number; expiresAt: number; }
export interface TotpRequired { ok: false; error: 'TOTP_REQUIRED'; totpSession: string; }
export interface LoginRateLimited { ok: false; error: 'TOO_MANY_ATTEMPTS'; retryAfterMs: number; detail?: string; }
export type LoginResult = SessionOpened | TotpRequired | LoginRateLimited | IpcFailure;
export type RefreshResult = (SessionOpened & { role?: string }) | IpcFailure;
export type SsoStarted = { ok: true; state: string } | IpcFailure;
export type SsoPollResult =
  | { ok: true; username?: string; role?: string; method?: string; expiresAt?: number }
  | { ok: false; pending?: true; expired?: true; error?: string };
export interface VeskoShards { balance: number; }
export interface AccountUrls {
  registerUrl: string | null;
  resetPasswordUrl: string | null;
  skinBaseUrl: string | null;
  skinGender: string | null;
}

// ---- Launch and game client ----
export interface ClientState { running: boolean; pid?: number; modeId?: string; }
export type JobStarted = { ok: true; message: string } | IpcFailure;
export type CancelResult = IpcSuccess | IpcFailure;
export interface CleanupReport { cleaned: number; freed_mb: number; versions: string[]; }
export interface DownloadEstimate {
  totalBytes: number;
  presentBytes: number;
  remainingBytes: number;
  instanceExists: boolean;
  gamePresent: boolean;
  modsPresent: number;
  modCount: number;
  modsMeasured: boolean;
}

// ---- Server reachability ----
export interface ServerVerification { reachable: boolean; host?: string; port?: number; reason?: 'NO_SERVER_CONFIG' | 'TCP_UNREACHABLE'; }
export type ModePing = { ok: true; online: number | null; max: number | null } | { ok: false; error: string };
export type AuthServerPing = { ok: true; host: string; port: number } | { ok: false; error: string; host?: string; port?: number };
export type ServerCapacity =
  | { ok: true; online: number; max: number; full: boolean }
  | { ok: false; maintenance?: true; error?: string };

// ---- Settings and game files ----
export interface GameResolution { width: number; height: number; fullscreen: boolean; configured: boolean; }
export interface KeyBinding { key: string; value: string; }
export interface GameOptions { exists: boolean; bindings: KeyBinding[]; format: 'legacy' | 'modern'; }
export interface ScreenshotEntry { name: string; modified: number; size: number; }
export interface MusicTrack { name: string; path: string; }

// ---- Self-update ----
export type UpdateCheck =
  | { available: true; checked: true; version: string; notes: string }
  | { available: false; checked: true }
  | { available: false; checked: false; error: string };
export type UpdateInstall = IpcSuccess | IpcFailure;

// ---- Friends, chat, presence and restrictions ----
export type FriendRelation = 'friend' | 'pending_sent' | 'pending_received' | 'blocked';
export interface FriendEntry {
  username: string;
  relation: FriendRelation;
  gender?: string;
  online?: boolean;
  playing?: boolean;
  modeId?: string | null;
  environment?: 'production' | 'development' | null;
}
export interface FriendActionResult { ok: boolean; error?: string; }
export interface ChatMessage { id: number | string; author?: string; content?: string; timestamp?: number; }
export interface ChatGroup { id: string; name?: string; members?: string[]; }
export interface ChatMessages { ok: boolean; messages?: ChatMessage[]; error?: string; }
export interface ChatSendResult { ok: boolean; error?: string; mutedUntil?: number | null; }
export interface ChatGroupCreated { ok: boolean; group?: ChatGroup; error?: string; }
export interface ChatUnread { ok: boolean; channels?: Record<string, number>; error?: string; }
export interface PresenceResult { ok: boolean; expiresAt?: number; error?: string; }
export interface ActivityVisibility { ok: boolean; shown?: boolean; error?: string; }
export interface PlayRestrictions {
  ok: boolean;
  allModes?: boolean;
  modeIds?: string[];
  renameRequired?: boolean;
  partnerModeIds?: string[];
  error?: string;
}

// ---- Crash reports (passed through unchanged in both directions) ----
export interface GpuInfo { name: string; driverVersion: string | null; }
export interface SystemInfo { gpus: GpuInfo[]; cpu: string | null; ramMb: number | null; javaVersion: string | null; osVersion: string | null; }
export interface CrashReportMod { name: string; sha256: string; }
export interface CrashReportAttachment { name: string; content: string; }
export interface CrashDetails {
  note: string | null;
  exitCode: number | null;
  minecraftVersion: string | null;
  loader: string | null;
  system: SystemInfo | null;
  mods: CrashReportMod[];
  attachments: CrashReportAttachment[];
}
export interface CrashReportDraft { modeId: string | null; logLines: string[]; appVersion: string; os: string; details: CrashDetails; }
export interface CrashReportResult { ok: boolean; error?: string; }

// ---- Card pages ----
export interface CardTag { key: string; fr: string; en: string; }
export interface CardDownload { totalBytes: number; modsBytes: number; baseBytes: number; modCount: number; estimated: boolean; }
export interface CardRating { up: number; down: number; count: number; percent: number | null; minimumVotes?: number; }
export interface CardEvent {
  id: string;
  title: string;
  startsAt: number;
  description: string | null;
  subscribers: number;
  notifyBeforeSecs: number;
}
export interface CardPage {
  id: string;
  slug: string;
  url: string;
  previousIds: string[];
  name: string;
  description: string | null;
  picture: string | null;
  pictureCredit: { artist: string; url: string | null } | null;
  partner: { id: string; name: string; verified: boolean };
  tags: CardTag[];
  languages: string[];
  minecraftVersion: string | null;
  loader: LoaderConfig | null;
  aiFree: boolean;
  ageRating: 'all' | '12' | '16' | '18' | null;
  links: { discord: string | null; website: string | null };
  download: CardDownload;
  status: { online: boolean; players: number | null; max: number | null; checkedAt: string | null };
  rating: CardRating;
  screenshots: { id: string; url: string }[];
  events: CardEvent[];
  play: { deepLink: string | null; downloadUrl: string };
  creditsUrl: string;
  reportUrl: string;
}
export interface CardPageViewer {
  canRate: boolean;
  rateRefusal: 'playFirst' | 'unknown' | 'preview' | null;
  vote: 'up' | 'down' | null;
  favourite: boolean;
  subscribedEvents: string[];
}
export interface CardPageAnswer { ok: boolean; error?: string; preview?: boolean; card?: CardPage; viewer?: CardPageViewer | null; }
export interface PrivateCardStatusAnswer {
  ok: boolean;
  error?: string;
  checkedAt?: string | null;
  status?: { online: boolean; players: number | null; max: number | null } | null;
}
export interface CardModCredit {
  name: string;
  sha256: string;
  credit: { name: string; author: string; licence: string; sourceUrl?: string | null; origin: string } | null;
}
export interface CardCreditsAnswer { ok: boolean; error?: string; modeId?: string; mods?: CardModCredit[]; }
export interface CardActionResult {
  ok: boolean;
  error?: string;
  vote?: 'up' | 'down' | null;
  rating?: CardRating;
  favourite?: boolean;
  subscribed?: boolean;
  subscribers?: number;
}
export type CardReportCategory = 'stolenMod' | 'suspiciousBehaviour' | 'shockingContent' | 'other';
export interface CardReportDraft { category: CardReportCategory; text: string; sha256: string | null; goodFaith: boolean; lang: string | null; }

// ---- Windows and event payloads ----
export interface WindowState { maximized: boolean; }
export interface LogEvent { ts: number; level: string; message: string; }
export type ClientStateEvent = { running: true; pid: number; modeId: string | null } | { running: false; crashed: boolean };
export interface UpdateProgressEvent { downloaded: number; total: number; percent: number; bps: number; }
export type EmptyEvent = Record<string, never>;
