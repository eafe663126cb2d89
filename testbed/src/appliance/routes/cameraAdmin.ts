import type { ApplianceContext } from '../context.js';
import { detail, json, readJson, type Route } from '../http/types.js';
import { makeCamera, type Camera } from '../state.js';

/** Fields a client may change on a camera; everything else is the appliance's own. */
const EDITABLE = new Set([
  'name',
  'stream_url',
  'substream_url',
  'snapshot_url',
  'login',
  'active',
  'is_recording',
  'motion_detection_sensitivity',
  'priority',
  'od_accuracy_limit',
  'od_second_check',
  'notify',
  'error_reports',
  'deep_sight_mode',
  'sync_date_time',
  'camera_reboot',
  'source',
  'preferred_stream_type',
  'recording_source',
  'record_only_state',
]);

function withAuth(url: string, login: string, secret: string): string {
  return url ? url.replace(/^rtsp:\/\//i, `rtsp://${login || 'viewer'}:${secret}@`) : '';
}

/** Adding, changing, deleting and switching cameras; `limit` cameras may be switched on at once. */
export function cameraAdminRoutes(ctx: ApplianceContext, limit = Infinity): Route[] {
  const secret = 'added';
  // Whether each rule keeps events whose conditions were not all met, by "<camera>:<rule>".
  const savePolicy = new Map<string, boolean>();
  const ruleKeys = () => ctx.cameras.flatMap((c) => c.rules.map((r) => `${c.id}:${r.id}`));
  const recordingError = (body: Record<string, unknown> | null) =>
    typeof body?.['is_recording'] === 'boolean'
      ? null
      : json(400, { error: 'is_recording must be true or false' });
  return [
    // Before "/api/camera/:id/", which would take "recording" for an id.
    {
      method: 'PATCH',
      path: '/api/camera/recording/',
      handler: ({ req }) => {
        const body = readJson(req);
        const refused = recordingError(body);
        if (refused) return refused;
        for (const c of ctx.cameras) c.is_recording = body!['is_recording'] === true;
        return json(200, { is_recording: body!['is_recording'], cameras: ctx.cameras.length });
      },
    },
    {
      method: 'PATCH',
      path: '/api/camera/:id/recording/',
      handler: ({ req, params }) => {
        const camera = ctx.cameraById(Number(params['id']));
        if (!camera) return detail(404, 'Not found.');
        const body = readJson(req);
        const refused = recordingError(body);
        if (refused) return refused;
        const state = body!['record_only_state'];
        if (state !== undefined && state !== 1 && state !== 2 && state !== 3)
          return json(400, { error: 'record_only_state must be 1, 2 or 3' });
        const stream = body!['preferred_stream_type'];
        if (stream !== undefined && stream !== 'main' && stream !== 'substream')
          return json(400, { error: 'preferred_stream_type must be "main" or "substream"' });
        if (stream === 'substream' && !camera.substream_url)
          return json(400, { error: 'This camera has no substream.' });
        camera.is_recording = body!['is_recording'] === true;
        if (typeof stream === 'string') camera.preferred_stream_type = stream;
        if (typeof body!['recording_source'] === 'string')
          camera.recording_source = body!['recording_source'];
        if (state !== undefined) camera.record_only_state = state;
        return json(200, camera);
      },
    },
    {
      method: 'GET',
      path: '/api/camera/rule/save-policy/',
      handler: () => {
        const values = new Set(ruleKeys().map((k) => savePolicy.get(k) ?? false));
        return json(200, {
          save_when_unsatisfied: values.size === 1 ? [...values][0] : values.size ? null : false,
          applicable: ruleKeys().length,
        });
      },
    },
    {
      method: 'PUT',
      path: '/api/camera/rule/save-policy/',
      handler: ({ req }) => {
        const value = readJson(req)?.['save_when_unsatisfied'];
        if (typeof value !== 'boolean')
          return json(400, { detail: 'save_when_unsatisfied must be true or false' });
        for (const k of ruleKeys()) savePolicy.set(k, value);
        return json(200, { save_when_unsatisfied: value, applicable: ruleKeys().length });
      },
    },
    {
      method: 'POST',
      path: '/api/camera/',
      handler: ({ req }) => {
        const body = readJson(req);
        if (!body) return detail(400, 'JSON object expected');
        const name = typeof body['name'] === 'string' ? body['name'].trim() : '';
        const stream = typeof body['stream_url'] === 'string' ? body['stream_url'].trim() : '';
        const sub = typeof body['substream_url'] === 'string' ? body['substream_url'].trim() : '';
        const errors: Record<string, string[]> = {};
        if (!name) errors['name'] = ['This field may not be blank.'];
        if (stream && !/^rtsp:\/\//i.test(stream))
          errors['stream_url'] = ['Enter a valid RTSP URL.'];
        if (ctx.cameras.some((c) => c.name === name))
          errors['name'] = ['A camera with this name exists.'];
        if (Object.keys(errors).length) return json(400, errors);
        const id = Math.max(0, ...ctx.cameras.map((c) => c.id)) + 1;
        const camera: Camera = makeCamera(id, name, '127.0.0.1', secret);
        const login = typeof body['login'] === 'string' ? body['login'] : '';
        Object.assign(camera, {
          stream_url: stream,
          substream_url: sub,
          stream_url_auth: withAuth(stream, login, secret),
          substream_url_auth: withAuth(sub, login, secret),
          snapshot_url: typeof body['snapshot_url'] === 'string' ? body['snapshot_url'] : '',
          login,
          source: stream || sub ? 'rtsp' : 'snapshot',
          added_manually: true,
        });
        ctx.cameras.push(camera);
        return json(201, camera);
      },
    },
    {
      method: 'PATCH',
      path: '/api/camera/:id/',
      handler: ({ req, params }) => {
        const camera = ctx.cameraById(Number(params['id']));
        if (!camera) return detail(404, 'Not found.');
        const body = readJson(req);
        if (!body) return detail(400, 'JSON object expected');
        for (const [k, v] of Object.entries(body)) {
          if (!EDITABLE.has(k)) continue;
          (camera as unknown as Record<string, unknown>)[k] = v;
        }
        if ('stream_url' in body)
          camera.stream_url_auth = withAuth(camera.stream_url, camera.login, secret);
        if ('substream_url' in body)
          camera.substream_url_auth = withAuth(camera.substream_url, camera.login, secret);
        return json(200, camera);
      },
    },
    {
      method: 'DELETE',
      path: '/api/camera/:id/',
      handler: ({ params }) => {
        const index = ctx.cameras.findIndex((c) => c.id === Number(params['id']));
        if (index < 0) return detail(404, 'Not found.');
        ctx.cameras.splice(index, 1);
        return { status: 204, headers: {}, body: Buffer.alloc(0) };
      },
    },
    {
      method: 'POST',
      path: '/api/camera/bulk-active/',
      handler: ({ req }) => {
        const body = readJson(req);
        const ids = Array.isArray(body?.['camera_ids'])
          ? (body['camera_ids'] as unknown[]).map(Number)
          : null;
        if (!ids || typeof body?.['active'] !== 'boolean')
          return detail(400, 'camera_ids and active are required');
        const active = body['active'];
        const switched: number[] = [];
        const refused: Record<string, string> = {};
        for (const id of ids) {
          const camera = ctx.cameraById(id);
          if (!camera) {
            refused[String(id)] = 'Camera not found';
            continue;
          }
          if (active && !camera.active && ctx.cameras.filter((c) => c.active).length >= limit) {
            refused[String(id)] = `Camera limit of ${limit} active cameras reached`;
            continue;
          }
          camera.active = active;
          switched.push(id);
        }
        return json(200, { switched, refused });
      },
    },
  ];
}
