import { makeAutoObservable } from 'mobx';

export interface LiveAction {
  deviceUuid: string;
  cameraId: string;
  enlarge: boolean;
  autoTalk: boolean;
}

// A camera some other screen asked to see live (or to talk through), held until the dashboard
// of its appliance takes it: asking from the feed and showing the camera are on two screens.
export class LiveActionStore {
  pending: LiveAction | null = null;

  constructor() {
    makeAutoObservable(this);
  }

  request(deviceUuid: string, cameraId: string, enlarge: boolean, autoTalk = false): void {
    this.pending = { deviceUuid, cameraId, enlarge, autoTalk };
  }

  take(deviceUuid: string): LiveAction | null {
    const p = this.pending;
    if (!p || p.deviceUuid !== deviceUuid) return null;
    this.pending = null;
    return p;
  }

  clear(): void {
    this.pending = null;
  }
}
