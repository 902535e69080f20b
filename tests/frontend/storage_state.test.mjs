// Local storage access and the launcher page's shared state.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installStore } from './memory_store.mjs';
import {
  safeJsonParse, loadJson, saveJson, dropRemovedFeatureKeys, REMOVED_FEATURE_KEYS,
} from '../../frontend/modules/storage.js';
import * as state from '../../frontend/modules/state.js';

test('safeJsonParse keeps every parsed value and falls back only on missing or broken text', () => {
  const fallback = { fallback: true };
  const cases = [
    ['null', null],
    ['0', 0],
    ['"fr"', 'fr'],
    ['[1,2]', [1, 2]],
    ['{"a":', fallback],
    ['', fallback],
    [undefined, fallback],
    [null, fallback],
  ];
  for (const [text, expected] of cases) assert.deepEqual(safeJsonParse(text, fallback), expected, String(text));
});

test('reads and writes go through JSON and never fail the caller', () => {
  const data = installStore({ entries: { kelvaran_playtime: '{"survival":120}', broken: '{' } });
  assert.deepEqual(loadJson('kelvaran_playtime', {}), { survival: 120 });
  assert.deepEqual(loadJson('broken', []), []);
  assert.equal(loadJson('absent', 'x'), 'x');
  saveJson('kelvaran_crash_history', [{ modeId: 'survival' }]);
  assert.equal(data.get('kelvaran_crash_history'), '[{"modeId":"survival"}]');

  const cyclic = {};
  cyclic.self = cyclic;
  saveJson('cyclic', cyclic);
  saveJson('nothing', undefined);
  assert.equal(data.has('cyclic'), false);
  assert.equal(data.has('nothing'), false);

  installStore({ failing: true });
  assert.equal(loadJson('kelvaran_playtime', 'fallback'), 'fallback');
  saveJson('kelvaran_playtime', { a: 1 });
  dropRemovedFeatureKeys();
  delete globalThis.localStorage;
  assert.equal(loadJson('kelvaran_playtime', 'no store'), 'no store');
  saveJson('kelvaran_playtime', 1);
});

test('the keys of removed features are dropped, and dropping twice is harmless', () => {
  const data = installStore({ entries: { kelvaran_recent_modes: '[]', kelvaran_playtime: '{}' } });
  assert.deepEqual([...REMOVED_FEATURE_KEYS], ['kelvaran_recent_modes']);
  dropRemovedFeatureKeys();
  dropRemovedFeatureKeys();
  assert.deepEqual([...data.keys()], ['kelvaran_playtime']);
});

test('a change of account clears the role; the repair count never goes below zero', () => {
  state.setLoggedUsername('Steve');
  state.setLoggedRole('admin');
  state.setLoggedUsername('Steve');
  assert.equal(state.loggedRole, 'admin', 'same account keeps its role');
  state.setLoggedUsername('Alex');
  assert.equal(state.loggedRole, null);
  state.setLoggedRole('admin');
  state.setLoggedUsername('');
  assert.equal(state.loggedUsername, null);
  assert.equal(state.loggedRole, null);
  state.setLoggedRole('');
  assert.equal(state.loggedRole, null);
  state.setLoggedRole(42);
  assert.equal(state.loggedRole, null);

  state.endRepair();
  assert.equal(state.isRepairRunning(), false);
  state.beginRepair();
  state.beginRepair();
  state.endRepair();
  assert.equal(state.isRepairRunning(), true);
  state.endRepair();
  assert.equal(state.isRepairRunning(), false);
});
