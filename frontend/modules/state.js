// The launcher page's shared in-memory state: live bindings, changed only through the setters.

export let launcherConfig = null;
export let selectedModeId = null;
export let pingTimer = null;
export let launchPending = false;
export let clientRunning = false;
export let clientRunningPid = null;
export let clientRunningUiLock = false;
export let compactSelectedPanel = 'news';
export let loggedUsername = null;
export let loggedRole = null;
let repairsInFlight = 0;

export function setLauncherConfig(value) { launcherConfig = value; }
export function setSelectedModeId(value) { selectedModeId = value; }
export function setPingTimer(value) { pingTimer = value; }
export function setLaunchPending(value) { launchPending = value; }
export function setClientRunning(value) { clientRunning = value; }
export function setClientRunningPid(value) { clientRunningPid = value; }
export function setClientRunningUiLock(value) { clientRunningUiLock = value; }
export function setCompactSelectedPanel(value) { compactSelectedPanel = value; }

// A different account (or none) never inherits the previous one's role.
export function setLoggedUsername(value) {
  const next = value === undefined || value === null || value === '' ? null : value;
  if (next !== loggedUsername) loggedRole = null;
  loggedUsername = next;
}

export function setLoggedRole(value) {
  loggedRole = typeof value === 'string' && value !== '' ? value : null;
}

export function beginRepair() { repairsInFlight += 1; }
export function endRepair() { repairsInFlight = Math.max(0, repairsInFlight - 1); }
export function isRepairRunning() { return repairsInFlight > 0; }
