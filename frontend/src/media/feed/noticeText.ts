import { t, type TranslationKey } from '../../core/i18n';
import { cameraIdOf, isNotice, noticeField, type Notice } from '../../core/stores/feedEntry';

const typeLabels: Record<string, TranslationKey> = {
  OBJECT_DETECTED: 'arch_type_object_detected',
  OBJECT_DISAPPEARED: 'arch_type_object_disappeared',
  OBJECT_MOTION_DETECTED: 'arch_type_motion_detected',
  OBJECT_MOTION_STOPPED: 'arch_type_motion_stopped',
  OBJECT_COUNT_CHANGED: 'feed_nt_object_count_changed',
  UNKNOWN_EVENT_DETECTED: 'feed_nt_unknown_event_detected',
  UNKNOWN_EVENT_STOPPED: 'feed_nt_unknown_event_stopped',
  SCENARIO_DETECTED: 'feed_nt_scenario_detected',
  SCENARIO_DISAPPEARED: 'feed_nt_scenario_cleared',
  PPE_VIOLATION_DETECTED: 'feed_nt_ppe_violation_detected',
  PPE_VIOLATION_CLEARED: 'feed_nt_ppe_violation_cleared',
  INCOMING_CALL: 'feed_nt_intercom_incoming',
  INTERCOM_CALL_ANSWERED: 'feed_nt_intercom_answered',
  INTERCOM_MISSED_CALL: 'feed_nt_intercom_missed',
  INTERCOM_DOOR_OPENED: 'feed_nt_intercom_door_opened',
  INTERCOM_ACCESS_GRANTED: 'feed_nt_intercom_access_granted',
  INTERCOM_ACCESS_DENIED: 'feed_nt_intercom_access_denied',
  SYSTEM_ARM: 'dash_system_armed',
  SYSTEM_ARMED: 'dash_system_armed',
  SYSTEM_DISARM: 'dash_system_disarmed',
  SYSTEM_DISARMED: 'dash_system_disarmed',
  RECORDING_STARTED: 'feed_nt_recording_started',
  RECORDING_STOPPED: 'feed_nt_recording_stopped',
  RECORDING_INTERRUPTED: 'feed_nt_recording_interrupted',
  RECORDING_RESTORED: 'feed_nt_recording_restored',
  CAMERA_ONLINE: 'feed_nt_camera_online',
  CAMERA_CONNECTED: 'feed_nt_camera_online',
  CAMERA_OFFLINE: 'feed_nt_camera_offline',
  CAMERA_DISCONNECTED: 'feed_nt_camera_offline',
  CAMERA_ACTIVE_LIMIT: 'feed_nt_camera_active_limit',
  CAMERA_DEACTIVATED_BY_USER: 'feed_nt_camera_deactivated',
  CAMERA_QUEUE_OVERFLOW: 'feed_nt_camera_queue_overflow',
  CAMERA_SNAPSHOT_ERROR: 'feed_nt_camera_snapshot_error',
  CAMERA_TOO_LOW_RESOLUTION: 'feed_nt_camera_low_resolution',
  CAMERA_WRONG_RESOLUTION: 'feed_nt_camera_wrong_resolution',
  CAMERA_WRONG_TOTAL_RESOLUTION: 'feed_nt_camera_wrong_total_resolution',
  SYSTEM_STARTED: 'feed_nt_system_started',
  SYSTEM_UPDATED: 'feed_nt_system_updated',
  SYSTEM_UPDATE_ERROR: 'feed_nt_system_update_error',
  SYSTEM_ARM_DELAY: 'feed_nt_system_arm_delay',
  SYSTEM_DISARM_DELAY: 'feed_nt_system_disarm_delay',
};

export const noticeType = (n: Notice): string =>
  typeof n.notice_type === 'string' ? n.notice_type.toUpperCase() : '';

// A type this page has no text for is still shown, readably, rather than as a raw code.
export function typeLabel(type: string): string {
  const key = typeLabels[type.toUpperCase()];
  if (key) return t(key);
  return capitalise(type.toLowerCase().replace(/_/g, ' '));
}

const capitalise = (text: string): string =>
  text.replace(
    /(^|[\s·:/-])([^\s·:/-])/g,
    (_m, mark: string, first: string) => mark + first.toUpperCase(),
  );

// "person (sitting)" reads "Person (sitting)": the name capitalised, the qualifier in lower case.
export function objectLabel(raw: string): string {
  const m = /^(.*?)\s*\(([^)]*)\)\s*$/.exec(raw.trim());
  if (m) return `${capitalise(m[1].toLowerCase())} (${m[2].toLowerCase()})`;
  return capitalise(raw.trim().toLowerCase());
}

export const isRelayNotice = (n: Notice): boolean => noticeType(n).startsWith('RELAY_');
export const isIntercomNotice = (n: Notice): boolean =>
  /^(INTERCOM_|INCOMING_CALL)/.test(noticeType(n));
// Arming and disarming stay in view even when service messages are hidden.
export const isMajorNotice = (n: Notice): boolean => /^SYSTEM_(ARM|DISARM)/.test(noticeType(n));

const serviceTypes = /^(SYSTEM|CAMERA_|RECORDING_|DEVICE_|CONNECTION_|RTSP_|MQTT_)/;

// What the appliance says about itself rather than about the scene: marked as such, a status
// type, or a notice with nothing to show at all.
export function isServiceMessage(n: Notice): boolean {
  if (isIntercomNotice(n) || isMajorNotice(n)) return false;
  const level = n.importance_level;
  if (level !== undefined && level !== null && level !== '' && Number(level) === 0) return true;
  const type = noticeType(n);
  if (serviceTypes.test(type)) return true;
  const has = (name: string) => {
    const v = noticeField(n, name);
    return v !== undefined && v !== null && v !== '';
  };
  return !imagePathOf(n) && !type && !has('rule') && !has('rule_id') && !has('object');
}

const text = (v: unknown): string =>
  typeof v === 'string' ? v.trim() : typeof v === 'number' ? String(v) : '';

function channelName(raw: unknown, position: number): string {
  const name = text(raw);
  const numbered = /^channel\s*(\d+)$/i.exec(name);
  if (numbered) return t('rel_channel_n', { n: numbered[1] });
  return name === '' ? t('rel_channel_n', { n: position }) : name;
}

function relayText(n: Notice): string {
  const type = noticeType(n);
  const name =
    text(noticeField(n, 'relay_name')) ||
    text(noticeField(n, 'relayName')) ||
    t('feed_relay_unnamed');
  const rawChannels = noticeField(n, 'channels');
  const channels = Array.isArray(rawChannels) ? rawChannels.filter(isNotice) : [];
  switch (type) {
    case 'RELAY_SWITCH':
      if (channels.length === 0) return t('feed_relay_switched', { name });
      return t('feed_relay_switch_channels', {
        name,
        channels: channels
          .map(
            (c, i) =>
              `${channelName(c.name, i + 1)}: ${t(c.state === true || c.state === 'on' || c.state === 1 ? 'feed_relay_turned_on' : 'feed_relay_turned_off')}`,
          )
          .join(', '),
      });
    case 'RELAY_STROBE_ON':
    case 'RELAY_STROBE_OFF': {
      const on = type === 'RELAY_STROBE_ON';
      const first = channels[0];
      if (!first)
        return t(on ? 'feed_relay_strobe_started' : 'feed_relay_strobe_finished', { name });
      const channel = text(first.name) || `Channel ${text(first.channel)}`;
      return t(on ? 'feed_relay_strobe_channel_started' : 'feed_relay_strobe_channel_finished', {
        name,
        channel: channelName(channel, 1),
      });
    }
    case 'RELAY_ONLINE':
      return t('feed_relay_online', { name });
    case 'RELAY_OFFLINE':
      return t('feed_relay_offline', { name });
    default:
      return `${typeLabel(type)} · ${name}`;
  }
}

function intercomText(n: Notice): string {
  const who = text(noticeField(n, 'device_name')) || text(noticeField(n, 'camera_name'));
  const label = typeLabel(noticeType(n));
  const parts = [who ? `${who}: ${label}` : label];
  const key = text(noticeField(n, 'key_name'));
  if (key) parts.push(t('feed_intercom_key', { key }));
  const by = text(noticeField(n, 'answered_by')) || text(noticeField(n, 'trigger'));
  if (by) parts.push(t('feed_intercom_by', { by }));
  const reason = text(noticeField(n, 'reason'));
  if (reason) parts.push(reason);
  return parts.join(' · ');
}

export interface TextContext {
  // The rule's name when the notice belongs to the current appliance and its camera lists it.
  ruleName?: (cameraId: string | null, ruleId: string) => string | undefined;
  // Rows with a snapshot show the camera on their own line.
  showsCamera: boolean;
}

export function noticeText(n: Notice, ctx: TextContext): string {
  if (Object.keys(n).length === 0) return t('feed_empty_payload');
  if (isRelayNotice(n)) return relayText(n);
  if (isIntercomNotice(n)) return intercomText(n);
  const parts: string[] = [];
  const type = noticeType(n);
  if (type) parts.push(typeLabel(type));
  const rule = text(noticeField(n, 'rule')) || text(noticeField(n, 'rule_id'));
  if (rule) parts.push(ctx.ruleName?.(cameraIdOf(n), rule) ?? t('feed_rule_n', { n: rule }));
  const object = text(noticeField(n, 'object'));
  if (object) parts.push(t('feed_object_label', { object: objectLabel(object) }));
  if (!ctx.showsCamera) {
    const name = text(noticeField(n, 'camera_name'));
    const id = cameraIdOf(n);
    if (name) parts.push(t('feed_camera_label', { name }));
    else if (id) parts.push(t('feed_camera_id', { id }));
  }
  if (parts.length > 0) return parts.join(' · ');
  const json = JSON.stringify(n);
  return json.length > 200 ? json.slice(0, 200) : json;
}

// The snapshot path, with the "/app" prefix some appliances put on media paths removed.
export function imagePathOf(n: Notice): string | null {
  for (const name of ['image', 'image_url', 'image_path', 'snapshot', 'preview', 'thumbnail']) {
    const v = text(noticeField(n, name));
    if (v) return v.replace(/^\/app(?=\/)/, '');
  }
  return null;
}

export const cameraNameOf = (n: Notice): string => text(noticeField(n, 'camera_name'));
export const isRecorded = (n: Notice): boolean => noticeField(n, 'recorded') === true;
