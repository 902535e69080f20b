// Encoding of what the sign-in page keeps in local storage. Not built yet.
export {};
