// Boot module of the launcher page. Placeholder until the page is written.
export {};
