// A start/stop repeating timer. Ticks are neither awaited nor serialised; a failing tick does not
// stop the timer. No back-off: a caller that needs one changes the period.

export function createPoller(fn, intervalMs) {
  let timer = null;
  const tick = () => {
    try {
      const result = fn();
      if (result && typeof result.catch === 'function') result.catch(() => {});
    } catch (_) { /* the next tick still comes */ }
  };
  return {
    start(periodMs = intervalMs) {
      if (timer !== null) return;
      timer = setInterval(tick, periodMs);
    },
    stop() {
      if (timer === null) return;
      clearInterval(timer);
      timer = null;
    },
  };
}
