import type { RootStore } from '../core/stores/root';
import type { ManagerHooks } from '../link/connectionManager';
import type { FeedService } from '../media/feed/feedService';

// Where the connection manager's reports land. The screens that show previews, intercom calls
// and camera views are not built yet; their hooks do nothing until they are, and the manager
// works without them. Without a feed (some tests) the feed hooks do nothing either.
export function connectionHooks(root: RootStore, feed?: FeedService): ManagerHooks {
  const { applianceConfigStore, permissionsStore, dtStore, toastStore } = root;
  const nothing = (): void => undefined;
  return {
    resetApplianceStores: () => {
      applianceConfigStore.reset();
      permissionsStore.reset();
    },
    setPermissions: (codenames) => permissionsStore.setCodenames(codenames),
    applyConfig: (config) => {
      applianceConfigStore.setConfig(config);
      dtStore.applyApplianceConfig(config);
    },
    toast: (text, kind, ms) => toastStore.show(text, kind, ms),
    cachedPreview: () => undefined,
    loadFeed: () => feed?.load(),
    refreshStalePreviews: nothing,
    startPreviewChains: nothing,
    stopLiveSessions: nothing,
    resetPreviews: nothing,
    markEventsSeen: (ids, seen) => feed?.onSeenMessage(ids, seen),
    pushNotice: (topic, payload) => feed?.onNotice(topic, payload),
    intercomCallState: nothing,
    intercomNotice: nothing,
    openCameraView: nothing,
  };
}
