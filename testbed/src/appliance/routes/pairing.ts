import type { ApplianceContext } from '../context.js';
import { detail, json, readJson, type Route } from '../http/types.js';

/**
 * Linking the appliance to a cloud account as its administrator does it from an app: the
 * account-link request with its code and outcome, and unlinking from the previous account.
 * The profile and the forced change of a factory password are the users' routes.
 */
export function pairingRoutes(ctx: ApplianceContext): Route[] {
  const cloud = () => ctx.pairing ?? null;
  const noCloud = () => detail(503, 'The appliance is not connected to the cloud.');
  return [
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
