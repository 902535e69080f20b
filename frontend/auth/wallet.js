// Saved profiles of the sign-in page. Not built yet.
export {};
