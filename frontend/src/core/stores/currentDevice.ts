import { makeAutoObservable } from 'mobx';
import type { DeviceRecord } from './devices';

export interface CameraRecord {
  // Appliances number their cameras; a list that names one by text is taken as it comes.
  id: number | string;
  [key: string]: unknown;
}

// The appliance being looked at: its load state and its cameras. Switching appliances
// bumps the epoch so that a camera list still on its way from the previous one is dropped.
export class CurrentDeviceStore {
  currentDeviceUuid: string | null = null;
  deviceError = false;
  deviceLoading = false;
  deviceEpoch = 0;
  cameras: CameraRecord[] = [];
  activeCamera: CameraRecord | null = null;
  showCameraModal = false;
  camerasFetched = false;
  cameraListError: string | null = null;
  cameraCache = new Map<string, CameraRecord[]>();

  constructor(private readonly findDevice: (uuid: string) => DeviceRecord | undefined) {
    makeAutoObservable<this, 'findDevice'>(this, { findDevice: false });
  }

  checkOnlineDevice(uuid: string): void {
    const d = this.findDevice(uuid);
    if (d && !d.is_online) this.deviceError = true;
  }

  setDeviceError(flag: boolean): void {
    this.deviceError = flag;
  }

  setDeviceLoading(flag: boolean): void {
    this.deviceLoading = flag;
  }

  setCurrentDevice(uuid: string | null): void {
    this.currentDeviceUuid = uuid;
  }

  bumpDeviceEpoch(): number {
    this.deviceEpoch++;
    this.camerasFetched = false;
    this.cameraListError = null;
    return this.deviceEpoch;
  }

  setCameras(
    list: CameraRecord[],
    epoch?: number,
    forUuid?: string,
    opts: { fromCache?: boolean } = {},
  ): void {
    if (epoch !== undefined && epoch !== this.deviceEpoch) return;
    if (forUuid !== undefined && forUuid !== this.currentDeviceUuid) {
      console.warn(
        `[devicesStore] rejected setCameras from ${forUuid} — current device is ${this.currentDeviceUuid}`,
      );
      return;
    }
    this.cameras = list;
    if (forUuid) this.cameraCache.set(forUuid, list);
    if (!opts.fromCache) {
      this.camerasFetched = true;
      this.cameraListError = null;
    }
  }

  setCameraListError(message: string | null): void {
    this.cameraListError = message;
  }

  // The last list seen per appliance, shown at once when the user comes back to it.
  cacheCameras(uuid: string, list: readonly CameraRecord[]): void {
    this.cameraCache.set(uuid, [...list]);
  }

  cachedCameras(uuid: string): CameraRecord[] {
    return this.cameraCache.get(uuid) ?? [];
  }
}
