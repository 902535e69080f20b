// Toasts (at most five, the oldest removed at once) and the one download progress toast.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setBody, nextFrame } from './dom.mjs';

const { showToast, TOAST_MAX } = await import('../../frontend/modules/toast.js');
const { createProgressToast } = await import('../../frontend/modules/progress-toast.js');

const messages = () => Array.from(document.querySelectorAll('#toastContainer .toast-msg'), (node) => node.textContent);

test('a toast holds its message as text, its type class and the icon only when given', async () => {
  setBody('');
  const plain = showToast('<b>not markup</b>', undefined, { duration: 300 });
  assert.equal(plain.className, 'toast toast-info');
  assert.equal(plain.querySelector('.toast-msg').textContent, '<b>not markup</b>');
  assert.equal(plain.querySelector('b'), null);
  assert.equal(plain.querySelector('.toast-icon'), null);
  const warned = showToast('careful', 'warn', { icon: '<svg class="i"></svg>', duration: 300 });
  assert.ok(warned.classList.contains('toast-warn'));
  assert.ok(warned.querySelector('.toast-icon svg.i'));
  await nextFrame();
  assert.ok(plain.classList.contains('toast-in'), 'entry class on the next frame');
});

test('the sixth toast removes the oldest at once, even while that one is leaving', () => {
  setBody('');
  const first = showToast('t1', 'info', { duration: 300 });
  for (let n = 2; n <= TOAST_MAX; n += 1) showToast(`t${n}`, 'info', { duration: 300 });
  // The oldest is in its exit animation, which never ends here: eviction must not wait for it.
  first.classList.add('toast-out');
  showToast('t6', 'info', { duration: 300 });
  assert.equal(first.isConnected, false);
  assert.deepEqual(messages(), ['t2', 't3', 't4', 't5', 't6']);
  for (let n = 7; n <= 9; n += 1) showToast(`t${n}`, 'info', { duration: 300 });
  assert.deepEqual(messages(), ['t5', 't6', 't7', 't8', 't9']);
});

test('a toast leaves after its duration; a click calls onClick and dismisses it', async () => {
  setBody('');
  const quick = showToast('bye', 'success', { duration: 5 });
  await new Promise((resolve) => setTimeout(resolve, 20));
  assert.ok(quick.classList.contains('toast-out'));
  quick.dispatchEvent(new window.Event('animationend'));
  assert.equal(quick.isConnected, false);

  let clicks = 0;
  const clickable = showToast('open', 'info', { onClick: () => { clicks += 1; }, duration: 300 });
  clickable.click();
  assert.equal(clicks, 1);
  assert.ok(clickable.classList.contains('toast-out'));
});

test('the progress toast escapes its texts and keeps its ids under the prefix', () => {
  setBody('');
  const toast = createProgressToast({ title: '<i>Update</i>', idPrefix: 'launchToast', closable: false });
  assert.equal(toast.el.querySelector('.update-toast-title').textContent, '<i>Update</i>');
  assert.equal(toast.el.querySelector('i'), null);
  for (const id of ['launchToastProgress', 'launchToastBarFill', 'launchToastBytes', 'launchToastSpeed']) {
    assert.ok(document.getElementById(id), id);
  }
  assert.equal(toast.el.getAttribute('role'), 'status');
  assert.ok(toast.el.classList.contains('update-toast--visible'));
  assert.ok(toast.el.querySelector('.update-toast-close').classList.contains('update-toast-section--hidden'));
  assert.equal(toast.el.querySelector('.update-toast-version'), null, 'no subtitle element without a subtitle');
  assert.ok(document.getElementById('launchToastProgress').classList.contains('update-toast-section--hidden'),
    'no bar until a number arrives');
});

test('progress updates: clamped one-decimal fill, line and ETA joined, subtitle made on first use', () => {
  setBody('');
  const toast = createProgressToast({ title: 'Download' });
  // The width is written with one decimal; the style object reads it back normalised.
  const fill = () => {
    const { width } = document.getElementById('updateToastBarFill').style;
    assert.match(width, /%$/);
    return Number.parseFloat(width);
  };
  const left = () => document.getElementById('updateToastBytes').textContent;
  for (const [value, width] of [[42.26, 42.3], [120, 100], [-5, 0], ['x', 0], [undefined, 0], ['7.04', 7]]) {
    toast.setProgress(value);
    assert.equal(fill(), width, String(value));
  }
  assert.equal(document.getElementById('updateToastProgress').classList.contains('update-toast-section--hidden'), false);

  toast.setEta('2 min');
  assert.equal(left(), '2 min', 'the ETA alone while there is no line');
  toast.setLine('12 / 40 MB');
  assert.equal(left(), '12 / 40 MB · 2 min');
  toast.setEta('');
  assert.equal(left(), '12 / 40 MB');
  toast.setSpeed('3 MB/s');
  assert.equal(document.getElementById('updateToastSpeed').textContent, '3 MB/s');

  toast.setSubtitle('0.5.4');
  toast.setSubtitle('0.5.5');
  const subtitles = toast.el.querySelectorAll('.update-toast-version');
  assert.equal(subtitles.length, 1);
  assert.equal(subtitles[0].textContent, '0.5.5');
});

test('closing acts once, and the close button calls onClose instead when one is given', () => {
  setBody('');
  let asked = 0;
  const offered = createProgressToast({ title: 'Update', onClose: () => { asked += 1; } });
  offered.el.querySelector('.update-toast-close').click();
  assert.equal(asked, 1);
  assert.ok(offered.el.classList.contains('update-toast--visible'), 'the caller decides');

  const plain = createProgressToast({ title: 'Update', idPrefix: 'other' });
  plain.el.querySelector('.update-toast-close').click();
  assert.equal(plain.el.classList.contains('update-toast--visible'), false);
  plain.close();
  plain.el.dispatchEvent(new window.Event('transitionend'));
  assert.equal(plain.el.isConnected, false);
});
