// Chat view and its unread poller. Not built yet.
export function initChat() {}
