// Settings view (installation folder, memory, resolution, GPU, JVM arguments, presets). Not built yet.
export function initSettings() {}
