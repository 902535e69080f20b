// Status of the account server shown in the title bar. Not built yet.
export {};
