// The loading spinner: a faint full ring with a glowing arc that turns once every 100 frames.

const SIZE = 140;
const CENTRE = 70;
const RADIUS = 56;
const FRAMES_PER_TURN = 100;

function drawFrame(context, frame) {
  context.clearRect(0, 0, SIZE, SIZE);
  context.beginPath();
  context.arc(CENTRE, CENTRE, RADIUS, 0, Math.PI * 2);
  context.lineCap = 'round';
  context.lineWidth = 8;
  context.strokeStyle = 'rgba(52, 209, 200, 0.20)';
  context.stroke();

  const start = (frame / FRAMES_PER_TURN) * Math.PI * 2;
  context.beginPath();
  context.arc(CENTRE, CENTRE, RADIUS, start, start + 0.6 * Math.PI);
  context.lineWidth = 6;
  context.strokeStyle = '#34d1c8';
  context.shadowBlur = 14;
  context.shadowColor = 'rgba(52, 209, 200, 0.7)';
  context.stroke();
  context.shadowBlur = 0;
}

// Starts the spinner on the canvas; answers the function that stops it.
export function startCanvasSpinner(canvas) {
  const context = canvas && typeof canvas.getContext === 'function' ? canvas.getContext('2d') : null;
  if (!context || typeof globalThis.requestAnimationFrame !== 'function') return () => {};
  let frame = 0;
  let pending = 0;
  let stopped = false;
  const step = () => {
    if (stopped) return;
    drawFrame(context, frame);
    frame += 1;
    pending = globalThis.requestAnimationFrame(step);
  };
  pending = globalThis.requestAnimationFrame(step);
  return () => {
    stopped = true;
    globalThis.cancelAnimationFrame(pending);
  };
}
