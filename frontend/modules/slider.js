// Fill of the custom range inputs: the share left of the thumb, as the --slider-fill property.

function bound(text, fallback) {
  const number = Number(text);
  if (text === '' || text === null || text === undefined || !Number.isFinite(number) || number === 0) {
    return fallback;
  }
  return number;
}

export function updateSliderFill(input) {
  if (!input || !input.style) return;
  const min = bound(input.min, 0);
  const max = bound(input.max, 100);
  let share = 0;
  if (max > min) share = (Number(input.value) - min) / (max - min);
  let percent = share * 100;
  if (!Number.isFinite(percent)) percent = 0;
  percent = Math.min(100, Math.max(0, percent));
  input.style.setProperty('--slider-fill', `${percent}%`);
}
