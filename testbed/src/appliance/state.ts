export interface User {
  username: string;
  password: string;
  /** Factory credentials that must be changed before the account may sign in. */
  needToChangePassword?: boolean;
  permissions: string[];
}

export interface Camera {
  id: number;
  name: string;
  online: boolean;
  active: boolean;
  is_recording: boolean;
  stream_url: string;
  substream_url: string;
  stream_url_auth: string;
  substream_url_auth: string;
  source: string;
  preview: string;
  preview_clean: string;
  hardware_id: string;
  width: number;
  height: number;
  added_manually: boolean;
  deep_sight_mode: boolean;
  preferred_stream_type: string;
  recording_source: string;
  login: string;
  snapshot_url: string;
  motion_detection_sensitivity: number;
  priority: number;
  od_accuracy_limit: number;
  od_second_check: boolean;
  notify: boolean;
  error_reports: boolean;
  /** When it records: 1 while armed, 2 while disarmed, 3 always. */
  record_only_state: 1 | 2 | 3;
  sync_date_time: boolean;
  camera_reboot: boolean;
  rules: { id: number; name: string }[];
  region: unknown[];
  ip_speaker: number | null;
}

export const ALL_PERMISSIONS = [
  'view_camera',
  'change_camera',
  'add_camera',
  'delete_camera',
  'view_feed',
  'change_feed',
  'view_recording',
  'export_recording',
  'view_scenario',
  'change_scenario',
  'view_relay',
  'change_relay',
  'view_intercom',
  'manage_intercom',
  'view_user',
  'change_user',
  'view_system',
  'change_system',
  'view_schedule',
  'change_schedule',
  'view_integration',
  'change_integration',
  'view_audio',
  'change_audio',
  'view_identification',
  'change_identification',
  'view_storage',
  'change_storage',
  'view_rule',
  'change_rule',
  'system_restart',
  'system_recover',
  'archive_actions',
];

export function makeCamera(id: number, name: string, host: string, streamSecret: string): Camera {
  const main = `rtsp://${host}:554/cam${id}/main`;
  const sub = `rtsp://${host}:554/cam${id}/sub`;
  const withAuth = (url: string): string =>
    url.replace('rtsp://', `rtsp://viewer:${streamSecret}@`);
  return {
    id,
    name,
    online: true,
    active: true,
    is_recording: true,
    stream_url: main,
    substream_url: sub,
    stream_url_auth: withAuth(main),
    substream_url_auth: withAuth(sub),
    source: 'rtsp',
    preview: `/api/camera/${id}/preview/?v=1`,
    preview_clean: `/api/camera/${id}/preview/thumb/?v=1`,
    hardware_id: '',
    width: 640,
    height: 360,
    added_manually: true,
    deep_sight_mode: false,
    preferred_stream_type: 'main',
    recording_source: 'main',
    login: 'viewer',
    snapshot_url: '',
    motion_detection_sensitivity: 5,
    priority: 1,
    od_accuracy_limit: 50,
    od_second_check: false,
    notify: true,
    error_reports: true,
    record_only_state: 3,
    sync_date_time: true,
    camera_reboot: false,
    rules: [
      { id: id * 10 + 1, name: `Person at ${name}` },
      { id: id * 10 + 2, name: `Vehicle at ${name}` },
    ],
    region: [],
    ip_speaker: null,
  };
}
