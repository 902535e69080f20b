// Boot module of the sign-in page. Placeholder until the page is written.
export {};
