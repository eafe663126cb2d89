import type { ApplianceContext } from '../context.js';
import { json, readJson, type Route } from '../http/types.js';

export function systemRoutes(ctx: ApplianceContext): Route[] {
  return [
    {
      method: 'GET',
      path: '/api/system/info/',
      handler: () =>
        json(200, {
          model: ctx.identity.model,
          serial_number: ctx.identity.serial,
          version: ctx.identity.version,
          uptime: `${Math.floor((Date.now() - ctx.startedAt) / 60000)} minutes`,
          cpu: 12,
          cpu_temp: 48,
          ram: 37,
          disk: 21,
          server_time: new Date().toISOString(),
          server_timezone: 'UTC',
          features: ['led'],
        }),
    },
    { method: 'GET', path: '/api/system/config/', handler: () => json(200, ctx.settings.config) },
    {
      method: 'PUT',
      path: '/api/system/config/',
      handler: ({ req }) => {
        const body = readJson(req);
        if (!body) return json(400, { detail: 'JSON object expected' });
        Object.assign(ctx.settings.config, body);
        return json(200, ctx.settings.config);
      },
    },
    {
      method: 'GET',
      path: '/api/system/mode/',
      handler: () => json(200, { mode: ctx.settings.mode }),
    },
    {
      method: 'POST',
      path: '/api/system/mode/',
      handler: ({ req }) => {
        const body = readJson(req);
        const mode = body?.['mode'];
        if (mode !== 'arm' && mode !== 'disarm')
          return json(400, { mode: ['Must be "arm" or "disarm".'] });
        if (ctx.settings.mode !== mode) {
          ctx.settings.mode = mode;
          ctx.notify({
            notice_type: mode === 'arm' ? 'SYSTEM_ARMED' : 'SYSTEM_DISARMED',
            datetime: new Date().toISOString(),
            importance_level: 5,
            source: typeof body?.['source'] === 'string' ? body['source'] : 'api',
          });
        }
        return json(200, { mode: ctx.settings.mode });
      },
    },
  ];
}
