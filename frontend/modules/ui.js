// The UI kit under one import: the element cache and page operations, the window controls, the
// motion preference and the log panel, with the log sanitiser.
export {
  els, initEls, setDotState, setActiveNav, showView, setCompactPanel, updateCompactMode, showErrorPanel,
  hideErrorPanel, safeOpenExternal, createAvatarImg, langFlagSvg,
} from './ui-dom.js';
export { initWindowControls, updateMaxButton, setupBasicHandlers } from './ui-window.js';
export { prefersReducedMotion, applyHeroVideo } from './ui-video.js';
export {
  appendLog, logNow, logLine, setLogProgressHandler, setLogFilter, getLogFilter, clearLogLines,
  getRecentLogLines, fmtTime, setLogBlur, openLogsDialog, closeLogsDialog, isLogsDialogOpen, copyAllLogs,
} from './ui-log.js';
export { sanitizeLogMessage } from './ui-security.js';
