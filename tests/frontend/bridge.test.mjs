// The command bridge loaded as the pages load it, with a recording host or none.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import vm from 'node:vm';
import { readFileSync } from 'node:fs';

const source = readFileSync(new URL('../../frontend/launcherBridge.js', import.meta.url), 'utf8');
const plain = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
const settle = () => new Promise((resolve) => setImmediate(resolve));

function loadBridge(host, location = { hostname: 'app', protocol: 'kelvaran:' }) {
  const consoleErrors = [];
  const context = { __KELVARAN_HOST__: host, location, console: { error: (...parts) => consoleErrors.push(parts.join(' ')) } };
  context.window = context;
  vm.createContext(context);
  vm.runInContext(source, context);
  return { launcher: context.launcher, consoleErrors, context };
}

function recordingHost({ answer = () => Promise.resolve('answer'), topLevelOnly = false, listen } = {}) {
  const calls = [];
  const invoke = (...callArgs) => {
    calls.push(callArgs);
    return answer(...callArgs);
  };
  const host = topLevelOnly ? { invoke } : { core: { invoke } };
  if (listen) host.event = { listen };
  return { host, calls };
}

test('each method sends its command with the keys normalised as the command expects', async () => {
  const cases = [
    ['getAppVersion', [], 'get_app_version', undefined],
    ['kelvaranLogin', ['  steve  '], 'kelvaran_login', { username: 'steve', password: '' }],
    ['kelvaranLogin', ['steve', 'pw', ''], 'kelvaran_login', { username: 'steve', password: 'pw', modeId: '' }],
    ['kelvaranLogin', ['steve', 0, 7], 'kelvaran_login', { username: 'steve', password: '' }],
    ['setUserRam', [3000.6], 'set_user_ram', { ramMb: 3001 }],
    ['setUserRam', [2.5], 'set_user_ram', { ramMb: 3 }],
    ['setUserRam', ['lots'], 'set_user_ram', { ramMb: 2048 }],
    ['setUserRam', [0], 'set_user_ram', { ramMb: 2048 }],
    ['setGameResolution', [undefined, 720], 'set_game_resolution', { width: 854, height: 720 }],
    ['windowMinimize', [''], 'window_minimize', {}],
    ['windowClose', ['main'], 'window_close', { label: 'main' }],
    ['launch', [], 'launch', { modeId: '' }],
    ['launch', ['survival', ''], 'launch', { modeId: 'survival' }],
    ['launch', ['survival', 'development'], 'launch', { modeId: 'survival', environment: 'development' }],
    ['rateCard', ['survival'], 'rate_card', { modeId: 'survival', vote: null }],
    ['estimateDownload', ['survival'], 'estimate_download', { modeId: 'survival', modsBytes: null, baseBytes: null }],
    ['setHighPerformanceGpu', ['true'], 'set_high_performance_gpu', { enabled: false }],
    ['setHighPerformanceGpu', [true], 'set_high_performance_gpu', { enabled: true }],
    ['createChatGroup', ['crew', [7, 'bob']], 'create_chat_group', { name: 'crew', members: ['7', 'bob'] }],
    ['createChatGroup', ['crew', 'bob'], 'create_chat_group', { name: 'crew', members: [] }],
    ['setCardFavourite', ['survival', 'yes'], 'set_card_favourite', { modeId: 'survival', favourite: true }],
    ['setInstallationPath', ['/games'], 'set_installation_path', { newPath: '/games' }],
    ['loadPrivateThumbnail', [], 'load_private_thumbnail', {}],
    ['openExternal', [null], 'open_external', { url: null }],
    ['getChatMessages', [5], 'get_chat_messages', {}],
    ['getChatMessages', ['general'], 'get_chat_messages', { channel: 'general' }],
    ['writeGameKeybindings', ['survival', 'x'], 'write_game_keybindings', { modeId: 'survival', bindings: [] }],
    ['prepareCrashReport', [null, ['a', 2]], 'prepare_crash_report', { logLines: ['a', '2'] }],
    ['openMain', [], 'kelvaran_open_main', undefined],
  ];
  for (const [method, params, command, expected] of cases) {
    const { host, calls } = recordingHost();
    const { launcher } = loadBridge(host);
    assert.equal(await launcher[method](...params), 'answer');
    assert.equal(calls.length, 1);
    const [sentCommand, sentArgs, ...rest] = calls[0];
    assert.equal(sentCommand, command, method);
    assert.deepEqual(rest, []);
    if (expected === undefined) {
      assert.equal(calls[0].length, 1, `${method} sends no argument record`);
    } else {
      assert.deepEqual(Object.keys(sentArgs).sort(), Object.keys(expected).sort(), `${method}(${JSON.stringify(params)}) keys`);
      assert.deepEqual(plain(sentArgs), expected, `${method}(${JSON.stringify(params)})`);
    }
  }
});

test('answers and rejections pass through unchanged; an invoke that throws gives a rejected promise', async () => {
  const { host } = recordingHost({ answer: () => Promise.reject('NOT_IMPLEMENTED: get_modes') });
  const { launcher } = loadBridge(host);
  await assert.rejects(launcher.getModes(), (reason) => reason === 'NOT_IMPLEMENTED: get_modes');

  const boom = new Error('transport down');
  const throwing = loadBridge({ core: { invoke: () => { throw boom; } } }).launcher;
  const pending = throwing.getAppVersion();
  assert.equal(typeof pending.then, 'function');
  await assert.rejects(pending, (reason) => reason === boom);
});

test('a host with only a top-level invoke serves commands; without listen, subscriptions stay silent', async () => {
  const { host, calls } = recordingHost({ topLevelOnly: true });
  const { launcher } = loadBridge(host);
  assert.equal(launcher.__bridgeError, undefined);
  assert.equal(await launcher.getFriends(), 'answer');
  assert.equal(calls[0][0], 'get_friends');
  const unlisten = launcher.onLog(() => assert.fail('never called'));
  assert.equal(typeof unlisten, 'function');
  unlisten();
  unlisten();
});

test('subscriptions hand over the payload, survive a throwing callback and end once', async () => {
  const handlers = [];
  let unlistenCalls = 0;
  const listen = (event, handler) => {
    handlers.push([event, handler]);
    return Promise.resolve(() => { unlistenCalls += 1; throw new Error('host unlisten failed'); });
  };
  const { launcher } = loadBridge(recordingHost({ listen }).host);
  const seen = [];
  const unlisten = launcher.onClientState((payload) => {
    seen.push(payload);
    if (seen.length === 1) throw new Error('callback failure');
  });
  await settle();
  assert.equal(handlers[0][0], 'launcher://client_state');
  handlers[0][1]({ event: 'launcher://client_state', payload: { running: true, pid: 4 } });
  handlers[0][1]({ event: 'launcher://client_state', payload: { running: false, crashed: false } });
  assert.deepEqual(plain(seen), [{ running: true, pid: 4 }, { running: false, crashed: false }]);
  unlisten();
  unlisten();
  assert.equal(unlistenCalls, 1);
  handlers[0][1]({ payload: 'late' });
  assert.equal(seen.length, 2, 'no callback after unlisten');
});

test('an unlisten before the host confirms ends the subscription once it does; a refusal stays silent', async () => {
  let confirm;
  let unlistenCalls = 0;
  let handler;
  const listen = (event, h) => {
    handler = h;
    return new Promise((resolve) => { confirm = () => resolve(() => { unlistenCalls += 1; }); });
  };
  const { launcher } = loadBridge(recordingHost({ listen }).host);
  let called = false;
  const unlisten = launcher.onSpeed(() => { called = true; });
  unlisten();
  confirm();
  await settle();
  assert.equal(unlistenCalls, 1);
  handler({ payload: 1000 });
  assert.equal(called, false);

  const refused = loadBridge(recordingHost({ listen: () => Promise.reject(new Error('denied')) }).host).launcher;
  const silent = refused.onLog(() => assert.fail('never called'));
  await settle();
  silent();
  const throwsAtOnce = loadBridge(recordingHost({ listen: () => { throw new Error('denied'); } }).host).launcher;
  assert.equal(typeof throwsAtOnce.onLog(() => {}), 'function');
});

test('the bridge object cannot be changed', () => {
  const { launcher, context } = loadBridge(recordingHost().host);
  const original = launcher.getAppVersion;
  assert.throws(() => vm.runInContext('"use strict"; window.launcher.getAppVersion = () => 1;', context), { name: 'TypeError' });
  assert.throws(() => vm.runInContext('"use strict"; window.launcher.extra = 1;', context), { name: 'TypeError' });
  assert.throws(() => vm.runInContext('"use strict"; delete window.launcher.getModes;', context), { name: 'TypeError' });
  assert.throws(() => vm.runInContext('"use strict"; window.launcher = {};', context), { name: 'TypeError' });
  assert.equal(launcher.getAppVersion, original);
  assert.equal(typeof launcher.getModes, 'function');
  assert.equal(context.launcher, launcher);
});

test('without a host the stub answers every method harmlessly', async () => {
  const { launcher, consoleErrors } = loadBridge(undefined);
  assert.deepEqual(consoleErrors, [], 'silent outside loopback and plain http');
  const methods = Object.keys(launcher).filter((name) => typeof launcher[name] === 'function');
  assert.equal(methods.length, 101);
  assert.equal(launcher.__bridgeError, 'BRIDGE_UNAVAILABLE');
  assert.match(launcher.__bridgeError, /^[A-Z]+(_[A-Z]+)*$/);

  const answers = [
    ['getAppVersion', ''],
    ['getCardPage', { ok: false, error: 'bridge_unavailable' }],
    ['checkForUpdate', { available: false, checked: false, error: 'BRIDGE_UNAVAILABLE' }],
    ['getAuthStatus', { loggedIn: false, profileName: null, profileId: null }],
    ['pollDiscordResult', { ok: false, expired: true }],
    ['verifyServerAfterLogin', { reachable: true }],
    ['getUserRam', 2048],
    ['getSystemRam', 8192],
    ['getHighPerformanceGpu', true],
    ['selectInstallationFolder', null],
    ['getGameResolution', { width: 854, height: 480, fullscreen: false, configured: false }],
    ['cleanupUnusedVersions', { cleaned: 0, freed_mb: 0, versions: [] }],
    ['getChatUnread', { ok: false, channels: {} }],
    ['readGameOptions', { exists: false, bindings: [], format: 'modern' }],
    ['getAccountUrls', { registerUrl: null, resetPasswordUrl: null, skinBaseUrl: null, skinGender: null }],
    ['setTrayLabels', undefined],
    ['logout', false],
  ];
  for (const [method, expected] of answers) {
    assert.deepEqual(plain(await launcher[method]('x')), expected, method);
  }
  for (const method of ['loadPrivateThumbnail', 'estimateDownload', 'prepareCrashReport']) {
    await assert.rejects(launcher[method](), (error) => error.message === 'bridge_unavailable', method);
  }
  const first = await launcher.getModes();
  first.modes.push('changed');
  const second = await launcher.refreshManifest();
  assert.deepEqual(plain(second), {
    configVersion: null, displayName: null, minecraftVersion: null, authServer: null, modes: [],
    manifestUrl: null, registerUrl: null, resetPasswordUrl: null, discordAppId: null,
  });
  assert.deepEqual(plain(await launcher.getModes()).modes, [], 'each answer is a fresh copy');
  const unlisten = launcher.onSessionResumed(() => assert.fail('never called'));
  assert.equal(unlisten(), undefined);
});

test('the stub says so on the console when served from loopback or over plain http', () => {
  for (const location of [{ hostname: '127.0.0.1', protocol: 'http:' }, { hostname: 'localhost', protocol: 'https:' },
    { hostname: 'example.test', protocol: 'http:' }]) {
    const { consoleErrors } = loadBridge(undefined, location);
    assert.equal(consoleErrors.length, 1, JSON.stringify(location));
    assert.match(consoleErrors[0], /^\[launcherBridge\] .*invoke/);
  }
});

test('the written contract names exactly the methods the bridge has', () => {
  const contract = readFileSync(new URL('../../frontend/launcher.d.ts', import.meta.url), 'utf8');
  const body = contract.slice(contract.indexOf('interface LauncherBridge'), contract.indexOf('declare global'));
  const declared = [...body.matchAll(/^\s+(\w+)\(/gm)].map((match) => match[1]).sort();
  const { launcher } = loadBridge(recordingHost().host);
  assert.deepEqual(declared, Object.keys(launcher).sort());
});
