import type { ApplianceContext } from '../context.js';
import { detail, json, readJson, type Route } from '../http/types.js';

interface AppSession {
  registration_id: string;
  name: string;
  source: string;
  ip_address: string;
  last_login: string;
}

/** The cloud account the appliance is linked to and the app sessions connected through it. */
export function mobileRoutes(ctx: ApplianceContext): Route[] {
  let email = 'owner@example.test';
  const sessions: AppSession[] = [
    {
      registration_id: 'fcm-7d1e',
      name: 'Pixel 8',
      source: 'android',
      ip_address: '198.51.100.23',
      last_login: new Date(Date.now() - 3_600_000).toISOString(),
    },
    {
      registration_id: 'desk-41aa',
      name: 'Office PC',
      source: 'desktop-linux',
      ip_address: '192.168.1.40',
      last_login: new Date(Date.now() - 86_400_000).toISOString(),
    },
  ];
  return [
    {
      method: 'GET',
      path: '/api/mobile/state',
      handler: () =>
        json(200, {
          is_connected: email !== '',
          user: { email },
          sessions: email ? sessions : [],
        }),
    },
    {
      method: 'GET',
      path: '/api/mobile/login',
      handler: ({ req }) =>
        json(200, {
          url: `https://id.example.test/link?device=${ctx.identity.uuid}&source=${req.query.get('source') ?? ''}`,
        }),
    },
    {
      method: 'POST',
      path: '/api/mobile/logout',
      handler: () => {
        email = '';
        return json(200, { result: true });
      },
    },
    {
      method: 'POST',
      path: '/api/mobile/session/terminate',
      handler: ({ req }) => {
        const id = readJson(req)?.['registration_id'];
        const i = sessions.findIndex((s) => s.registration_id === id);
        if (i < 0) return detail(404, 'Session not found.');
        sessions.splice(i, 1);
        return json(200, { result: true });
      },
    },
    {
      method: 'POST',
      path: '/api/mobile/rename',
      handler: ({ req }) => {
        const name = readJson(req)?.['name'];
        if (typeof name !== 'string' || name.trim() === '' || name.length > 100)
          return json(400, { name: ['Enter a name of up to 100 characters.'] });
        ctx.identity.name = name.trim();
        return json(200, { name: ctx.identity.name });
      },
    },
  ];
}
