import type { ApplianceContext } from '../context.js';
import { detail, json, readJson, type Route } from '../http/types.js';

interface Company {
  code: string;
  name: string;
  email: string | null;
  description: string | null;
  state: 'active' | 'suspended';
}

// What the partner service knows; "FULL-1" has no device places left.
const directory: Record<string, Omit<Company, 'state' | 'code'>> = {
  'ACME-1': {
    name: 'Acme Security',
    email: 'ops@acme.test',
    description: 'Alarm receiving center',
  },
  'FULL-1': { name: 'Full House', email: null, description: null },
};

/** Access to the appliance for an organisation of the partner service. */
export function companyRoutes(ctx: ApplianceContext): Route[] {
  let current: Company | null = null;
  const owner = (username: string | undefined) => ctx.users[0]?.username === username;
  return [
    {
      method: 'GET',
      path: '/api/company/',
      handler: () => (current ? json(200, [current]) : detail(404, 'No organization.')),
    },
    {
      method: 'GET',
      path: '/api/company/get_by_code/:code/',
      handler: ({ params }) => {
        const code = params['code'] ?? '';
        if (!/^[A-Za-z0-9-]{3,100}$/.test(code)) return json(400, {});
        const found = directory[code];
        return found ? json(200, found) : json(404, {});
      },
    },
    {
      method: 'POST',
      path: '/api/company/',
      handler: ({ req, principal }) => {
        if (!owner(principal?.username))
          return detail(403, 'Only the appliance owner can change this.');
        const code = String(readJson(req)?.['code'] ?? '');
        const found = directory[code];
        if (!found) return detail(404, 'Organization not found.');
        if (code === 'FULL-1')
          return json(400, {
            code: 'organization_exceeded_max_devices_number',
            detail: 'Limit reached.',
          });
        current = { code, ...found, state: 'suspended' };
        return json(201, current);
      },
    },
    {
      method: 'DELETE',
      path: '/api/company/:code/',
      handler: ({ params, principal }) => {
        if (!owner(principal?.username))
          return detail(403, 'Only the appliance owner can change this.');
        if (!current || current.code !== params['code']) return detail(404, 'Not found.');
        current = null;
        return { status: 204, headers: {}, body: Buffer.alloc(0) };
      },
    },
  ];
}
