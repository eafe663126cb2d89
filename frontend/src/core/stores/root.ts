import { createBrandStore, type BrandStore } from '../brand';
import { createDateTimeStore, type DateTimeStore } from '../dateTime';
import { createFontScaleStore, type FontScaleStore } from '../fontScale';
import { ImageCache } from '../imageCache';
import { createShellFeatures, type ShellFeatures } from '../shell/features';
import { createUpdateSourceSlot, type UpdateSourceSlot } from '../shell/updateNotice';
import { createThemeStore, type ThemeStore } from '../theme';
import { UpdateStore } from '../update/updateStore';
import { AppStore, ApplianceConfigStore, PermissionsStore, UserStore } from './app';
import { AllFeedStore } from './allFeed';
import { CurrentDeviceStore } from './currentDevice';
import { DevicesStore } from './devices';
import { EventsStore } from './events';
import { EventsViewStore } from './eventsView';
import { LiveActionStore } from './liveAction';
import { ConfirmStore, ToastStore } from './toast';

// Every page-wide store, created together in one place: the page makes one at start and a
// test makes its own, so nothing carries over from one to the next.
export interface RootStore {
  appStore: AppStore;
  userStore: UserStore;
  permissionsStore: PermissionsStore;
  applianceConfigStore: ApplianceConfigStore;
  devicesStore: DevicesStore;
  currentDeviceStore: CurrentDeviceStore;
  toastStore: ToastStore;
  confirmStore: ConfirmStore;
  dtStore: DateTimeStore;
  brandStore: BrandStore;
  themeStore: ThemeStore;
  fontScaleStore: FontScaleStore;
  imageCache: ImageCache;
  shellFeatures: ShellFeatures;
  updateSource: UpdateSourceSlot;
  updateStore: UpdateStore;
  eventsStore: EventsStore;
  allFeedStore: AllFeedStore;
  eventsViewStore: EventsViewStore;
  liveActionStore: LiveActionStore;
}

export function createRootStore(): RootStore {
  const devicesStore = new DevicesStore();
  const updateStore = new UpdateStore();
  const updateSource = createUpdateSourceSlot();
  updateSource.source = updateStore;
  return {
    appStore: new AppStore(),
    userStore: new UserStore(),
    permissionsStore: new PermissionsStore(),
    applianceConfigStore: new ApplianceConfigStore(),
    devicesStore,
    currentDeviceStore: new CurrentDeviceStore((uuid) => devicesStore.find(uuid)),
    toastStore: new ToastStore(),
    confirmStore: new ConfirmStore(),
    dtStore: createDateTimeStore(),
    brandStore: createBrandStore(),
    themeStore: createThemeStore(),
    fontScaleStore: createFontScaleStore(),
    imageCache: new ImageCache(() => window.localStorage),
    shellFeatures: createShellFeatures(),
    updateSource,
    updateStore,
    eventsStore: new EventsStore(),
    allFeedStore: new AllFeedStore(),
    eventsViewStore: new EventsViewStore(),
    liveActionStore: new LiveActionStore(),
  };
}
