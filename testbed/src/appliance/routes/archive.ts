import type { ApplianceContext } from '../context.js';
import { detail, json, readJson, type Route } from '../http/types.js';
import { compactForm, parseCompactForm } from './recorder.js';

const BUCKET_MS = 5 * 60_000;
const HOUR_MS = 3600_000;
/** Recording pauses for the first five minutes of every hour. */
const GAP_MS = 5 * 60_000;

/** A small deterministic hash, so the same bucket always shows the same detections. */
function mix(a: number, b: number): number {
  let h = (a * 2654435761) ^ (b * 40503);
  h = Math.imul(h ^ (h >>> 15), 2246822507);
  h = Math.imul(h ^ (h >>> 13), 3266489909);
  return (h ^ (h >>> 16)) >>> 0;
}

const DAY_MS = 24 * HOUR_MS;

/** What the recorder holds: everything since `recordedSince`, except whole UTC days left out. */
export interface ArchiveState {
  recordedSince: number;
  /** "YYYY-MM-DD" (UTC) days with no recording at all. */
  unrecordedDays: Set<string>;
}

export function archiveState(now: number, recordedDays: number): ArchiveState {
  return {
    recordedSince: Math.floor(now / DAY_MS) * DAY_MS - recordedDays * DAY_MS,
    unrecordedDays: new Set(),
  };
}

/**
 * The recorded intervals in [start, end) up to now: continuous recording with a gap in the
 * first five minutes of every hour, from `recordedSince`, skipping the days left out.
 */
export function recordedIntervals(
  state: ArchiveState,
  start: number,
  end: number,
  now: number,
): { start: number; end: number }[] {
  const out: { start: number; end: number }[] = [];
  const from = Math.max(start, state.recordedSince);
  const until = Math.min(end, now);
  for (let t = Math.floor(from / HOUR_MS) * HOUR_MS; t < until; t += HOUR_MS) {
    if (state.unrecordedDays.has(new Date(t).toISOString().slice(0, 10))) continue;
    const a = Math.max(t + GAP_MS, from);
    const b = Math.min(t + HOUR_MS, until);
    if (b > a) out.push({ start: a, end: b });
  }
  return out;
}

export interface TimelineBucket {
  from_dt_iso: string;
  to_dt_iso: string;
  recorded: boolean;
  detections: { class_id: number; events_count: number }[];
}

/** Five-minute buckets of [start, end) up to now, with recordings and made-up detections. */
export function splitTimeline(
  state: ArchiveState,
  cameraId: number,
  start: Date,
  end: Date,
  now: number,
): TimelineBucket[] {
  const out: TimelineBucket[] = [];
  const first = Math.floor(start.getTime() / BUCKET_MS) * BUCKET_MS;
  const until = Math.min(end.getTime(), now);
  for (let t = first; t < until; t += BUCKET_MS) {
    const h = mix(cameraId, t / BUCKET_MS);
    const detections: TimelineBucket['detections'] = [];
    if (h % 5 === 0) detections.push({ class_id: 0, events_count: 1 + (h % 7) });
    if (h % 11 === 0) detections.push({ class_id: 2, events_count: 1 + (h % 3) });
    out.push({
      from_dt_iso: new Date(t).toISOString(),
      to_dt_iso: new Date(t + BUCKET_MS).toISOString(),
      recorded: recordedIntervals(state, t, t + BUCKET_MS, now).length > 0,
      detections,
    });
  }
  return out;
}

/** The detector's object classes by id, as the notices and scene reports number them. */
export const OBJECT_CLASSES: Record<string, string> = {
  '0': 'person',
  '1': 'bicycle',
  '2': 'car',
  '3': 'motorcycle',
  '5': 'bus',
  '7': 'truck',
  '15': 'cat',
  '16': 'dog',
  '24': 'backpack',
  '100': 'helmet',
  '120': 'face',
};

export function archiveRoutes(ctx: ApplianceContext): Route[] {
  return [
    { method: 'GET', path: '/api/camera/od-objects/', handler: () => json(200, OBJECT_CLASSES) },
    {
      method: 'POST',
      path: '/api/report/events/split/',
      handler: ({ req }) => {
        const body = readJson(req);
        const camera = ctx.cameraById(Number(body?.['camera_id']));
        if (!camera) return detail(404, 'Camera not found.');
        const start = new Date(String(body?.['start'] ?? ''));
        const end = new Date(String(body?.['end'] ?? ''));
        if (Number.isNaN(start.getTime()) || Number.isNaN(end.getTime()) || end <= start)
          return detail(400, 'start and end must be ISO times with end after start.');
        if (end.getTime() - start.getTime() > 31 * 24 * HOUR_MS)
          return detail(400, 'A span of at most 31 days can be split.');
        return json(200, splitTimeline(ctx.archive, camera.id, start, end, Date.now()));
      },
    },
    {
      method: 'GET',
      path: '/api/recorder/all_playlists/',
      handler: ({ req }) => {
        const start = parseCompactForm(req.query.get('start'));
        const end = parseCompactForm(req.query.get('end'));
        if (!ctx.cameraById(Number(req.query.get('camera'))))
          return detail(404, 'Camera not found.');
        if (!start || !end || end <= start)
          return detail(400, 'start and end must be "YYYYMMDD-HHMMSS".');
        const list = recordedIntervals(ctx.archive, start.getTime(), end.getTime(), Date.now());
        return json(
          200,
          list.map((i) => ({
            start: compactForm(new Date(i.start)),
            end: compactForm(new Date(i.end)),
          })),
        );
      },
    },
  ];
}
