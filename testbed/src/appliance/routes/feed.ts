import type { ApplianceContext } from '../context.js';
import { detail, json, readJson, type Route } from '../http/types.js';

const MAX_PAGE_SIZE = 200;

export function feedRoutes(ctx: ApplianceContext): Route[] {
  const announceSeen = (ids: number[], value: boolean): void => {
    if (ids.length > 0) ctx.publish('sentrova/event/seen', { event_ids: ids, is_seen: value });
  };
  return [
    {
      method: 'GET',
      path: '/api/feed/',
      handler: ({ req }) => {
        const size = Math.min(
          MAX_PAGE_SIZE,
          Math.max(1, Number(req.query.get('page_size') ?? 30) || 30),
        );
        const page = Math.max(1, Math.floor(Number(req.query.get('page') ?? 1)) || 1);
        const result = ctx.feed.page(page, size);
        const next = result.hasNext
          ? `${req.origin}/api/feed/?page=${page + 1}&page_size=${size}`
          : null;
        const previous =
          page > 1 ? `${req.origin}/api/feed/?page=${page - 1}&page_size=${size}` : null;
        return json(200, { count: result.count, next, previous, results: result.results });
      },
    },
    {
      method: 'GET',
      path: '/api/feed/unseen-count/',
      handler: () => json(200, { count: ctx.feed.unseenCount() }),
    },
    {
      method: 'PATCH',
      path: '/api/feed/seen/',
      handler: ({ req }) => {
        const body = readJson(req);
        if (!body || typeof body['is_seen'] !== 'boolean')
          return json(400, { is_seen: ['This field is required.'] });
        const filter = body['filter'];
        const onlyUnseen =
          filter !== null &&
          typeof filter === 'object' &&
          (filter as Record<string, unknown>)['is_seen'] === false;
        if (!onlyUnseen) return json(400, { filter: ['Only {"is_seen": false} is supported.'] });
        const changed = ctx.feed.setSeen('unseen', body['is_seen']);
        announceSeen(changed, body['is_seen']);
        return json(200, { updated: changed.length });
      },
    },
    {
      method: 'PATCH',
      path: '/api/feed/:id/seen/',
      handler: ({ req, params }) => {
        const id = Number(params['id']);
        if (!ctx.feed.get(id)) return detail(404, 'Not found.');
        const body = readJson(req);
        if (!body || typeof body['is_seen'] !== 'boolean')
          return json(400, { is_seen: ['This field is required.'] });
        announceSeen(ctx.feed.setSeen([id], body['is_seen']), body['is_seen']);
        return json(200, ctx.feed.get(id));
      },
    },
    {
      method: 'GET',
      path: '/api/media/events/:file',
      handler: async ({ params }) => {
        const m = /^(\d+)_(bb|thumb|corrupt)\.jpeg$/.exec(params['file'] ?? '');
        const notice = m ? ctx.feed.get(Number(m[1])) : undefined;
        const camera = notice ? ctx.cameraById(Number(notice['camera'])) : undefined;
        if (!m || !camera) return detail(404, 'Not found.');
        // A damaged file on the appliance's disk: served, but no picture to decode.
        if (m[2] === 'corrupt')
          return {
            status: 200,
            headers: { 'content-type': 'image/jpeg' },
            body: Buffer.from([0xff, 0xd8, 0x00, 0x13, 0x37, 0x00, 0xff]),
          };
        const jpeg = await ctx.stills.image(camera.name, 1, m[2] === 'thumb');
        return { status: 200, headers: { 'content-type': 'image/jpeg' }, body: jpeg };
      },
    },
  ];
}
