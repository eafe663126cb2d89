import { isNotice, noticeField, type Notice } from '../../core/stores/feedEntry';
import { objectLabel } from './noticeText';

export type ArchiveMode = 'notifications' | 'all';
export type SeenFilter = 'any' | 'seen' | 'unseen';
export const ALL_DETECTIONS = '__detections';
export const SERVICE_ALERTS = '__service';

export interface ArchiveFilters {
  camera: string;
  type: string;
  seen: SeenFilter;
  from: Date;
  to: Date;
}

export function detectionTypes(unknownMotion: boolean): string[] {
  return [
    'OBJECT_DETECTED',
    'OBJECT_DISAPPEARED',
    'OBJECT_STILL_PRESENT',
    'OBJECT_COUNT_CHANGED',
    'OBJECT_MOTION_DETECTED',
    'OBJECT_MOTION_STOPPED',
    'OBJECT_REIDENTIFIED',
    ...(unknownMotion ? ['UNKNOWN_EVENT_DETECTED', 'UNKNOWN_EVENT_STOPPED'] : []),
    'SCENARIO_DETECTED',
    'SCENARIO_DISAPPEARED',
    'PPE_VIOLATION_DETECTED',
    'PPE_VIOLATION_CLEARED',
  ];
}

// From defaults to midnight seven days back, to to now.
export function defaultFilters(now: Date): ArchiveFilters {
  const from = new Date(now);
  from.setDate(from.getDate() - 7);
  from.setHours(0, 0, 0, 0);
  return { camera: '', type: ALL_DETECTIONS, seen: 'any', from, to: now };
}

// A range typed the wrong way round is swapped rather than refused.
export function orderedRange(f: ArchiveFilters): { filters: ArchiveFilters; swapped: boolean } {
  if (f.from.getTime() <= f.to.getTime()) return { filters: f, swapped: false };
  return { filters: { ...f, from: f.to, to: f.from }, swapped: true };
}

export function notificationsPath(f: ArchiveFilters, unknownMotion: boolean): string {
  const q = new URLSearchParams();
  if (f.camera) q.set('camera_id', f.camera);
  if (f.type === ALL_DETECTIONS)
    for (const t of detectionTypes(unknownMotion)) q.append('notice_type', t);
  else if (f.type !== SERVICE_ALERTS && f.type) q.append('notice_type', f.type);
  if (f.seen !== 'any') q.set('is_seen', f.seen === 'seen' ? 'true' : 'false');
  q.set('time_min', f.from.toISOString());
  q.set('time_max', f.to.toISOString());
  return `/api/feed/filter/?${q.toString()}`;
}

export function scenesPath(f: ArchiveFilters): string {
  const q = new URLSearchParams();
  if (f.camera) q.set('camera_id', f.camera);
  q.set('time_min', f.from.toISOString());
  q.set('time_max', f.to.toISOString());
  q.set('page_size', '40');
  return `/api/report/?${q.toString()}`;
}

// "Service alerts" has no type of its own on the appliance: what is neither a detection nor
// carries a picture.
export function keepForType(type: string) {
  if (type !== SERVICE_ALERTS) return () => true;
  const detections = new Set(detectionTypes(true));
  return (n: Notice) =>
    !detections.has(String(n.notice_type ?? '').toUpperCase()) &&
    !['image', 'image_url', 'image_path', 'snapshot', 'preview', 'thumbnail'].some((k) =>
      noticeField(n, k),
    );
}

export interface Scene {
  id: string;
  time: string;
  cameraId: string;
  cameraName: string;
  detections: string[];
  thumbnail: string | null;
  imageBb: string | null;
  recorded: boolean;
}

// A scene report as the list shows it; confidence up to 1 is a fraction.
export function readScene(raw: unknown): Scene | null {
  if (!isNotice(raw) || typeof raw.time !== 'string') return null;
  const cam = raw.camera;
  const cameraId = isNotice(cam) ? String(cam.id ?? '') : String(cam ?? '');
  const cameraName = isNotice(cam) && typeof cam.name === 'string' ? cam.name : '';
  const detections = (Array.isArray(raw.detections) ? raw.detections : [])
    .filter(isNotice)
    .map((d) => {
      const c = Number(d.confidence);
      const pct = Number.isFinite(c) ? Math.round(c <= 1 ? c * 100 : c) : null;
      return `${objectLabel(String(d.object ?? ''))}${pct === null ? '' : ` ${pct}%`}`.trim();
    })
    .filter(Boolean);
  return {
    id: String(raw.id ?? raw.time),
    time: raw.time,
    cameraId,
    cameraName,
    detections,
    thumbnail: typeof raw.thumbnail === 'string' ? raw.thumbnail : null,
    imageBb: typeof raw.image_bb === 'string' ? raw.image_bb : null,
    recorded: raw.recorded === true,
  };
}
