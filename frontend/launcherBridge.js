// Command bridge between the pages and the native side (window.launcher).
// Placeholder until the bridge is written.
