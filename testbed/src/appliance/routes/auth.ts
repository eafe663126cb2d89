import type { ApplianceContext } from '../context.js';
import { detail, json, readJson, type Route } from '../http/types.js';

export function authRoutes(ctx: ApplianceContext): Route[] {
  return [
    {
      method: 'POST',
      path: '/api/token/',
      public: true,
      handler: async ({ req }) => {
        const body = readJson(req);
        const username = typeof body?.['username'] === 'string' ? body['username'] : '';
        const password = typeof body?.['password'] === 'string' ? body['password'] : '';
        if (!username || !password) {
          const errors: Record<string, string[]> = {};
          if (!username) errors['username'] = ['This field is required.'];
          if (!password) errors['password'] = ['This field is required.'];
          return json(400, errors);
        }
        const user = ctx.users.find((u) => u.username === username && u.password === password);
        if (!user) return detail(401, 'No active account found with the given credentials');
        const pair = await ctx.tokens.issue(user.username);
        return json(200, { ...pair, need_to_change_password: user.needToChangePassword === true });
      },
    },
    {
      method: 'POST',
      path: '/api/token/refresh/',
      public: true,
      handler: async ({ req }) => {
        const body = readJson(req);
        const refresh = typeof body?.['refresh'] === 'string' ? body['refresh'] : '';
        if (!refresh) return json(400, { refresh: ['This field is required.'] });
        const pair = await ctx.tokens.rotate(refresh);
        if (!pair)
          return json(401, { detail: 'Token is invalid or expired', code: 'token_not_valid' });
        return json(200, pair);
      },
    },
    { method: 'GET', path: '/api/verify/', handler: () => json(200, {}) },
    {
      method: 'POST',
      path: '/api/token/to_jwt/',
      handler: async ({ principal }) => {
        // Only the account the cloud vouched for may turn its peer connection into LAN tokens.
        if (!principal?.viaCloud)
          return detail(403, 'Token exchange is only available over the cloud connection.');
        const pair = await ctx.tokens.issue(principal.username);
        return json(200, { ...pair, username: principal.username });
      },
    },
    {
      method: 'GET',
      path: '/api/auth/user/permissions/codenames/',
      handler: ({ principal }) => {
        const user = ctx.users.find((u) => u.username === principal?.username);
        return json(200, user?.permissions ?? []);
      },
    },
  ];
}
