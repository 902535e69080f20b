// Watches the remote manifest once the first remote configuration is applied. Not built yet.
export function initManifestWatch() {}
