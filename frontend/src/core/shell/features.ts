import { observable } from 'mobx';

export interface ShellFeatures {
  conferenceAvailable: boolean;
}

// Switches that later features turn on once they are present in this build.
export function createShellFeatures(): ShellFeatures {
  return observable({ conferenceAvailable: false });
}
