// The front end's session keeper: the one place that renews the session (`refresh_session`) and
// decides that it is over. Each window loads its own copy and keeps its own state.
//
// - A command refused because the token is unusable triggers one renewal shared by every
//   concurrent caller, then one retry of the command.
// - A renewal refused on the token ends the session once; the listeners send the player back to
//   the sign-in window.
// - Any other renewal failure (server busy or unreachable, unknown code, rejected command) is no
//   verdict on the session: authenticated calls pause on a growing back-off.
// - Identical calls in flight are merged.
// - A timer renews the session shortly before the expiry the server announced.

export const AUTH_ERROR_CODES = Object.freeze(['UNAUTHORIZED', 'SESSION_EXPIRED', 'NOT_LOGGED_IN', 'NO_REFRESH_TOKEN']);
export const BACKOFF_STEPS_MS = Object.freeze([30000, 60000, 120000, 300000]);
export const ERR_SESSION_LOST = 'SESSION_LOST';
export const ERR_BACKOFF = 'SESSION_BACKOFF';
export const RENEW_LEAD_SECS = 300;
export const RENEW_FLOOR_SECS = 30;

const systemClock = () => Date.now();

let clock = systemClock;
let renewalInFlight = null;
const callsInFlight = new Map();
const lostListeners = new Set();
let sessionLost = false;
let backoffIndex = 0;
let backoffEnd = 0;

function errorMessageText(error) {
  if (error === undefined || error === null) return '';
  if (typeof error === 'object' && error.message !== undefined && error.message !== null) return String(error.message);
  return String(error);
}

export function isAuthError(error) {
  const text = errorMessageText(error);
  return AUTH_ERROR_CODES.some((code) => text.includes(code));
}

export function classifyRefresh(answer) {
  if (answer && typeof answer === 'object' && answer.ok === true) {
    const expiresAt = Number(answer.expiresAt);
    return {
      ok: true,
      expiresAt: answer.expiresAt !== null && answer.expiresAt !== undefined && Number.isFinite(expiresAt) ? expiresAt : null,
      role: typeof answer.role === 'string' ? answer.role : null,
    };
  }
  const raw = answer && typeof answer === 'object' ? answer.error : undefined;
  const reason = raw === undefined || raw === null || String(raw) === '' ? 'UNKNOWN' : String(raw);
  return { ok: false, kind: AUTH_ERROR_CODES.includes(reason) ? 'auth' : 'network', reason };
}

async function renewOnce() {
  let outcome;
  try {
    const bridge = globalThis.launcher;
    if (!bridge || typeof bridge.refreshSession !== 'function') throw new Error('INVOKE_FAILED');
    outcome = classifyRefresh(await bridge.refreshSession());
  } catch (error) {
    const text = errorMessageText(error);
    outcome = { ok: false, kind: 'network', reason: text === '' ? 'INVOKE_FAILED' : text };
  }
  if (outcome.ok) {
    backoffIndex = 0;
    backoffEnd = 0;
  }
  return outcome;
}

// The shared renewal: every caller while one is in flight gets the same outcome. Never rejects.
export function refreshSessionOnce() {
  if (renewalInFlight) return renewalInFlight;
  const pending = renewOnce();
  renewalInFlight = pending;
  pending.then(() => {
    if (renewalInFlight === pending) renewalInFlight = null;
  });
  return pending;
}

function declareSessionLost(reason) {
  if (sessionLost) return;
  sessionLost = true;
  callsInFlight.clear();
  for (const listener of [...lostListeners]) {
    try {
      listener(reason);
    } catch (_) { /* the other listeners still hear it */ }
  }
}

function enterBackoff() {
  const step = BACKOFF_STEPS_MS[Math.min(backoffIndex, BACKOFF_STEPS_MS.length - 1)];
  backoffIndex += 1;
  backoffEnd = clock() + step;
  return step;
}

function failure(code, cause) {
  return new Error(code, { cause });
}

async function runUnderRule(call) {
  let firstError;
  try {
    return await call();
  } catch (error) {
    if (!isAuthError(error)) throw error;
    firstError = error;
  }
  const outcome = await refreshSessionOnce();
  if (outcome.ok) return call();
  if (outcome.kind === 'auth') {
    declareSessionLost(outcome.reason);
    throw failure(ERR_SESSION_LOST, firstError);
  }
  enterBackoff();
  throw failure(ERR_BACKOFF, firstError);
}

// Runs `call` (starts one bridge command, returns its pending answer) under the rule above. The
// key names the endpoint and its argument: only calls with the same key are merged.
export function authedCall(key, call) {
  if (sessionLost) return Promise.reject(failure(ERR_SESSION_LOST));
  if (backoffRemainingMs() > 0) return Promise.reject(failure(ERR_BACKOFF));
  if (callsInFlight.has(key)) return callsInFlight.get(key);
  const run = runUnderRule(call);
  callsInFlight.set(key, run);
  const forget = () => {
    if (callsInFlight.get(key) === run) callsInFlight.delete(key);
  };
  run.then(forget, forget);
  return run;
}

export function onSessionLost(callback) {
  if (typeof callback !== 'function') return () => {};
  lostListeners.add(callback);
  return () => lostListeners.delete(callback);
}

// Back to normal; the listeners stay.
export function resetSessionRecovery() {
  renewalInFlight = null;
  callsInFlight.clear();
  sessionLost = false;
  backoffIndex = 0;
  backoffEnd = 0;
}

export function isSessionLost() {
  return sessionLost;
}

export function backoffRemainingMs() {
  return Math.max(0, backoffEnd - clock());
}

export function setSessionClock(fn) {
  clock = typeof fn === 'function' ? fn : systemClock;
}

// Milliseconds until the renewal: RENEW_LEAD_SECS before the expiry, never sooner than the floor.
export function renewDelayMs(expiresAt, now) {
  return Math.max(RENEW_FLOOR_SECS, expiresAt - Math.floor(now / 1000) - RENEW_LEAD_SECS) * 1000;
}

// One renewal timer. `timers` replaces the global setTimeout/clearTimeout (tests).
export function createRefreshScheduler(onRenewed, timers = {}) {
  const arm = timers.setTimeout || ((fn, ms) => globalThis.setTimeout(fn, ms));
  const disarm = timers.clearTimeout || ((handle) => globalThis.clearTimeout(handle));
  let timer = null;

  const stop = () => {
    if (timer === null) return;
    disarm(timer);
    timer = null;
  };
  const armFor = (delayMs) => {
    stop();
    timer = arm(() => {
      timer = null;
      refreshNow();
    }, delayMs);
  };
  const schedule = (expiresAt) => armFor(renewDelayMs(expiresAt, clock()));

  async function refreshNow() {
    stop();
    const outcome = await refreshSessionOnce();
    if (outcome.ok && outcome.expiresAt !== null) {
      if (typeof onRenewed === 'function') {
        try {
          onRenewed(outcome.expiresAt);
        } catch (_) { /* the renewal still holds */ }
      }
      schedule(outcome.expiresAt);
    } else if (outcome.ok) {
      armFor(BACKOFF_STEPS_MS[0]);
    } else if (outcome.kind === 'auth') {
      declareSessionLost(outcome.reason);
    } else {
      armFor(enterBackoff());
    }
    return outcome;
  }

  return { schedule, stop, refreshNow };
}
