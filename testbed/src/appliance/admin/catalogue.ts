/** The permission catalogue the appliance reports, by category, with the predefined roles built from it. */
export interface CataloguePermission {
  category: string;
  codename: string;
  name: string;
  permissions: { codename: string; name: string }[];
}

const entry = (
  category: string,
  codename: string,
  name: string,
  sub: [string, string][] = [],
): CataloguePermission => ({
  category,
  codename,
  name,
  permissions: sub.map(([c, n]) => ({ codename: c, name: n })),
});

export const catalogue: CataloguePermission[] = [
  entry('Cameras', 'view_camera', 'Can view camera', [
    ['live_view', 'Can watch live'],
    ['video_archive', 'Can watch recordings'],
    ['view_scene', 'Can view snapshots'],
  ]),
  entry('Cameras', 'change_camera', 'Can change camera'),
  entry('Cameras', 'add_camera', 'Can add camera'),
  entry('Cameras', 'delete_camera', 'Can delete camera'),
  entry('Cameras', 'archive_actions', 'Archive actions'),
  entry('Zones', 'view_zone', 'Can view zone', [
    ['change_zone', 'Can change zone'],
    ['add_zone', 'Can add zone'],
    ['delete_zone', 'Can delete zone'],
  ]),
  entry('Rules', 'view_rule', 'Can view rule', [
    ['change_rule', 'Can change rule'],
    ['add_rule', 'Can add rule'],
    ['delete_rule', 'Can delete rule'],
  ]),
  entry('Scenarios', 'view_scenario', 'Can view scenario', [
    ['change_scenario', 'Can change scenario'],
    ['add_scenario', 'Can add scenario'],
    ['delete_scenario', 'Can delete scenario'],
  ]),
  entry('Relay', 'view_relay', 'Can view relay', [
    ['switch_channel', 'Can switch channel'],
    ['change_relay', 'Can change relay'],
  ]),
  entry('Relay', 'add_relay', 'Can add relay'),
  entry('Relay', 'delete_relay', 'Can delete relay'),
  entry('Settings', 'system_information', 'Can view system information'),
  entry('Settings', 'system_status', 'Can view system status'),
  entry('Settings', 'system_restart', 'Can restart'),
  entry('Settings', 'system_recover', 'Can recover'),
  entry('Settings', 'system_update', 'Can update'),
  entry('Settings', 'system_log', 'Can read logs'),
  entry('Settings', 'create_backup', 'Can create backup'),
  entry('Settings', 'restore_backup', 'Can restore backup'),
  entry('Settings', 'change_setting', 'Can change settings'),
  entry('Settings', 'network', 'Can configure the network'),
  entry('Settings', 'notifiers', 'Can manage alerts'),
  entry('Schedule', 'view_schedule', 'Can view schedule', [
    ['change_schedule', 'Can change schedule'],
    ['add_schedule', 'Can add schedule'],
    ['delete_schedule', 'Can delete schedule'],
  ]),
  entry('Feed', 'view_feed', 'Can view feed'),
  entry('Conference', 'use_conference', 'Can use conference'),
  entry('Intercom', 'view_intercom', 'Can view intercom', [['manage_intercom', 'Can manage']]),
  entry('Roles', 'view_group', 'Can view group', [
    ['add_group', 'Can add group'],
    ['change_group', 'Can change group'],
    ['delete_group', 'Can delete group'],
  ]),
  entry('Users', 'view_user', 'Can view user', [
    ['add_user', 'Can add user'],
    ['change_user', 'Can change user'],
    ['delete_user', 'Can delete user'],
  ]),
  entry('Users', 'view_deviceauth', 'Can view invite links', [
    ['change_deviceauth', 'Can manage invite links'],
  ]),
  entry('Re-Identification', 'view_person', 'Can view person', [
    ['add_person', 'Can add person'],
    ['change_person', 'Can change person'],
    ['delete_person', 'Can delete person'],
  ]),
];

export const allCatalogueCodenames: string[] = catalogue.flatMap((p) => [
  p.codename,
  ...p.permissions.map((s) => s.codename),
]);

const adminOnly = /(_user|_group|deviceauth|network|system_recover|restore_backup)$|^network$/;
const changes = /^(add|change|delete)_|^(system_|create_backup|restore_backup|archive_actions)/;

export const editorCodenames = allCatalogueCodenames.filter((c) => !adminOnly.test(c));
export const viewerCodenames = editorCodenames.filter((c) => !changes.test(c));
