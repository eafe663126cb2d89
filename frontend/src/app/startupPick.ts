import { info, warn } from '../core/log';
import type { DeviceRecord, DevicesStore } from '../core/stores/devices';

export interface StartupPickDeps {
  store: Pick<
    DevicesStore,
    | 'devices'
    | 'setDevices'
    | 'pickStartupDevice'
    | 'favoriteDeviceUuid'
    | 'lastConnectedDeviceUuid'
  >;
  fetchDevices: () => Promise<DeviceRecord[]>;
  mountPath: string;
  currentPath: () => string;
  replace: (path: string) => void;
}

const isStartPath = (path: string) => path === '/' || path === '' || path === '/devices';

// Once per shell mount: open the appliance the user most likely wants, but only when the
// user did not already ask for a particular screen.
export async function autoPickStartupDevice(deps: StartupPickDeps): Promise<void> {
  try {
    if (deps.store.devices.length === 0) deps.store.setDevices(await deps.fetchDevices());
    const picked = deps.store.pickStartupDevice();
    info({
      'auto-pick startup device': {
        picked: picked?.uuid ?? null,
        favorite: deps.store.favoriteDeviceUuid,
        lastConnected: deps.store.lastConnectedDeviceUuid,
        path: deps.mountPath,
      },
    });
    // The user may have gone elsewhere while the list loaded; that choice wins.
    if (picked && isStartPath(deps.mountPath) && isStartPath(deps.currentPath())) {
      deps.replace(`/device/${picked.uuid}`);
    }
  } catch (err) {
    warn({ 'useAutoConnectDevice failed': err instanceof Error ? err.message : String(err) });
  }
}

export function deviceListOf(data: unknown): DeviceRecord[] {
  const list = Array.isArray(data)
    ? data
    : data && typeof data === 'object'
      ? (data as { results?: unknown }).results
      : null;
  return Array.isArray(list)
    ? list.filter((d): d is DeviceRecord => !!d && typeof d.uuid === 'string')
    : [];
}
