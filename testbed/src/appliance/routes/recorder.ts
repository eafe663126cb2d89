import type { ApplianceContext } from '../context.js';
import { detail, json, readJson, type Route } from '../http/types.js';
import { rangedFile } from '../media/range.js';
import { MAX_EXPORT_SECONDS, spanPlaylist } from '../media/recordings.js';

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

/** Longest span one playlist covers; a longer span is handed out as several playlists. */
export const PLAYLIST_PART_SECONDS = 600;

/** The parts of [start, end) as playlist names "<from>_<to>.m3u8". */
export function playlistNames(start: Date, end: Date): string[] {
  const names: string[] = [];
  for (let t = start.getTime(); t < end.getTime(); t += PLAYLIST_PART_SECONDS * 1000) {
    const to = Math.min(end.getTime(), t + PLAYLIST_PART_SECONDS * 1000);
    names.push(`${compactForm(new Date(t))}_${compactForm(new Date(to))}.m3u8`);
  }
  return names;
}

export function recorderRoutes(ctx: ApplianceContext): Route[] {
  const profileOf = (id: number) => ctx.settings.recordingProfiles[id] ?? 'h264';
  // The recorder's way of saying it is still packaging: the client retries on "error 201".
  const busy = () => {
    if (ctx.recorderFaults.busy <= 0) return null;
    ctx.recorderFaults.busy--;
    return detail(500, 'error 201: the recorder is still preparing the files');
  };
  return [
    {
      method: 'GET',
      path: '/api/recorder/recording_status/',
      handler: () =>
        // Only cameras meant to record are listed: false would mean recording is failing.
        json(
          200,
          Object.fromEntries(
            ctx.cameras.filter((c) => c.is_recording).map((c) => [String(c.id), true]),
          ),
        ),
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
        const now = Math.floor(Date.now() / 1000) * 1000;
        if (start.getTime() >= now) return detail(404, 'No recording in this span.');
        const until = new Date(Math.min(end.getTime(), now));
        const fault = busy();
        if (fault) return fault;
        const kind = ctx.settings.hlsKind;
        return json(200, {
          playlists: playlistNames(start, until).map(
            (name) => `/api/recorder/web/hls/${camera.id}/${kind}/${name}`,
          ),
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
        if (span) {
          const from = parseCompactForm(span[1]!);
          const to = parseCompactForm(span[2]!);
          if (!from || !to || to <= from) return detail(404, 'Not found.');
          // Segments are read from the cache the playlist points into; make sure it exists.
          await ctx.recordings.ensure(camera.name, profileOf(camera.id));
          return {
            status: 200,
            headers: { 'content-type': CONTENT_TYPES['m3u8']! },
            body: Buffer.from(spanPlaylist(kind, from, to)),
          };
        }
        if (ctx.recorderFaults.failingSegments.has(file))
          return detail(500, 'Segment read failed.');
        const data = await ctx.recordings.file(
          camera.name,
          `${kind}/${file}`,
          profileOf(camera.id),
        );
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
        const seconds = Math.round((end.getTime() - start.getTime()) / 1000);
        if (seconds > MAX_EXPORT_SECONDS)
          return detail(400, `A span of at most ${MAX_EXPORT_SECONDS} seconds can be packaged.`);
        const fault = busy();
        if (fault) return fault;
        await ctx.recordings.spanClip(camera.name, profileOf(camera.id), seconds);
        // The recorder answers with its own file-system path; the client drops the leading "/app".
        return json(200, { mp4: `/app/api/recorder/files/${camera.id}/span-${seconds}.mp4` });
      },
    },
    {
      method: 'POST',
      path: '/api/recorder/mobile/get_report/',
      handler: async ({ req }) => {
        const body = readJson(req);
        const camera = ctx.cameraById(Number(body?.['camera_id']));
        if (!camera) return detail(404, 'Camera not found.');
        await ctx.recordings.ensure(camera.name, profileOf(camera.id));
        return json(200, { mp4: `/app/api/recorder/files/${camera.id}/clip.mp4` });
      },
    },
    {
      method: 'GET',
      path: '/api/recorder/files/:id/:file',
      handler: async ({ req, params }) => {
        const camera = ctx.cameraById(Number(params['id']));
        const file = params['file'] ?? '';
        const span = /^span-(\d{1,5})\.mp4$/.exec(file);
        let data: Buffer | null = null;
        if (camera && file === 'clip.mp4')
          data = await ctx.recordings.file(camera.name, 'clip.mp4', profileOf(camera.id));
        else if (camera && span && Number(span[1]) >= 1 && Number(span[1]) <= MAX_EXPORT_SECONDS)
          data = await ctx.recordings.spanClip(camera.name, profileOf(camera.id), Number(span[1]));
        if (!data) return detail(404, 'Not found.');
        return rangedFile(req, data, 'video/mp4');
      },
    },
  ];
}
