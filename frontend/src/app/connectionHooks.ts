import type { RootStore } from '../core/stores/root';
import type { ManagerHooks } from '../link/connectionManager';

// Where the connection manager's reports land. The screens that show previews, the event
// feed, intercom calls and camera views are not built yet; their hooks do nothing until
// they are, and the manager works without them.
export function connectionHooks(root: RootStore): ManagerHooks {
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
    loadFeed: nothing,
    refreshStalePreviews: nothing,
    startPreviewChains: nothing,
    stopLiveSessions: nothing,
    resetPreviews: nothing,
    markEventsSeen: nothing,
    pushNotice: nothing,
    intercomCallState: nothing,
    intercomNotice: nothing,
    openCameraView: nothing,
  };
}
