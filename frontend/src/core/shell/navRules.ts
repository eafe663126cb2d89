import type { TranslationKey } from '../i18n';
import type { IconName } from '../ui/Icon';

export interface NavItem {
  id: string;
  labelKey: TranslationKey;
  icon: IconName;
  target: string;
  isActive: (path: string) => boolean;
  hidden?: (ctx: NavContext) => boolean;
}

export interface NavGroup {
  labelKey: TranslationKey;
  items: NavItem[];
}

export interface NavContext {
  hasAnyPermission: (...codenames: string[]) => boolean;
  conferenceAvailable: boolean;
}

const is =
  (...paths: string[]) =>
  (path: string) =>
    paths.includes(path);

export const navGroups: NavGroup[] = [
  {
    labelKey: 'nav_group_monitor',
    items: [
      {
        id: 'dashboard',
        labelKey: 'nav_dashboard',
        icon: 'dashboard',
        target: '/device/',
        isActive: (p) => p.startsWith('/device/') || p.startsWith('/camera/') || p === '/events',
      },
      {
        id: 'events-archive',
        labelKey: 'nav_events_archive',
        icon: 'events',
        target: '/archive/snapshots',
        isActive: is('/archive/snapshots'),
      },
      {
        id: 'video-archive',
        labelKey: 'nav_video_archive',
        icon: 'video',
        target: '/archive/video',
        isActive: is('/archive/video'),
      },
    ],
  },
  {
    labelKey: 'nav_group_control',
    items: [
      {
        id: 'appliances',
        labelKey: 'nav_appliances',
        icon: 'appliance',
        target: '/devices',
        isActive: is('/devices', '/devices/search'),
      },
      {
        id: 'relays',
        labelKey: 'device_menu_relays',
        icon: 'relay',
        target: '/relays',
        isActive: is('/relays'),
      },
      {
        id: 'identification',
        labelKey: 'nav_identification',
        icon: 'identification',
        target: '/identification',
        isActive: is('/identification'),
      },
      {
        id: 'intercom',
        labelKey: 'nav_intercom',
        icon: 'intercom',
        target: '/intercom',
        isActive: is('/intercom'),
        hidden: (ctx) => !ctx.hasAnyPermission('view_intercom', 'manage_intercom'),
      },
      {
        id: 'conference',
        labelKey: 'nav_conference',
        icon: 'conference',
        target: '/conference',
        isActive: is('/conference'),
        hidden: (ctx) => !ctx.conferenceAvailable,
      },
      {
        id: 'schedule',
        labelKey: 'nav_schedule',
        icon: 'schedule',
        target: '/schedule',
        isActive: is('/schedule'),
      },
      {
        id: 'alerts',
        labelKey: 'device_menu_alerts',
        icon: 'alerts',
        target: '/alerts',
        isActive: is('/alerts'),
      },
    ],
  },
  {
    labelKey: 'nav_group_system',
    items: [
      {
        id: 'system',
        labelKey: 'device_menu_system',
        icon: 'settings',
        target: '/system',
        isActive: is('/system', '/connections', '/mobile-apps', '/about', '/archive/actions'),
      },
      {
        id: 'network',
        labelKey: 'device_menu_network',
        icon: 'network',
        target: '/network',
        isActive: (p) => p.startsWith('/network'),
        hidden: (ctx) => !ctx.hasAnyPermission('network'),
      },
      {
        id: 'audio',
        labelKey: 'nav_audio',
        icon: 'audio',
        target: '/audio',
        isActive: is('/audio'),
      },
      {
        id: 'users',
        labelKey: 'nav_users',
        icon: 'users',
        target: '/users',
        isActive: is('/users'),
      },
      {
        id: 'support',
        labelKey: 'nav_support',
        icon: 'support',
        target: '/support',
        isActive: is('/support'),
      },
    ],
  },
];

// Where "Dashboard" leads: the connected appliance, else the one start-up would pick.
export function dashboardTarget(currentUuid: string | null, startupUuid: string | null): string {
  if (currentUuid) return `/device/${currentUuid}`;
  if (startupUuid) return `/device/${startupUuid}`;
  return '/devices';
}

export function initials(firstName: string, username: string, email: string): string {
  const source = [firstName, username, email].map((s) => s.trim()).find((s) => s !== '');
  if (!source) return '?';
  const parts = source.split(/[\s._@+-]+/).filter((p) => p !== '');
  const letters = parts.length >= 2 ? parts[0][0] + parts[1][0] : [...source].slice(0, 2).join('');
  return letters.toUpperCase();
}

export function displayName(firstName: string, username: string): string {
  return firstName.trim() || username.trim() || '—';
}

export const sidebarKey = 'sidebarCollapsed';
export const parseCollapsed = (raw: string | null): boolean => raw === '1';
