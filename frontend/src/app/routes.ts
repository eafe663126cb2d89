import { lazy, type ComponentType } from 'react';
import type { TranslationKey } from '../core/i18n';

// Paths of every screen; screens and links refer to these names.
export const paths = {
  Auth: '/login',
  Devices: '/devices',
  DevicesSearch: '/devices/search',
  Device: '/device/:uuid',
  Camera: '/camera/:id',
  Events: '/events',
  Profile: '/profile',
  Connections: '/connections',
  About: '/about',
  System: '/system',
  Schedule: '/schedule',
  Audio: '/audio',
  Users: '/users',
  MobileApps: '/mobile-apps',
  Alerts: '/alerts',
  ArchiveSnapshots: '/archive/snapshots',
  VideoArchive: '/archive/video',
  ArchiveActions: '/archive/actions',
  Relays: '/relays',
  Identification: '/identification',
  Intercom: '/intercom',
  Conference: '/conference',
  Support: '/support',
  Network: '/network',
  NetworkEthernet: '/network/ethernet/:code',
  NetworkWifi: '/network/wifi/:code',
} as const;

// Title keys for screens not in this version yet.
export const pendingScreens: ReadonlyArray<{ path: string; titleKey: TranslationKey }> = [
  { path: paths.Camera, titleKey: 'main_screen_camera' },
  { path: paths.Schedule, titleKey: 'nav_schedule' },
  { path: paths.Audio, titleKey: 'nav_audio' },
  { path: paths.Relays, titleKey: 'device_menu_relays' },
  { path: paths.Identification, titleKey: 'nav_identification' },
  { path: paths.Intercom, titleKey: 'nav_intercom' },
  { path: paths.Conference, titleKey: 'nav_conference' },
];

// Each screen is a chunk of its own, fetched when its route first renders, so the sign-in
// screen and the shell carry only what they show. `preload` starts the fetch early: the
// start-up asks for the first screen while it waits on the native side.
function screen<P extends object>(load: () => Promise<ComponentType<P>>) {
  let pending: Promise<{ default: ComponentType<P> }> | undefined;
  const preload = () => (pending ??= load().then((component) => ({ default: component })));
  return Object.assign(lazy(preload), { preload });
}

export const screens = {
  SignIn: screen(() => import('../screens/signin/SignInScreen').then((m) => m.SignInScreen)),
  Profile: screen(() => import('../screens/profile/ProfileScreen').then((m) => m.ProfileScreen)),
  Support: screen(() => import('../screens/support/SupportScreen').then((m) => m.SupportScreen)),
  About: screen(() => import('../screens/about/AboutScreen').then((m) => m.AboutScreen)),
  Devices: screen(() => import('../screens/devices/DevicesScreen').then((m) => m.DevicesScreen)),
  DevicesSearch: screen(() =>
    import('../screens/devicesSearch/SearchScreen').then((m) => m.SearchScreen),
  ),
  Events: screen(() => import('../screens/events/EventsScreen').then((m) => m.EventsScreen)),
  ArchiveSnapshots: screen(() =>
    import('../screens/archiveSnapshots/SnapshotArchiveScreen').then(
      (m) => m.SnapshotArchiveScreen,
    ),
  ),
  System: screen(() => import('../screens/system/SystemScreen').then((m) => m.SystemScreen)),
  ArchiveActions: screen(() =>
    import('../screens/archiveActions/ArchiveActionsScreen').then((m) => m.ArchiveActionsScreen),
  ),
  Users: screen(() => import('../screens/users/UsersScreen').then((m) => m.UsersScreen)),
  Alerts: screen(() => import('../screens/alerts/AlertsScreen').then((m) => m.AlertsScreen)),
  Network: screen(() => import('../screens/network/NetworkScreen').then((m) => m.NetworkScreen)),
  NetworkEthernet: screen(() =>
    import('../screens/network/EthernetScreen').then((m) => m.EthernetScreen),
  ),
  MobileApps: screen(() =>
    import('../screens/mobileApps/MobileAppsScreen').then((m) => m.MobileAppsScreen),
  ),
  NetworkWifi: screen(() => import('../screens/network/WifiScreen').then((m) => m.WifiScreen)),
  Advanced: screen(() =>
    import('../screens/connections/AdvancedScreen').then((m) => m.AdvancedScreen),
  ),
  VideoArchive: screen(() =>
    import('../screens/videoArchive/VideoArchiveScreen').then((m) => m.VideoArchiveScreen),
  ),
  Device: screen(() => import('../screens/device/DeviceScreen').then((m) => m.DeviceScreen)),
};
