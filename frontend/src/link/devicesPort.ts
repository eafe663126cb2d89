import type { CurrentDeviceStore } from '../core/stores/currentDevice';
import type { DevicesStore } from '../core/stores/devices';
import type { DevicesPort } from './connectionManager';

// The connection manager's view of the two device stores: the account's list (online,
// muted, last connected) and the appliance on screen (epoch, flags, cameras). Loading and
// error flags belong to the appliance on screen; a late report about one the user already
// left must not mark the one now shown.
export function devicesPort(devices: DevicesStore, current: CurrentDeviceStore): DevicesPort {
  const isCurrent = (uuid: string) => current.currentDeviceUuid === uuid;
  return {
    get deviceEpoch() {
      return current.deviceEpoch;
    },
    get currentDeviceUuid() {
      return current.currentDeviceUuid;
    },
    get cameras() {
      return current.cameras;
    },
    advanceEpoch: () => void current.bumpDeviceEpoch(),
    setCurrentDevice: (uuid) => current.setCurrentDevice(uuid),
    isOffline: (uuid) => {
      const d = devices.find(uuid);
      return !!d && !d.is_online;
    },
    isMuted: (uuid) => devices.isMuted(uuid),
    setLoading: (uuid, loading) => {
      if (isCurrent(uuid)) current.setDeviceLoading(loading);
    },
    setFailed: (uuid, failed) => {
      if (isCurrent(uuid)) current.setDeviceError(failed);
    },
    setCameras: (cameras, epoch, uuid) => current.setCameras(cameras, epoch, uuid),
    setCamerasFromCache: (cameras) =>
      current.setCameras(cameras, undefined, undefined, { fromCache: true }),
    setCameraListError: (message) => current.setCameraListError(message),
    cacheCameras: (uuid, cameras) => current.cacheCameras(uuid, cameras),
    cachedCameras: (uuid) => current.cachedCameras(uuid),
    setLastConnected: (uuid) => devices.setLastConnected(uuid),
  };
}
