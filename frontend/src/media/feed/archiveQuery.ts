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
  // Filtered on the page in notifications mode; '' or absent: any.
  objectClass?: string;
  rule?: string;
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
  return {
    camera: '',
    type: ALL_DETECTIONS,
    seen: 'any',
    from,
    to: now,
    objectClass: '',
    rule: '',
  };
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
  if (f.objectClass) q.set('objects', f.objectClass);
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
  classes: ObjectClass[];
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
    classes: classesOf(raw),
  };
}

export interface ObjectClass {
  id: number;
  name: string;
}

// Classes the appliance uses for itself, never offered as a filter.
const HIDDEN_CLASSES = new Set([100, 101, 120, 121, 122]);

// The object classes a notice or scene names, with the names the appliance gives them.
export function classesOf(n: Notice): ObjectClass[] {
  const id = Number(noticeField(n, 'object_class_id'));
  const name = noticeField(n, 'object');
  const own =
    noticeField(n, 'object_class_id') !== undefined && Number.isFinite(id)
      ? [{ id, name: typeof name === 'string' ? name : '' }]
      : [];
  const detections = (Array.isArray(n.detections) ? n.detections : [])
    .filter(isNotice)
    .map((d) => ({ id: Number(d.class_id), name: typeof d.object === 'string' ? d.object : '' }))
    .filter((c) => Number.isFinite(c.id));
  return [...own, ...detections];
}

// Filter options: the classes present in the results first, then the others, each group by
// translated name.
export function classOptions(
  present: readonly ObjectClass[],
  known: readonly ObjectClass[],
): { value: string; label: string }[] {
  const seen = new Set<number>();
  const group = (list: readonly ObjectClass[]) => {
    const out: { value: string; label: string }[] = [];
    for (const c of list) {
      if (HIDDEN_CLASSES.has(c.id) || seen.has(c.id)) continue;
      seen.add(c.id);
      out.push({ value: String(c.id), label: c.name ? objectLabel(c.name) : `#${c.id}` });
    }
    return out.sort((a, b) => a.label.localeCompare(b.label));
  };
  return [...group(present), ...group(known)];
}

// Object class and rule are not filters of the notice list on the appliance: they are applied
// to each page here. A class matches by id, or by name when the notice carries only the name.
export function keepForClassAndRule(f: ArchiveFilters, classes: readonly ObjectClass[]) {
  const classId = f.objectClass ? Number(f.objectClass) : null;
  const className = classes.find((c) => c.id === classId)?.name.toLowerCase();
  return (n: Notice): boolean => {
    if (classId !== null) {
      const id = noticeField(n, 'object_class_id');
      const name = noticeField(n, 'object');
      const byId = id !== undefined && Number(id) === classId;
      const byName =
        id === undefined &&
        !!className &&
        typeof name === 'string' &&
        name.toLowerCase() === className;
      if (!byId && !byName) return false;
    }
    if (f.rule) return String(noticeField(n, 'rule_id') ?? '') === f.rule;
    return true;
  };
}

export type DayRow<T> = { kind: 'day'; day: string; count: number } | { kind: 'item'; item: T };

// A list in time order with a heading before each day's run, carrying that run's count.
export function withDayHeadings<T>(items: readonly T[], dayOf: (item: T) => string): DayRow<T>[] {
  const out: DayRow<T>[] = [];
  let heading: { kind: 'day'; day: string; count: number } | null = null;
  for (const item of items) {
    const day = dayOf(item);
    if (!heading || heading.day !== day) {
      heading = { kind: 'day', day, count: 0 };
      out.push(heading);
    }
    heading.count++;
    out.push({ kind: 'item', item });
  }
  return out;
}
