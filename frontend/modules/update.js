// Update check of the launcher window. Not built yet: answers that no version is known.
export async function initUpdateCheck() {
  return null;
}
