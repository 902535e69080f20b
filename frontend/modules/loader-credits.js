// Credits of the mod loaders in the About view. Not built yet.
export function renderLoaderCredits() {}
