// The session keeper: shared renewal, merged calls, the lost verdict, the back-off and the
// renewal timer, with a fake bridge, a fake clock and fake timers.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import * as session from '../../frontend/modules/session.js';

const {
  authedCall, refreshSessionOnce, onSessionLost, resetSessionRecovery, isSessionLost, backoffRemainingMs,
  setSessionClock, renewDelayMs, createRefreshScheduler, classifyRefresh, isAuthError, BACKOFF_STEPS_MS,
} = session;

let now;
let refreshCalls;
let refreshAnswers;

// The bridge's refresh_session answers from a queue: a value resolves, an Error rejects.
function installBridge() {
  refreshCalls = 0;
  refreshAnswers = [];
  globalThis.launcher = {
    refreshSession: () => {
      refreshCalls += 1;
      const next = refreshAnswers.length > 1 ? refreshAnswers.shift() : refreshAnswers[0];
      return new Promise((resolve, reject) => setImmediate(() => (next instanceof Error ? reject(next) : resolve(next))));
    },
  };
}

beforeEach(() => {
  now = 1_700_000_000_000;
  setSessionClock(() => now);
  installBridge();
  resetSessionRecovery();
});

const rejected = (text) => () => Promise.reject(new Error(text));

test('three callers refused on the token share one renewal, then each is made again', async () => {
  refreshAnswers = [{ ok: true, expiresAt: 1_700_003_600, role: 'player' }];
  const made = { a: 0, b: 0, c: 0 };
  const callFor = (name) => () => {
    made[name] += 1;
    return made[name] === 1 ? Promise.reject(new Error('UNAUTHORIZED')) : Promise.resolve(`${name}-ok`);
  };
  const results = await Promise.all(['a', 'b', 'c'].map((name) => authedCall(name, callFor(name))));
  assert.deepEqual(results, ['a-ok', 'b-ok', 'c-ok']);
  assert.equal(refreshCalls, 1);
  assert.deepEqual(made, { a: 2, b: 2, c: 2 });
});

test('identical calls in flight are merged; different keys are not', async () => {
  let made = 0;
  const call = () => { made += 1; return new Promise((resolve) => setImmediate(() => resolve({ ok: false, error: 'X' }))); };
  const [first, second] = await Promise.all([authedCall('friends', call), authedCall('friends', call)]);
  assert.equal(made, 1);
  assert.equal(first, second);
  assert.deepEqual(first, { ok: false, error: 'X' }, 'a refusal answer is a value');
  await authedCall('friends', call);
  assert.equal(made, 2, 'a settled call is not reused');
});

test('auth errors are recognised inside longer texts; other errors pass unchanged', async () => {
  for (const [error, expected] of [
    [new Error('NOT_LOGGED_IN: no session'), true], ['SESSION_EXPIRED', true], [{ message: 'x UNAUTHORIZED' }, true],
    [new Error('ACCOUNT_CLOSED'), false], [undefined, false], [new Error('SERVER_BUSY'), false],
  ]) assert.equal(isAuthError(error), expected, String(error && error.message ? error.message : error));

  await assert.rejects(authedCall('x', rejected('SERVER_BUSY')), /SERVER_BUSY/);
  assert.equal(refreshCalls, 0);
  assert.equal(backoffRemainingMs(), 0);
});

test('a renewal refused on the token ends the session once, until the reset', async () => {
  refreshAnswers = [{ ok: false, error: 'SESSION_EXPIRED' }];
  const heard = [];
  const unlisten = onSessionLost((reason) => heard.push(reason));
  onSessionLost(() => { throw new Error('a broken listener'); });
  const results = await Promise.allSettled([authedCall('a', rejected('UNAUTHORIZED')), authedCall('b', rejected('UNAUTHORIZED'))]);
  for (const result of results) {
    assert.equal(result.reason.message, 'SESSION_LOST');
    assert.equal(result.reason.cause.message, 'UNAUTHORIZED');
  }
  assert.deepEqual(heard, ['SESSION_EXPIRED']);
  assert.equal(isSessionLost(), true);

  let made = 0;
  await assert.rejects(authedCall('c', () => { made += 1; return Promise.resolve(1); }), /SESSION_LOST/);
  assert.equal(made, 0);

  resetSessionRecovery();
  assert.equal(await authedCall('c', () => { made += 1; return Promise.resolve(1); }), 1);
  assert.equal(made, 1);
  unlisten();
});

test('a second auth error after a good renewal is passed on; no second renewal', async () => {
  refreshAnswers = [{ ok: true, expiresAt: 1 }];
  await assert.rejects(authedCall('x', rejected('UNAUTHORIZED: again')), /UNAUTHORIZED: again/);
  assert.equal(refreshCalls, 1);
  assert.equal(isSessionLost(), false);
});

test('failed renewals back off 30, 60, 120, 300, 300 s; a success starts again at 30 s', async () => {
  const heard = [];
  const unlisten = onSessionLost((reason) => heard.push(reason));
  const windows = [];
  const failWith = async (answer) => {
    refreshAnswers = [answer];
    await assert.rejects(authedCall('k', rejected('UNAUTHORIZED')), (error) => error.message === 'SESSION_BACKOFF');
    windows.push(backoffRemainingMs());
    // During the window the command is not made.
    let made = 0;
    await assert.rejects(authedCall('k', () => { made += 1; return Promise.resolve(); }), /SESSION_BACKOFF/);
    assert.equal(made, 0);
    now += backoffRemainingMs();
  };
  for (const answer of [{ ok: false, error: 'SERVER_BUSY' }, { ok: false, error: 'SERVER_UNREACHABLE' },
    new Error('auth.json unreadable'), { ok: false, error: 'ACCOUNT_CLOSED' }, { ok: false }]) await failWith(answer);
  assert.deepEqual(windows, [30000, 60000, 120000, 300000, 300000]);
  assert.deepEqual(heard, [], 'a transient failure never signs the player out');

  refreshAnswers = [{ ok: true, expiresAt: 5 }];
  assert.deepEqual(await refreshSessionOnce(), { ok: true, expiresAt: 5, role: null });
  windows.length = 0;
  await failWith({ ok: false, error: 'SERVER_BUSY' });
  assert.deepEqual(windows, [30000]);
  unlisten();
});

test('classifying renewal answers', () => {
  const cases = [
    [{ ok: true, expiresAt: 100, role: 'admin' }, { ok: true, expiresAt: 100, role: 'admin' }],
    [{ ok: true, expiresAt: 'soon', role: 3 }, { ok: true, expiresAt: null, role: null }],
    [{ ok: true }, { ok: true, expiresAt: null, role: null }],
    [{ ok: false, error: 'NO_REFRESH_TOKEN' }, { ok: false, kind: 'auth', reason: 'NO_REFRESH_TOKEN' }],
    [{ ok: false, error: 'NOT_LOGGED_IN: extra' }, { ok: false, kind: 'network', reason: 'NOT_LOGGED_IN: extra' }],
    [{ ok: false, error: '' }, { ok: false, kind: 'network', reason: 'UNKNOWN' }],
    [null, { ok: false, kind: 'network', reason: 'UNKNOWN' }],
  ];
  for (const [answer, expected] of cases) assert.deepEqual(classifyRefresh(answer), expected, JSON.stringify(answer));
});

test('renewDelayMs: 300 s before the expiry, never sooner than 30 s', () => {
  const at = 1_700_000_000_500;
  const secs = Math.floor(at / 1000);
  assert.equal(renewDelayMs(secs + 3600, at), 3_300_000);
  assert.equal(renewDelayMs(secs + 200, at), 30_000);
  assert.equal(renewDelayMs(secs - 10, at), 30_000);
});

// Fake timers: arming records the delay; `fire` runs the pending callback.
function fakeTimers() {
  const armed = [];
  let pending = null;
  return {
    armed,
    timers: {
      setTimeout: (fn, ms) => { armed.push(ms); pending = fn; return armed.length; },
      clearTimeout: () => { pending = null; },
    },
    fire: async () => {
      const fn = pending;
      pending = null;
      fn();
      // The fake bridge answers on the next turn; the renewal's chain settles before the one after.
      for (let turn = 0; turn < 3; turn += 1) await new Promise((resolve) => setImmediate(resolve));
    },
    get pending() { return pending; },
  };
}

test('the scheduler renews before expiry and re-arms by the outcome', async () => {
  const secs = Math.floor(now / 1000);
  const renewed = [];
  const clock = fakeTimers();
  const scheduler = createRefreshScheduler((expiresAt) => renewed.push(expiresAt), clock.timers);
  scheduler.schedule(secs + 3600);
  assert.deepEqual(clock.armed, [3_300_000]);

  refreshAnswers = [{ ok: true, expiresAt: secs + 7200 }];
  await clock.fire();
  assert.deepEqual(renewed, [secs + 7200]);
  assert.equal(clock.armed.at(-1), 6_900_000);

  refreshAnswers = [{ ok: true }];
  await clock.fire();
  assert.equal(clock.armed.at(-1), 30_000, 'no expiry: again in 30 s');

  refreshAnswers = [{ ok: false, error: 'SERVER_BUSY' }];
  await clock.fire();
  assert.equal(clock.armed.at(-1), BACKOFF_STEPS_MS[0]);
  await clock.fire();
  assert.equal(clock.armed.at(-1), BACKOFF_STEPS_MS[1]);
  assert.equal(isSessionLost(), false);

  const heard = [];
  const unlisten = onSessionLost((reason) => heard.push(reason));
  refreshAnswers = [{ ok: false, error: 'NOT_LOGGED_IN' }];
  const armedBefore = clock.armed.length;
  await clock.fire();
  assert.deepEqual(heard, ['NOT_LOGGED_IN']);
  assert.equal(clock.armed.length, armedBefore, 'not re-armed after the session ended');
  assert.equal(clock.pending, null);

  scheduler.schedule(secs + 3600);
  scheduler.stop();
  assert.equal(clock.pending, null);
  unlisten();
});
