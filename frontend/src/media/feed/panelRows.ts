import { t } from '../../core/i18n';
import { cameraIdOf, eventTime, type FeedEntry } from '../../core/stores/feedEntry';
import type { FeedScope } from '../../core/stores/eventsView';
import { cameraNameOf, isIntercomNotice, isServiceMessage, noticeType } from './noticeText';

export const INTERCOM_FILTER = 'INTERCOM';
export const ALL_TYPES = '';

export interface RowSources {
  scope: FeedScope;
  currentUuid: string | null;
  events: readonly FeedEntry[];
  allEvents: readonly FeedEntry[];
  cameraName: (id: string) => string | undefined;
}

// The rows before filtering: this appliance's list, or, in "all", every appliance's by time.
export function scopedRows(s: RowSources): FeedEntry[] {
  const own = s.events.map((e) => ({ ...e, deviceUuid: s.currentUuid ?? undefined }));
  if (s.scope === 'device') {
    if (own.length > 0 || !s.currentUuid) return own;
    return s.allEvents.filter((e) => e.deviceUuid === s.currentUuid);
  }
  return [...own, ...s.allEvents]
    .map((entry) => ({ entry, at: eventTime(entry) }))
    .sort((a, b) => b.at - a.at)
    .map((x) => x.entry);
}

export function rowCamera(entry: FeedEntry, s: Pick<RowSources, 'cameraName' | 'currentUuid'>) {
  const name = cameraNameOf(entry.payload);
  if (name) return name;
  const id = cameraIdOf(entry.payload);
  if (id === null) return '';
  const listed = entry.deviceUuid === s.currentUuid ? s.cameraName(id) : undefined;
  return listed || t('feed_camera_n', { n: id });
}

export function cameraOptions(rows: readonly FeedEntry[], s: RowSources): string[] {
  const names = new Set<string>();
  for (const r of rows) {
    const name = rowCamera(r, s);
    if (name) names.add(name);
  }
  return [...names].sort((a, b) => a.localeCompare(b));
}

export function typeOptions(opts: { unknownMotion: boolean; intercom: boolean }): string[] {
  return [
    ALL_TYPES,
    'OBJECT_DETECTED',
    'OBJECT_DISAPPEARED',
    'OBJECT_MOTION_DETECTED',
    'OBJECT_MOTION_STOPPED',
    ...(opts.unknownMotion ? ['UNKNOWN_EVENT_DETECTED', 'UNKNOWN_EVENT_STOPPED'] : []),
    'SCENARIO_DETECTED',
    'SCENARIO_DISAPPEARED',
    ...(opts.intercom ? [INTERCOM_FILTER] : []),
    'PPE_VIOLATION_DETECTED',
  ];
}

export interface Filters {
  camera: string;
  type: string;
  hideService: boolean;
}

export function filterRows(rows: readonly FeedEntry[], f: Filters, s: RowSources) {
  let kept = rows.filter((r) => {
    if (f.camera && rowCamera(r, s) !== f.camera) return false;
    if (f.type === INTERCOM_FILTER) return isIntercomNotice(r.payload);
    if (f.type) return noticeType(r.payload) === f.type;
    return true;
  });
  let hiddenService = 0;
  if (f.hideService) {
    const before = kept.length;
    kept = kept.filter((r) => !isServiceMessage(r.payload));
    hiddenService = before - kept.length;
  }
  return { rows: kept, hiddenService };
}

// The rule's name as the appliance's camera list gives it, for notices of this appliance.
export function ruleNameIn(cameras: readonly { id: unknown; rules?: unknown }[]) {
  return (cameraId: string | null, ruleId: string): string | undefined => {
    const cam = cameras.find((c) => String(c.id) === cameraId);
    const rules: unknown[] = cam && Array.isArray(cam.rules) ? cam.rules : [];
    for (const r of rules) {
      if (r && typeof r === 'object' && String((r as { id?: unknown }).id) === ruleId) {
        const name = (r as { name?: unknown }).name;
        if (typeof name === 'string' && name) return name;
      }
    }
    return undefined;
  };
}
