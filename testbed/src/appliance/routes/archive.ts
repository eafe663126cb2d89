import type { ApplianceContext } from '../context.js';
import { detail, json, readJson, type Route } from '../http/types.js';

const BUCKET_MS = 5 * 60_000;
const HOUR_MS = 3600_000;
/** Recording pauses for the first five minutes of every hour (as all_playlists says). */
const GAP_MS = 5 * 60_000;

/** A small deterministic hash, so the same bucket always shows the same detections. */
function mix(a: number, b: number): number {
  let h = (a * 2654435761) ^ (b * 40503);
  h = Math.imul(h ^ (h >>> 15), 2246822507);
  h = Math.imul(h ^ (h >>> 13), 3266489909);
  return (h ^ (h >>> 16)) >>> 0;
}

export interface TimelineBucket {
  from_dt_iso: string;
  to_dt_iso: string;
  recorded: boolean;
  detections: { class_id: number; events_count: number }[];
}

/** Five-minute buckets of [start, end) up to now, with recordings and made-up detections. */
export function splitTimeline(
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
      recorded: t % HOUR_MS >= GAP_MS,
      detections,
    });
  }
  return out;
}

export function archiveRoutes(ctx: ApplianceContext): Route[] {
  return [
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
        return json(200, splitTimeline(camera.id, start, end, Date.now()));
      },
    },
  ];
}
