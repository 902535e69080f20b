// About view. Not built yet.
export async function initAbout() {}
