import type { ApplianceContext } from '../context.js';
import { detail, json, readJson, type Route } from '../http/types.js';

const MIN_PASSWORD = 8;

/**
 * Linking the appliance to a cloud account as its administrator does it from an app: the
 * profile (whose id names the local user), the forced change of a factory password, the
 * account-link request with its code and outcome, and unlinking from the previous account.
 */
export function pairingRoutes(ctx: ApplianceContext): Route[] {
  const userOf = (username: string | undefined) => ctx.users.find((u) => u.username === username);
  const cloud = () => ctx.pairing ?? null;
  const noCloud = () => detail(503, 'The appliance is not connected to the cloud.');
  return [
    {
      method: 'GET',
      path: '/api/profile/',
      handler: ({ principal }) => {
        const user = userOf(principal?.username);
        if (!user) return detail(404, 'Not found.');
        return json(200, { id: ctx.users.indexOf(user) + 1, username: user.username });
      },
    },
    {
      method: 'PUT',
      path: '/api/profile/password/',
      handler: async ({ req, principal }) => {
        const user = userOf(principal?.username);
        if (!user) return detail(404, 'Not found.');
        const body = readJson(req);
        const text = (key: string) => (typeof body?.[key] === 'string' ? body[key] : '');
        if (text('password_current') !== user.password) {
          return json(400, { password_current: ['The current password is wrong.'] });
        }
        if (text('password').length < MIN_PASSWORD) {
          return json(400, {
            password: [
              `This password is too short. It must contain at least ${MIN_PASSWORD} characters.`,
            ],
          });
        }
        if (text('password') !== text('password_confirm')) {
          return json(400, { password_confirm: ["The two password fields didn't match."] });
        }
        user.password = text('password');
        user.needToChangePassword = false;
        const pair = await ctx.tokens.issue(user.username);
        return json(200, pair);
      },
    },
    {
      method: 'POST',
      path: '/api/device_auth/',
      handler: ({ req }) => {
        const port = cloud();
        if (!port) return noCloud();
        const body = readJson(req);
        if (typeof body?.['user'] !== 'number')
          return json(400, { user: ['This field is required.'] });
        if (port.linked(ctx.identity.uuid)) return json(200, { status: 2 });
        const started = port.start(ctx.identity.uuid);
        return json(201, { status: 1, url: started.url, user_code: started.userCode });
      },
    },
    {
      method: 'GET',
      path: '/api/device_auth/me/',
      handler: () => {
        const port = cloud();
        if (!port) return noCloud();
        const state = port.state(ctx.identity.uuid);
        switch (state.status) {
          case 'none':
            return detail(404, 'No account link was requested.');
          case 'pending':
            return json(200, { status: 1, user_code: state.userCode });
          case 'accepted':
            return json(200, { status: 2 });
          case 'rejected':
            return json(200, { status: 3, error_code: state.errorCode });
          case 'expired':
            return json(200, { status: 4 });
        }
      },
    },
    {
      method: 'POST',
      path: '/api/auth/user/unlink_from_cloud_account/',
      handler: () => {
        const port = cloud();
        if (!port) return noCloud();
        port.unlink(ctx.identity.uuid);
        return json(200, {});
      },
    },
  ];
}
