import { makeAutoObservable } from 'mobx';
import { readLocal, removeLocal, writeLocal } from '../storage';

export type FeedScope = 'device' | 'all';
const hideServiceKey = 'eventsPanel:hideService';

// How the events panel is viewed. The scope always starts on this appliance: a stored "all"
// from an older version would open on a list of appliances the user did not choose.
export class EventsViewStore {
  scope: FeedScope = 'device';
  hideService = readLocal(hideServiceKey) === '1';

  constructor() {
    removeLocal('eventsPanel:scope');
    makeAutoObservable(this);
  }

  setScope(scope: FeedScope): void {
    this.scope = scope;
  }

  setHideService(value: boolean): void {
    this.hideService = value;
    writeLocal(hideServiceKey, value ? '1' : '0');
  }

  toggleHideService(): void {
    this.setHideService(!this.hideService);
  }
}
