import type { RootStore } from '../core/stores/root';
import type { ConnectionManager } from '../link/connectionManager';
import { realTimers } from '../link/timers';
import { FeedService } from '../media/feed/feedService';

// The current appliance's feed runs on the connection manager's requests and session; the
// manager is made on first use, so it is looked up on every call.
export function createFeed(root: RootStore, manager: () => ConnectionManager): FeedService {
  return new FeedService({
    request: (method, path, body, timeoutMs) =>
      manager().apiRequest(method, path, body, {}, timeoutMs),
    events: root.eventsStore,
    timers: realTimers,
    session: () => manager().sessionId,
    toast: (text, kind, ms) => root.toastStore.show(text, kind, ms),
  });
}
