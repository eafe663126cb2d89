import { observable } from 'mobx';
import { singleton } from '../singleton';

// Switches that later features turn on once they are present in this build.
export const shellFeatures = singleton('shellFeatures', () =>
  observable({ conferenceAvailable: false }),
);
