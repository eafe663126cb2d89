import type { ApplianceContext } from '../context.js';
import { detail, json, readJson, type Route } from '../http/types.js';
import { rangedFile } from '../media/range.js';

const pad = (n: number): string => String(n).padStart(2, '0');

/** "2024-05-01 13:45:09" (UTC) → Date, or null. */
export function parseLongForm(text: unknown): Date | null {
  if (typeof text !== 'string') return null;
  const m = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2}):(\d{2})$/.exec(text.trim());
  if (!m) return null;
  const d = new Date(Date.UTC(+m[1]!, +m[2]! - 1, +m[3]!, +m[4]!, +m[5]!, +m[6]!));
  return Number.isNaN(d.getTime()) ? null : d;
}

/** "2024-05-01_13-45-09" (UTC) → Date, or null. */
export function parseUnderscoreForm(text: string | null): Date | null {
  const m = text ? /^(\d{4})-(\d{2})-(\d{2})_(\d{2})-(\d{2})-(\d{2})$/.exec(text) : null;
  return m ? new Date(Date.UTC(+m[1]!, +m[2]! - 1, +m[3]!, +m[4]!, +m[5]!, +m[6]!)) : null;
}

/** "20240501-134509" (UTC) → Date, or null. */
export function parseCompactForm(text: string | null): Date | null {
  const m = text ? /^(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})$/.exec(text) : null;
  return m ? new Date(Date.UTC(+m[1]!, +m[2]! - 1, +m[3]!, +m[4]!, +m[5]!, +m[6]!)) : null;
}

export function compactForm(d: Date): string {
  return `${d.getUTCFullYear()}${pad(d.getUTCMonth() + 1)}${pad(d.getUTCDate())}-${pad(d.getUTCHours())}${pad(d.getUTCMinutes())}${pad(d.getUTCSeconds())}`;
}

const CONTENT_TYPES: Record<string, string> = {
  m3u8: 'application/vnd.apple.mpegurl',
  ts: 'video/mp2t',
  mp4: 'video/mp4',
  m4s: 'video/mp4',
};

export function recorderRoutes(ctx: ApplianceContext): Route[] {
  return [
    {
      method: 'GET',
      path: '/api/recorder/recording_status/',
      handler: () =>
        json(200, Object.fromEntries(ctx.cameras.map((c) => [String(c.id), c.is_recording]))),
    },
    {
      method: 'POST',
      path: '/api/recorder/web/hls_playlist/',
      handler: ({ req }) => {
        const body = readJson(req);
        const camera = ctx.cameraById(Number(body?.['camera_id']));
        const start = parseLongForm(body?.['start']);
        const end = parseLongForm(body?.['end']);
        if (!camera) return detail(404, 'Camera not found.');
        if (!start || !end || end <= start)
          return detail(400, 'start and end must be "YYYY-MM-DD HH:MM:SS" with end after start.');
        if (start.getTime() > Date.now()) return detail(404, 'No recording in this span.');
        const name = `${compactForm(start)}_${compactForm(end)}.m3u8`;
        return json(200, {
          playlists: [`/api/recorder/web/hls/${camera.id}/${ctx.settings.hlsKind}/${name}`],
        });
      },
    },
    {
      method: 'GET',
      path: '/api/recorder/web/hls/:id/:kind/:file',
      handler: async ({ req, params }) => {
        const camera = ctx.cameraById(Number(params['id']));
        const kind = params['kind'];
        const file = params['file'] ?? '';
        if (!camera || (kind !== 'ts' && kind !== 'fmp4')) return detail(404, 'Not found.');
        const span = /^(\d{8}-\d{6})_(\d{8}-\d{6})\.m3u8$/.exec(file);
        const relative = span ? `${kind}/index.m3u8` : `${kind}/${file}`;
        const data = await ctx.recordings.file(camera.name, relative);
        if (!data) return detail(404, 'Not found.');
        const ext = file.slice(file.lastIndexOf('.') + 1);
        return rangedFile(req, data, CONTENT_TYPES[ext] ?? 'application/octet-stream');
      },
    },
    {
      method: 'GET',
      path: '/api/recorder/:id/mp4/',
      handler: async ({ req, params }) => {
        const camera = ctx.cameraById(Number(params['id']));
        if (!camera) return detail(404, 'Camera not found.');
        const start = parseUnderscoreForm(req.query.get('start'));
        const end = parseUnderscoreForm(req.query.get('end'));
        if (!start || !end || end <= start)
          return detail(400, 'start and end must be "YYYY-MM-DD_HH-MM-SS" with end after start.');
        await ctx.recordings.ensure(camera.name);
        // The recorder answers with its own file-system path; the client drops the leading "/app".
        return json(200, { mp4: `/app/api/recorder/files/${camera.id}/clip.mp4` });
      },
    },
    {
      method: 'POST',
      path: '/api/recorder/mobile/get_report/',
      handler: async ({ req }) => {
        const body = readJson(req);
        const camera = ctx.cameraById(Number(body?.['camera_id']));
        if (!camera) return detail(404, 'Camera not found.');
        await ctx.recordings.ensure(camera.name);
        return json(200, { mp4: `/app/api/recorder/files/${camera.id}/clip.mp4` });
      },
    },
    {
      method: 'GET',
      path: '/api/recorder/files/:id/:file',
      handler: async ({ req, params }) => {
        const camera = ctx.cameraById(Number(params['id']));
        const data =
          camera && params['file'] === 'clip.mp4'
            ? await ctx.recordings.file(camera.name, 'clip.mp4')
            : null;
        if (!data) return detail(404, 'Not found.');
        return rangedFile(req, data, 'video/mp4');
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
        // Continuous recording with a gap of five minutes at the top of every hour.
        const intervals: { start: string; end: string }[] = [];
        const hour = 3600_000;
        const until = Math.min(end.getTime(), Date.now());
        for (let t = Math.floor(start.getTime() / hour) * hour; t < until; t += hour) {
          const from = Math.max(t + 5 * 60_000, start.getTime());
          const to = Math.min(t + hour, until);
          if (to > from)
            intervals.push({ start: compactForm(new Date(from)), end: compactForm(new Date(to)) });
        }
        return json(200, intervals);
      },
    },
  ];
}
