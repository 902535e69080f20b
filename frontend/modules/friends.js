// Friends row, friends view and their poller. Not built yet.
export function initFriends() {}
