import type { RootStore } from '../core/stores/root';
import type { ManagerHooks } from '../link/connectionManager';
import type { FeedService } from '../media/feed/feedService';
import type { LiveRuntime } from '../media/live/runtime';

// Where the connection manager's reports land. The screens that show intercom calls and camera
// views are not built yet; their hooks do nothing until they are, and the manager works
// without them. Without a feed or live view (some tests) their hooks do nothing either.
// `live` is made after the connection it uses, so it is looked up on each call.
export function connectionHooks(
  root: RootStore,
  feed?: FeedService,
  live: () => LiveRuntime | null = () => null,
): ManagerHooks {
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
    cachedPreview: (uuid, id) => live()?.previews.cachedPreview(uuid, id),
    loadFeed: () => feed?.load(),
    refreshStalePreviews: () => void live()?.previews.refreshStale(),
    startPreviewChains: (count) => live()?.previews.startChains(count),
    stopLiveSessions: (ids) => {
      for (const id of ids) live()?.liveStreams.stop(Number(id));
    },
    resetPreviews: () => live()?.previews.reset(),
    markEventsSeen: (ids, seen) => feed?.onSeenMessage(ids, seen),
    pushNotice: (topic, payload) => feed?.onNotice(topic, payload),
    intercomCallState: nothing,
    intercomNotice: nothing,
    openCameraView: nothing,
  };
}
