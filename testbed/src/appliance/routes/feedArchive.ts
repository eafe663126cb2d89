import type { ApplianceContext } from '../context.js';
import type { Notice } from '../feed.js';
import { json, type Route } from '../http/types.js';

const MAX_PAGE_SIZE = 200;

const dataOf = (n: Notice): Record<string, unknown> =>
  n['data'] && typeof n['data'] === 'object' ? (n['data'] as Record<string, unknown>) : {};

function timeRange(q: URLSearchParams): (n: Notice) => boolean {
  const min = q.get('time_min') ? Date.parse(q.get('time_min')!) : -Infinity;
  const max = q.get('time_max') ? Date.parse(q.get('time_max')!) : Infinity;
  return (n) => {
    const at = Date.parse(String(n['datetime'] ?? ''));
    return Number.isFinite(at) && at >= min && at <= max;
  };
}

/** One page of a filtered list, with a `next` link that keeps the filter. */
function paged(req: { origin: string; path: string; query: URLSearchParams }, list: unknown[]) {
  const size = Math.min(MAX_PAGE_SIZE, Math.max(1, Number(req.query.get('page_size') ?? 30) || 30));
  const page = Math.max(1, Math.floor(Number(req.query.get('page') ?? 1)) || 1);
  const start = (page - 1) * size;
  let next: string | null = null;
  if (start + size < list.length) {
    const q = new URLSearchParams(req.query);
    q.set('page', String(page + 1));
    q.set('page_size', String(size));
    next = `${req.origin}${req.path}?${q.toString()}`;
  }
  return { count: list.length, next, results: list.slice(start, start + size) };
}

/** The archive's reads of the feed: filtered notices and per-snapshot scene reports. */
export function feedArchiveRoutes(ctx: ApplianceContext): Route[] {
  return [
    {
      method: 'GET',
      path: '/api/feed/filter/',
      handler: ({ req }) => {
        const q = req.query;
        const camera = q.get('camera_id');
        const types = new Set(q.getAll('notice_type').map((t) => t.toUpperCase()));
        const seen = q.get('is_seen');
        const inRange = timeRange(q);
        const list = ctx.feed
          .all()
          .filter(
            (n) =>
              inRange(n) &&
              (!camera || String(n['camera']) === camera) &&
              (types.size === 0 || types.has(String(n['notice_type']).toUpperCase())) &&
              (seen === null || String(n.is_seen) === seen),
          );
        return json(200, paged(req, list));
      },
    },
    {
      method: 'GET',
      path: '/api/report/',
      handler: ({ req }) => {
        const q = req.query;
        const camera = q.get('camera_id');
        const objects = q.get('objects');
        const inRange = timeRange(q);
        const scenes = ctx.feed
          .all()
          .filter((n) => typeof dataOf(n)['object_class_id'] === 'number' && inRange(n))
          .filter((n) => !camera || String(n['camera']) === camera)
          .filter((n) => !objects || String(dataOf(n)['object_class_id']) === objects)
          .map((n) => {
            const d = dataOf(n);
            const cam = ctx.cameraById(Number(n['camera']));
            return {
              id: n.id,
              time: n['datetime'],
              camera: { id: n['camera'], name: cam?.name ?? `Camera ${String(n['camera'])}` },
              detections: [
                {
                  class_id: d['object_class_id'],
                  object: d['object'],
                  confidence: d['confidence'],
                },
              ],
              thumbnail: `/api/media/events/${n.id}_thumb.jpeg`,
              image_bb: `/api/media/events/${n.id}_bb.jpeg`,
              recorded: d['recorded'] === true,
            };
          });
        return json(200, paged(req, scenes));
      },
    },
  ];
}
