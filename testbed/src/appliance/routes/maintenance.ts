import { randomBytes } from 'node:crypto';
import type { ApplianceContext } from '../context.js';
import { detail, json, readJson, type Route, type RouteContext } from '../http/types.js';
import { openBackup, sealBackup } from '../maintenance/state.js';

const containers = ['api', 'recorder', 'detector', 'mqtt', 'cleaner'];

/** Refuses a request whose user lacks `codename`; null lets it through. */
export function lacks(ctx: ApplianceContext, route: RouteContext, codename: string) {
  if (!route.principal || route.principal.viaCloud) return null;
  const user = ctx.users.find((u) => u.username === route.principal?.username);
  return user && !user.permissions.includes(codename)
    ? detail(403, 'You do not have permission to perform this action.')
    : null;
}

export function maintenanceRoutes(ctx: ApplianceContext): Route[] {
  const m = ctx.maintenance;
  const file = (name: string, bytes: Buffer) => {
    m.files.set(name, bytes);
    return `/api/system/files/${name}`;
  };
  return [
    {
      method: 'GET',
      path: '/api/system/list/',
      handler: () =>
        json(200, {
          timezones: {
            UTC: 'UTC',
            'Europe/Berlin': '(UTC+01:00) Berlin',
            'Europe/London': '(UTC+00:00) London',
            'America/New_York': '(UTC-05:00) New York',
            'Asia/Tokyo': '(UTC+09:00) Tokyo',
          },
          datetime_formats: {
            'DD.MM.YYYY HH:mm:ss': { moment: 'DD.MM.YYYY HH:mm:ss' },
            'YYYY-MM-DD HH:mm:ss': { moment: 'YYYY-MM-DD HH:mm:ss' },
            'MM/DD/YYYY hh:mm:ss A': { moment: 'MM/DD/YYYY hh:mm:ss A' },
          },
          languages: { en: 'English', de: 'Deutsch', ru: 'Русский' },
        }),
    },
    {
      method: 'GET',
      path: '/api/system/task/:id/',
      handler: ({ params }) => {
        const t = m.tasks.get(params['id'] ?? '');
        return t ? json(200, t) : detail(404, 'No such task');
      },
    },
    {
      method: 'GET',
      path: '/api/system/task/:id/kill/',
      handler: ({ params }) =>
        m.tasks.kill(params['id'] ?? '')
          ? json(200, { killed: true })
          : detail(404, 'No such task'),
    },
    {
      method: 'GET',
      path: '/api/system/task/check_if_running/:name/',
      handler: ({ params }) => {
        const t = m.tasks.running(params['name'] ?? '');
        return json(200, t ? { id: t.id } : {});
      },
    },
    {
      method: 'GET',
      path: '/api/system/update/check/',
      handler: () =>
        json(200, {
          task_id: m.tasks.start({
            name: 'system.tasks.update_check',
            durationMs: 2500,
            finish: () => ({
              is_update_exists: m.update.available,
              version: m.update.nextVersion,
            }),
          }).id,
        }),
    },
    {
      method: 'GET',
      path: '/api/system/update/status/',
      handler: () => json(200, { status: m.update.status }),
    },
    {
      method: 'POST',
      path: '/api/system/update/run/once/',
      handler: (route) => {
        const refused = lacks(ctx, route, 'change_system');
        if (refused) return refused;
        if (m.update.refuse) return json(200, { status: 'error' });
        if (m.update.status !== 'started') {
          m.update.status = 'started';
          setTimeout(() => {
            if (m.update.fail) m.update.status = 'error';
            else {
              m.update.status = 'finished';
              ctx.identity.version = m.update.nextVersion;
              m.update.available = false;
            }
          }, m.update.runMs).unref();
        }
        return json(200, { status: 'started' });
      },
    },
    {
      method: 'POST',
      path: '/api/system/restart/',
      handler: (route) => {
        const refused = lacks(ctx, route, 'system_restart');
        if (refused) return refused;
        m.restarts++;
        ctx.startedAt = Date.now();
        return json(200, { status: 'restarting' });
      },
    },
    {
      method: 'POST',
      path: '/api/kvtool/recover',
      handler: (route) => {
        const refused = lacks(ctx, route, 'system_recover');
        if (refused) return refused;
        const body = readJson(route.req);
        if (typeof body?.['factory_reset'] !== 'boolean')
          return json(400, { factory_reset: ['This field is required.'] });
        m.recoveries.push(body['factory_reset']);
        return json(200, { status: 'accepted' });
      },
    },
    {
      method: 'GET',
      path: '/api/system/status/',
      handler: () =>
        json(
          200,
          Object.fromEntries(
            containers.map((name) => [
              name,
              name === 'cleaner'
                ? 'Exited (0) 3 hours ago'
                : { status: 'Up 2 hours', created: new Date(ctx.startedAt).toISOString() },
            ]),
          ),
        ),
    },
    {
      method: 'GET',
      path: '/api/system/log/:container/',
      handler: ({ params }) => {
        const name = params['container'] ?? '';
        if (!containers.includes(name)) return detail(404, 'No such container');
        const seconds = Math.floor((Date.now() - m.logStarted) / 1000);
        const lines = Array.from({ length: Math.min(40, seconds + 5) }, (_, i) => {
          const n = seconds + 5 - i;
          return `${new Date(m.logStarted + n * 1000).toISOString()} ${name}: heartbeat ${n} ok`;
        }).reverse();
        return {
          status: 200,
          headers: { 'content-type': 'text/plain; charset=utf-8' },
          body: Buffer.from(lines.join('\n')),
        };
      },
    },
    {
      method: 'POST',
      path: '/api/system/kvtool/logs/',
      handler: () => {
        const task = m.tasks.start({
          name: 'system.tasks.collect_logs',
          durationMs: 3000,
          runningStatus: 'PENDING',
          finish: () => {
            const name = `appliance-logs-${Date.now()}.tar.gz`;
            return { file_name: file(name, randomBytes(4096)) };
          },
        });
        return json(200, { task_id: task.id });
      },
    },
    {
      method: 'GET',
      path: '/api/system/kvtool/logs/result/:id/',
      handler: ({ params }) => {
        const t = m.tasks.get(params['id'] ?? '');
        if (!t) return detail(404, 'No such archive');
        const results = t.results as { file_name?: string } | null;
        return json(200, { ...t, ...(results?.file_name ? { file_name: results.file_name } : {}) });
      },
    },
    {
      method: 'POST',
      path: '/api/system/create_backup/',
      handler: (route) => {
        const body = readJson(route.req);
        const password = typeof body?.['password'] === 'string' ? body['password'] : '';
        const snapshot = structuredClone(ctx.settings.config);
        const task = m.tasks.start({
          name: 'system.tasks.create_backup',
          durationMs: 3000,
          runningStatus: 'PENDING',
          finish: () => ({
            filename: file(`settings-${Date.now()}.backup`, sealBackup(snapshot, password)),
          }),
        });
        return json(200, { task_id: task.id });
      },
    },
    {
      // What the appliance's own web interface uploads to bring a backup back.
      method: 'POST',
      path: '/api/system/restore_backup/',
      handler: (route) => {
        const body = readJson(route.req);
        if (typeof body?.['file'] !== 'string') return json(400, { file: ['A file is required.'] });
        try {
          const settings = openBackup(
            Buffer.from(body['file'], 'base64'),
            typeof body['password'] === 'string' ? body['password'] : '',
          );
          ctx.settings.config = { ...ctx.settings.config, ...settings };
          return json(200, ctx.settings.config);
        } catch (err) {
          return json(400, { file: [(err as Error).message] });
        }
      },
    },
    {
      method: 'GET',
      path: '/api/system/files/:name',
      handler: ({ params }) => {
        const bytes = m.files.get(params['name'] ?? '');
        return bytes
          ? {
              status: 200,
              headers: {
                'content-type': 'application/octet-stream',
                'content-length': String(bytes.length),
              },
              body: bytes,
            }
          : detail(404, 'No such file');
      },
    },
    {
      method: 'GET',
      path: '/api/system/time/ntp-address/',
      handler: () => json(200, { server: m.ntpServer }),
    },
    {
      method: 'POST',
      path: '/api/system/time/ntp-sync/',
      handler: (route) => {
        const body = readJson(route.req);
        const server = typeof body?.['server'] === 'string' ? body['server'].trim() : '';
        if (!server) return json(400, { success: false, error: 'Server is required' });
        if (!/^[A-Za-z0-9.-]+$/.test(server) || server.endsWith('.invalid'))
          return json(200, { success: false, error: `Cannot reach NTP server ${server}` });
        m.ntpServer = server;
        return json(200, { success: true });
      },
    },
    { method: 'GET', path: '/api/system/kvtool/config/', handler: () => json(200, m.led) },
    {
      method: 'POST',
      path: '/api/system/led/on-off/',
      handler: () => {
        m.led.led_disabled = !m.led.led_disabled;
        return json(200, m.led);
      },
    },
    {
      method: 'POST',
      path: '/api/system/led/rotate/',
      handler: () => {
        m.led.led_rotate_180 = !m.led.led_rotate_180;
        return json(200, m.led);
      },
    },
  ];
}
