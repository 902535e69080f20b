// The dialog manager: one stack, a focus trap on the top dialog, Escape before every other key
// handler, and the confirmation question.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { setBody, press } from './dom.mjs';

const { openDialog, closeDialog, isTopDialog, focusableIn, confirmInDialog, hasOpenDialog } =
  await import('../../frontend/modules/dialog.js');
const { initKeyboardShortcuts } = await import('../../frontend/modules/keyboard-shortcuts.js');

const byId = (id) => document.getElementById(id);

// A page with the overlays the global Escape closes, behind two dialogs.
const PAGE = `
  <button id="opener">open</button>
  <aside id="profilePanel"><button id="inPanel">x</button></aside>
  <div id="ssFullscreen" class="hidden"></div>
  <div id="sessionRecap" class="hidden"></div>
  <div id="outer" class="dialog hidden">
    <button id="o1">first</button>
    <div class="hidden"><button id="oHiddenClass">skipped</button></div>
    <div hidden><input id="oHiddenAttr"></div>
    <button id="oDisabled" disabled>off</button>
    <span id="oTabbable" tabindex="0">tab</span>
    <span tabindex="-1">no</span>
    <a id="oLink" href="#">link</a>
  </div>
  <div id="inner" class="dialog hidden"><p>Nothing to focus.</p></div>
  <div id="ask" class="dialog hidden"><button id="yes">yes</button><button id="no">no</button></div>`;

beforeEach(() => {
  while (hasOpenDialog()) {
    for (const id of ['outer', 'inner', 'ask']) closeDialog(byId(id));
  }
  setBody(PAGE);
});

test('focusable controls skip disabled, untabbable and hidden ones, in document order', () => {
  assert.deepEqual(focusableIn(byId('outer')).map((element) => element.id), ['o1', 'oTabbable', 'oLink']);
  // The root's own hidden class is not looked at: opening is about to remove it.
  assert.equal(focusableIn(byId('outer')).length, 3);
  assert.deepEqual(focusableIn(null), []);
});

test('opening twice keeps one entry; closing hides, gives the focus back and calls onClose once', () => {
  byId('opener').focus();
  let closes = 0;
  const first = openDialog(byId('outer'), { onClose: () => { closes += 1; } });
  const second = openDialog(byId('outer'), { onClose: () => { closes += 100; } });
  assert.equal(first, second);
  assert.equal(byId('outer').classList.contains('hidden'), false);
  assert.equal(document.activeElement.id, 'o1');
  assert.ok(isTopDialog(byId('outer')));

  const inner = openDialog(byId('inner'));
  assert.equal(document.activeElement, byId('inner'), 'a dialog without controls takes the focus itself');
  assert.equal(byId('inner').tabIndex, -1);
  assert.ok(isTopDialog(byId('inner')) && !isTopDialog(byId('outer')));

  // Closing the outer one first takes it out of the stack wherever it stands.
  first.close();
  first.close();
  assert.equal(closes, 1);
  assert.ok(byId('outer').classList.contains('hidden'));
  assert.ok(isTopDialog(byId('inner')));
  inner.close();
  assert.equal(hasOpenDialog(), false);
  assert.equal(openDialog(null), null);
});

test('closing a dialog whose opener left the page leaves the focus where it is', () => {
  byId('opener').focus();
  const handle = openDialog(byId('outer'));
  byId('opener').remove();
  byId('oLink').focus();
  handle.close();
  assert.equal(document.activeElement.id, 'oLink');
});

test('Tab wraps inside the top dialog in both directions and does nothing in a dialog without controls', () => {
  openDialog(byId('outer'));
  byId('oLink').focus();
  assert.equal(press('Tab').defaultPrevented, true);
  assert.equal(document.activeElement.id, 'o1');
  assert.equal(press('Tab', { shiftKey: true }).defaultPrevented, true);
  assert.equal(document.activeElement.id, 'oLink');
  byId('oTabbable').focus();
  assert.equal(press('Tab').defaultPrevented, false, 'inside the dialog Tab moves normally');
  // Focus outside the dialog comes back in at the first control.
  byId('opener').focus();
  press('Tab', { target: byId('opener') });
  assert.equal(document.activeElement.id, 'o1');

  openDialog(byId('inner'));
  assert.equal(press('Tab').defaultPrevented, true);
  assert.equal(document.activeElement, byId('inner'));
});

test('Escape closes only the top dialog and never reaches the overlays behind it', () => {
  initKeyboardShortcuts();
  openDialog(byId('outer'));
  openDialog(byId('inner'));
  const event = press('Escape');
  assert.equal(event.defaultPrevented, true);
  assert.ok(byId('inner').classList.contains('hidden'));
  assert.equal(byId('outer').classList.contains('hidden'), false);
  assert.equal(byId('profilePanel').classList.contains('hidden'), false, 'the profile panel stays');

  press('Escape');
  assert.ok(byId('outer').classList.contains('hidden'));
  assert.equal(byId('profilePanel').classList.contains('hidden'), false);

  // With no dialog left, the global shortcut closes the profile panel.
  byId('inPanel').focus();
  press('Escape');
  assert.ok(byId('profilePanel').classList.contains('hidden'));
});

test('a dialog that must be finished ignores Escape, and nothing behind it closes', () => {
  initKeyboardShortcuts();
  byId('ssFullscreen').classList.remove('hidden');
  byId('profilePanel').classList.add('hidden');
  openDialog(byId('outer'), { escapable: false });
  assert.equal(press('Escape').defaultPrevented, true);
  assert.equal(byId('outer').classList.contains('hidden'), false);
  assert.equal(byId('ssFullscreen').classList.contains('hidden'), false);
  closeDialog(byId('outer'));
  press('Escape', { target: document.body });
  assert.ok(byId('ssFullscreen').classList.contains('hidden'));
});

test('confirmInDialog answers after the dialog is hidden, and removes its listeners', async () => {
  const cases = [
    ['confirm', () => byId('yes').click(), true],
    ['cancel', () => byId('no').click(), false],
    ['escape', () => press('Escape'), false],
  ];
  for (const [name, act, expected] of cases) {
    const answer = confirmInDialog(byId('ask'), byId('yes'), byId('no'));
    assert.equal(byId('ask').classList.contains('hidden'), false, name);
    act();
    assert.equal(await answer, expected, name);
    assert.ok(byId('ask').classList.contains('hidden'), name);
  }
  // The listeners went with the dialog: a later click opens nothing and answers nothing.
  byId('yes').click();
  assert.equal(hasOpenDialog(), false);
});

test('confirmInDialog without one of its elements, or on a dialog already open, answers false at once', async () => {
  assert.equal(await confirmInDialog(byId('ask'), byId('yes'), null), false);
  assert.ok(byId('ask').classList.contains('hidden'), 'nothing was shown');
  const first = confirmInDialog(byId('ask'), byId('yes'), byId('no'));
  assert.equal(await confirmInDialog(byId('ask'), byId('yes'), byId('no')), false);
  byId('yes').click();
  assert.equal(await first, true, 'the first question keeps its own answer');
});
