// Watches for a launcher update while the launcher runs. Not built yet.
export function initUpdateWatch(knownVersion) {}
