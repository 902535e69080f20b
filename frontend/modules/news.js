// News view. Not built yet.
export async function initNews() {}
