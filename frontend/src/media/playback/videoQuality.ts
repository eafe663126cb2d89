import { makeAutoObservable } from 'mobx';
import { readLocal, writeLocal } from '../../core/storage';

const key = 'limitDownloads1080p';

// Whether exports are scaled down to 1080 lines; kept across restarts.
export class VideoQualityStore {
  limit1080 = true;

  constructor() {
    const stored = readLocal(key);
    if (stored === '1') this.limit1080 = true;
    else if (stored === '0') this.limit1080 = false;
    makeAutoObservable(this);
  }

  set(value: boolean): void {
    this.limit1080 = value;
    writeLocal(key, value ? '1' : '0');
  }

  toggle(): void {
    this.set(!this.limit1080);
  }
}

export const videoQualityStore = new VideoQualityStore();
