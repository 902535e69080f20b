// Pollers that rest while the launcher window is off screen (minimised, on another desktop or
// hidden to the tray). The page's visibility state is the only signal.
import { createPoller } from './poller.js';

function defaultIsHidden() {
  return typeof document !== 'undefined' && document.visibilityState === 'hidden';
}

function defaultTarget() {
  return typeof document !== 'undefined' ? document : null;
}

export function isWindowHidden() {
  return defaultIsHidden();
}

export function watchVisibility(callback, target = defaultTarget()) {
  if (!target || typeof target.addEventListener !== 'function') return () => {};
  target.addEventListener('visibilitychange', callback);
  return () => target.removeEventListener('visibilitychange', callback);
}

// `deps` lets a test give its own hidden test and event target.
export function createVisiblePoller(fn, intervalMs, deps = {}) {
  const isHidden = deps.isHidden || defaultIsHidden;
  const target = 'target' in deps ? deps.target : defaultTarget();
  let period = intervalMs;
  let started = false;
  let unwatch = null;
  let poller = null;

  const call = () => {
    try {
      const result = fn();
      if (result && typeof result.catch === 'function') result.catch(() => {});
    } catch (_) { /* a failing call does not stop the loop */ }
  };
  const arm = () => {
    if (poller) return;
    poller = createPoller(fn, period);
    poller.start(period);
  };
  const disarm = () => {
    if (!poller) return;
    poller.stop();
    poller = null;
  };
  const onVisibilityChange = () => {
    if (!started) return;
    if (isHidden()) {
      disarm();
    } else {
      arm();
      call();
    }
  };

  return {
    start(periodMs = intervalMs) {
      if (started) return;
      started = true;
      period = periodMs;
      unwatch = watchVisibility(onVisibilityChange, target);
      if (!isHidden()) arm();
    },
    stop() {
      if (!started) return;
      started = false;
      if (unwatch) unwatch();
      unwatch = null;
      disarm();
    },
    setPeriod(periodMs) {
      if (periodMs === period) return;
      period = periodMs;
      if (started && !isHidden()) {
        disarm();
        arm();
      }
    },
    isStarted() {
      return started;
    },
  };
}
