// The two pages in headless chromium: their regions, language switching, start-up, error
// surfacing, and the stub path when no host is present.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startLauncher, launchBrowser, openPage, serveFrontendStatically, waitFor } from './harness.mjs';

const words = (text) => text.trim().split(/\s+/);

const AUTH_IDS = words(`
  langBtn themeToggleBtn walletBtn serverBtn winMin winClose walletOverlay walletCloseBtn walletList walletEmpty
  errorPanel errorPanelOverlay errorPanelClose errorPanelMessage login-form credentialStep username password
  togglePassword eyeOpen eyeClosed resetPassword message lockProgress lockProgressBar staySignedIn loginBtn
  createAccount discordBtn websiteSsoBtn totpStep totpCode totpMessage totpSubmitBtn totpBackBtn loadingOverlay
  loadingCanvas updateSection updateSectionVersion updateSectionFill updateSectionLabel updateSectionSpeed
  updateSectionBytes`);

const LAUNCHER_IDS = words(`
  tbSub updateBtn updateBtnLabel langBtn themeToggleBtn notifBellBtn notifBadge statusDot tbMin tbMax tbClose
  navPlay navNews navFriends navFriendsBadge navChat navChatBadge navSettings navAbout skinBtn sidebarSkinHead
  sidebarUsername logoutBtn updateBanner updateBannerMsg updateBannerNotes updateBannerLater updateBannerInstall
  viewPlay heroVideo offlineBanner offlineBannerRetry offlineBannerClose heroContent tbSearch tbSearchClear
  tbProfile tbSkinHead tbAvatarFallback tbAvatarInitial tbUsername playingStatus playingStatusText ssOpenBtn
  friendsSection friendsCount openFriendsPanel friendsArrowLeft friendsRow friendsArrowRight modeSections
  legalNotice playBtn errorPanel errorPanelOverlay closeErrorBtn errorPanelMessage friendsView closeFriendsView
  fvTabPending fvTabPendingBadge fvAddRow fvAddInput fvAddBtn fvAddFeedback friendsViewList cardPage viewNews
  newsArticles viewChat chatCreateGroupBtn chatViewList chatViewConv chatViewEmpty chatViewThread
  chatViewConvHeader chatMsgList chatNotice chatInput chatSendBtn viewAbout aboutVersion aboutCreditsSection
  aboutCredits aboutLoaders viewServers server-auth server-website server-site-maj refreshServersBtn
  viewSettings installPathInput installPathBtn ramDisplay ramSlider resolutionSelect resolutionCustomRow
  resCustomWidth resCustomHeight gpuPreferenceRow highPerformanceGpuToggle jvmArgsInput kbModeSelect kbSaveBtn
  kbStatus kbTable toggleLogs openLogs openConfig reportProblemBtn openDiagBtn crashHistoryList
  clearCrashHistoryBtn musicPlayer musicTitle musicPrev musicPlay musicNext musicVolume musicViz musicAudio
  viewDiag diagBackBtn diagRunBtn diagTableBody profilePanel profilePanelOverlay closeProfileBtn
  profileSkinCanvas profileUsername profileHandle profileFriendsCount profilePlaytimeValue editSkinBtn
  viewAccountBtn profileLogoutBtn loadingOverlay loadingCanvas friendProfilePanel fpCloseBtn fpSkinCanvas
  fpStatusDot fpName fpSub fpActions notifPanel notifClearBtn notifList screenshotsView ssModeSelect
  ssRevealBtn ssCloseBtn ssStatus ssGrid ssFullscreen ssFullImg ssFullPrev ssFullName ssFullNext ssFullClose
  sessionRecap sessionRecapClose queueOverlay queueMode queuePlayers queueCountdown queueCancelBtn
  chatGroupDialog chatGroupNameInput chatGroupMemberList chatGroupCancelBtn chatGroupCreateBtn
  repairConfirmDialog repairConfirmTitle repairConfirmText repairConfirmCancel repairConfirmOk
  downloadConfirmDialog downloadConfirmTitle downloadConfirmText downloadConfirmEta downloadConfirmCancel
  downloadConfirmOk cardReportDialog cardReportTitle cardReportCategory cardReportMod cardReportText
  cardReportGoodFaith cardReportError cardReportCancel cardReportSend cardLightbox cardLightboxImg
  cardLightboxPrev cardLightboxName cardLightboxNext cardLightboxClose logsDialog logsDialogTitle logFilters
  toggleLogBlur exportLogsBtn copyLog clearLog closeLogs logBox crashDialog crashDialogTitle crashDialogMode
  crashDialogSub crashLogLines crashNoteInput crashPreviewBody crashDialogCopyLogs crashDialogClose
  crashDialogSend wizardOverlay wizardStep1 wizardTitle wizardStep1Next wizardStep2 wizardPathValue
  wizardPathBtn wizardRamSlider wizardRamLabel wizardStep2Back wizardStep2Next wizardStep3 wizardDoneBtn`);

let launcher;
let browser;

before(async () => {
  launcher = await startLauncher();
  browser = await launchBrowser({ extraArgs: ['--host-resolver-rules=MAP pages.kelvaran.test 127.0.0.1'] });
});

after(async () => {
  await browser?.close();
  await launcher?.stop();
});

// The loading overlay leaves the page once it is dismissed (2 s after the start), which a slow
// run can reach before the check: the ids of the overlay and of everything in it (the spinner and
// the update section) are then no longer counted.
const OVERLAY_IDS = words(`loadingOverlay loadingCanvas updateSection updateSectionVersion updateSectionFill
  updateSectionLabel updateSectionSpeed updateSectionBytes`);

async function missingIds(page, ids) {
  return page.evaluate(([list, overlayIds]) => {
    const dismissed = !document.getElementById('loadingOverlay');
    const counted = dismissed ? list.filter((id) => !overlayIds.includes(id)) : list;
    const missing = counted.filter((id) => document.querySelectorAll(`[id="${id}"]`).length !== 1);
    return missing;
  }, [ids, OVERLAY_IDS]);
}

test('both pages load without a console error and hold every region once', async () => {
  for (const [name, ids] of [['auth.html', AUTH_IDS], ['launcher.html', LAUNCHER_IDS]]) {
    const { page, errors } = await openPage(browser, launcher.pageUrl(name));
    await page.waitForFunction(() => document.documentElement.dataset.lang === 'fr' && window.launcher);
    assert.deepEqual(await missingIds(page, ids), [], name);
    assert.equal(await page.evaluate(() => Object.isFrozen(window.launcher) && !window.launcher.__bridgeError), true);
    await page.waitForTimeout(300);
    assert.deepEqual(errors, [], name);
    await page.close();
  }
});

test('the launcher page starts once, fills its version line and re-renders its texts on a language switch', async () => {
  const { page, errors } = await openPage(browser, launcher.pageUrl('launcher.html'));
  await page.waitForFunction(() => document.getElementById('tbSub').textContent === 'Version 0.5.3 - Early Access');
  const texts = () => page.evaluate(() => ({
    lang: document.documentElement.dataset.lang,
    play: document.querySelector('#navPlay [data-i18n]').textContent,
    friends: document.getElementById('friendsCount').textContent,
    placeholder: document.getElementById('fvAddInput').getAttribute('placeholder'),
    langLabel: document.getElementById('langBtn').getAttribute('aria-label'),
    fvContent: document.getElementById('fvAddInput').textContent,
    tos: document.querySelector('[data-i18n-html]').querySelectorAll('b').length,
  }));
  assert.deepEqual(await texts(), {
    lang: 'fr', play: 'Jouer', friends: '0 en ligne', placeholder: 'Pseudo du joueur',
    langLabel: 'Changer la langue', fvContent: '', tos: 1,
  });
  await page.evaluate(() => {
    window.langChanges = 0;
    document.addEventListener('launcher:langchange', () => { window.langChanges += 1; });
  });
  await page.click('#langBtn');
  assert.deepEqual(await texts(), {
    lang: 'en', play: 'Play', friends: '0 online', placeholder: "Player's username",
    langLabel: 'Change language', fvContent: '', tos: 1,
  });
  assert.equal(await page.evaluate(() => localStorage.getItem('auth_lang')), 'en');
  await page.click('#langBtn');
  await page.click('#langBtn');
  assert.equal(await page.evaluate(() => [window.langChanges, document.documentElement.dataset.lang].join()), '3,en');

  // The first-focus start does not run again on a later focus.
  const logLines = () => page.evaluate(() => document.getElementById('logBox').textContent.split('\n').length);
  const before = await logLines();
  await page.evaluate(() => { window.dispatchEvent(new Event('focus')); window.dispatchEvent(new Event('focus')); });
  await page.waitForTimeout(200);
  assert.equal(await logLines(), before);
  assert.match(await page.textContent('#logBox'), /\[Init\] UI ready/);
  await page.waitForFunction(() => !document.getElementById('loadingOverlay'));
  assert.deepEqual(errors, []);
  await page.evaluate(() => localStorage.removeItem('auth_lang'));
  await page.close();
});

test('the sign-in page applies its language to texts, attributes and title, and switches once per 300 ms', async () => {
  const { page, errors } = await openPage(browser, launcher.pageUrl('auth.html'));
  await page.waitForFunction(() => document.title === 'Connexion');
  const texts = () => page.evaluate(() => [document.title, document.getElementById('loginBtn').textContent,
    document.getElementById('username').getAttribute('placeholder'),
    document.getElementById('winClose').getAttribute('aria-label'), document.documentElement.dataset.lang]);
  assert.deepEqual(await texts(), ['Connexion', 'Se connecter', "Ton nom d'utilisateur", 'Fermer', 'fr']);
  await page.evaluate(() => { document.getElementById('langBtn').click(); document.getElementById('langBtn').click(); });
  assert.deepEqual(await texts(), ['Sign in', 'Sign in', 'Your username', 'Close', 'en']);
  await page.evaluate(() => localStorage.removeItem('auth_lang'));
  assert.deepEqual(errors, []);
  await page.close();
});

test('uncaught errors and rejections reach the log and the error panel', async () => {
  const { page } = await openPage(browser, launcher.pageUrl('launcher.html'));
  await page.waitForFunction(() => document.getElementById('tbSub').textContent.startsWith('Version 0.5.3'));
  const cases = [
    ['setTimeout(() => { throw new Error("boom"); })', 'boom'],
    ['setTimeout(() => { throw {}; })', 'JavaScript error'],
    ['Promise.reject("")', 'Unhandled promise rejection'],
    ['Promise.reject(new Error("lost"))', 'lost'],
    ['Promise.reject("NOT_IMPLEMENTED: x")', 'NOT_IMPLEMENTED: x'],
  ];
  for (const [script, shown] of cases) {
    await page.evaluate(() => document.getElementById('errorPanel').classList.add('hidden'));
    await page.evaluate(`(() => { ${script}; })()`);
    await page.waitForFunction(() => !document.getElementById('errorPanel').classList.contains('hidden'));
    assert.equal(await page.textContent('#errorPanelMessage'), shown, script);
    // Lines are drawn on the next animation frame: the time, the level, then the message.
    await page.waitForFunction((text) => document.getElementById('logBox').textContent.split('\n').at(-1)
      .endsWith(`] [error] [UI] ${text}`), shown);
  }
  await page.close();
});

test('without a host the pages render on the stub and the launcher shows its error panel', async () => {
  const server = await serveFrontendStatically();
  try {
    const { page, errors } = await openPage(browser, server.url('launcher.html'));
    await page.waitForFunction(() => !document.getElementById('errorPanel').classList.contains('hidden'));
    assert.equal(await page.evaluate(() => window.launcher.__bridgeError), 'BRIDGE_UNAVAILABLE');
    assert.match(await page.textContent('#errorPanelMessage'), /Redémarre le launcher/);
    assert.deepEqual(await missingIds(page, LAUNCHER_IDS), []);
    assert.equal(await page.textContent('#navPlay [data-i18n]'), 'Jouer');
    assert.equal(errors.length, 1, 'only the bridge says the host is missing');
    assert.match(errors[0], /\[launcherBridge\]/);

    const auth = await openPage(browser, server.url('auth.html'));
    await auth.page.waitForFunction(() => document.title === 'Connexion');
    assert.equal(await auth.page.evaluate(() => window.launcher.checkForUpdate().then((a) => a.error)), 'BRIDGE_UNAVAILABLE');
  } finally {
    await server.close();
  }
});

test('the sign-in page over plain http from a foreign host shows only the security line', async () => {
  const server = await serveFrontendStatically();
  try {
    const { page, errors } = await openPage(browser, server.url('auth.html', 'pages.kelvaran.test'));
    await waitFor(async () => (await page.evaluate(() => document.body.textContent.trim())) === 'Security Error: HTTPS required');
    assert.equal(await page.evaluate(() => document.body.children.length), 1);
    assert.equal(await page.evaluate(() => document.title), 'Sign in', 'nothing else started');
    assert.ok(errors.some((text) => /HTTPS required/.test(text)));
  } finally {
    await server.close();
  }
});
