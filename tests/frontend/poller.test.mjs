// Pollers on fake timers.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { createPoller } from '../../frontend/modules/poller.js';
import { createVisiblePoller } from '../../frontend/modules/visibility.js';

beforeEach(() => mock.timers.enable({ apis: ['setInterval', 'setTimeout'] }));
afterEach(() => mock.timers.reset());

test('a poller ticks every period from start, ignores a second start and restarts after stop', () => {
  let ticks = 0;
  const poller = createPoller(() => { ticks += 1; if (ticks === 2) throw new Error('tick failed'); }, 1000);
  poller.start();
  poller.start(100);
  assert.equal(ticks, 0, 'no call at once');
  mock.timers.tick(999);
  assert.equal(ticks, 0);
  mock.timers.tick(1);
  assert.equal(ticks, 1);
  mock.timers.tick(2000);
  assert.equal(ticks, 3, 'one timer, the first period, and a failing tick does not stop it');
  poller.stop();
  mock.timers.tick(5000);
  assert.equal(ticks, 3);
  poller.start(500);
  mock.timers.tick(500);
  assert.equal(ticks, 4);
  poller.stop();
});

test('an asynchronous tick that rejects does not stop the poller', async () => {
  let ticks = 0;
  const poller = createPoller(() => { ticks += 1; return Promise.reject(new Error('offline')); }, 100);
  poller.start();
  mock.timers.tick(300);
  await Promise.resolve();
  assert.equal(ticks, 3);
  poller.stop();
});

function visibleHarness() {
  const target = new EventTarget();
  const view = { hidden: false };
  const change = (hidden) => {
    view.hidden = hidden;
    target.dispatchEvent(new Event('visibilitychange'));
  };
  return { deps: { isHidden: () => view.hidden, target }, change, view };
}

test('a visible poller started while hidden waits for the window, then calls at once and every period', () => {
  const { deps, change, view } = visibleHarness();
  view.hidden = true;
  let calls = 0;
  const poller = createVisiblePoller(() => { calls += 1; }, 1000, deps);
  poller.start();
  assert.equal(poller.isStarted(), true);
  mock.timers.tick(5000);
  assert.equal(calls, 0);
  change(false);
  assert.equal(calls, 1, 'called at once when shown');
  mock.timers.tick(1000);
  assert.equal(calls, 2);
  change(true);
  mock.timers.tick(3000);
  assert.equal(calls, 2, 'resting while hidden');
  poller.stop();
  change(false);
  assert.equal(calls, 2, 'changes after stop are ignored');
  assert.equal(poller.isStarted(), false);
});

test('setPeriod keeps the phase for the same period and re-arms for a new one', () => {
  const { deps, change } = visibleHarness();
  let calls = 0;
  const poller = createVisiblePoller(() => { calls += 1; }, 1000, deps);
  poller.start();
  mock.timers.tick(600);
  poller.setPeriod(1000);
  mock.timers.tick(400);
  assert.equal(calls, 1, 'phase kept');
  mock.timers.tick(600);
  poller.setPeriod(3000);
  mock.timers.tick(2999);
  assert.equal(calls, 1, 'next tick one full new period later');
  mock.timers.tick(1);
  assert.equal(calls, 2);

  change(true);
  poller.setPeriod(500);
  mock.timers.tick(5000);
  assert.equal(calls, 2, 'nothing armed while hidden');
  change(false);
  assert.equal(calls, 3);
  mock.timers.tick(500);
  assert.equal(calls, 4, 'the new period once shown');
  poller.stop();
});
