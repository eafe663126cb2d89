import { randomBytes } from 'node:crypto';
import {
  Directory,
  resourceIdField,
  usernamePattern,
  type ResourceKind,
  type Role,
} from '../admin/directory.js';
import { catalogue } from '../admin/catalogue.js';
import type { ApplianceContext } from '../context.js';
import {
  detail,
  json,
  readJson,
  type ApiResponse,
  type Route,
  type RouteContext,
} from '../http/types.js';

const str = (v: unknown): string => (typeof v === 'string' ? v : '');
const denied = () => detail(403, 'You do not have permission to perform this action.');

/** Users, roles and their rights, the appliance account and invitation links. */
export function usersRoutes(ctx: ApplianceContext): Route[] {
  const dir = new Directory(ctx.users);
  const guarded =
    (codename: string, handler: (c: RouteContext) => ApiResponse | Promise<ApiResponse>) =>
    (c: RouteContext) => (dir.allowed(c.principal?.username, codename) ? handler(c) : denied());
  const roleOf = (c: RouteContext): Role | undefined =>
    dir.roles.find((r) => r.id === Number(c.params['id']));
  const roleRecord = (r: Role) => ({
    id: r.id,
    name: r.name,
    is_predefined: r.is_predefined,
    is_locked: r.is_locked,
  });
  const userFields = (body: Record<string, unknown>, creating: boolean) => {
    const errors: Record<string, string[]> = {};
    const username = str(body['username']).trim();
    if (!username) errors['username'] = ['This field is required.'];
    else if (username.length > 150 || !usernamePattern.test(username))
      errors['username'] = [
        'Enter a valid username. This value may contain only letters, numbers, and @/./+/-/_ characters.',
      ];
    if (creating && !str(body['password'])) errors['password'] = ['This field is required.'];
    const group =
      body['group'] === null || body['group'] === undefined ? null : Number(body['group']);
    if (group !== null && !dir.roles.some((r) => r.id === group))
      errors['group'] = [`Invalid pk "${String(body['group'])}" - object does not exist.`];
    if (str(body['email']).length > 254)
      errors['email'] = ['Ensure this field has no more than 254 characters.'];
    return { errors, username, group };
  };

  const resourceRoutes = (kind: ResourceKind): Route[] => [
    {
      method: 'GET',
      path: `/api/auth/groups/:id/${kind}/`,
      handler: guarded('view_group', (c) => {
        const r = roleOf(c);
        if (!r) return detail(404, 'Not found.');
        return json(200, {
          mode: r.access[kind].mode,
          [resourceIdField[kind]]: r.access[kind].ids,
        });
      }),
    },
    {
      method: 'POST',
      path: `/api/auth/groups/:id/${kind}/`,
      handler: guarded('change_group', (c) => {
        const r = roleOf(c);
        if (!r) return detail(404, 'Not found.');
        if (r.is_locked) return denied();
        const body = readJson(c.req) ?? {};
        const mode = body['mode'] === 'specific' ? 'specific' : 'all';
        const raw = body[resourceIdField[kind]];
        const ids = Array.isArray(raw) ? raw.map(Number).filter(Number.isFinite) : [];
        if (mode === 'specific' && ids.length === 0)
          return json(400, { [resourceIdField[kind]]: ['Select at least one item.'] });
        r.access[kind] = { mode, ids: mode === 'specific' ? ids : [] };
        return json(200, { mode, [resourceIdField[kind]]: r.access[kind].ids });
      }),
    },
  ];

  return [
    {
      method: 'GET',
      path: '/api/auth/user/',
      handler: guarded('view_user', () => json(200, dir.list())),
    },
    {
      method: 'POST',
      path: '/api/auth/user/',
      handler: guarded('add_user', ({ req }) => {
        const body = readJson(req) ?? {};
        const { errors, username, group } = userFields(body, true);
        if (group === null && !errors['group']) errors['group'] = ['This field is required.'];
        if (!errors['username'] && dir.accountByName(username))
          errors['username'] = ['A user with that username already exists.'];
        if (Object.keys(errors).length) return json(400, errors);
        const account = dir.add({
          username,
          password: str(body['password']),
          email: str(body['email']),
          first_name: str(body['first_name']),
          last_name: str(body['last_name']),
          group,
        });
        return json(201, dir.record(account));
      }),
    },
    {
      method: 'PATCH',
      path: '/api/auth/user/:id/',
      handler: guarded('change_user', (c) => {
        const account = dir.accountById(Number(c.params['id']));
        if (!account) return detail(404, 'Not found.');
        if (dir.isOwner(account.username)) return detail(403, 'The owner cannot be changed here.');
        const body = readJson(c.req) ?? {};
        const { errors, username, group } = userFields(
          { username: account.username, ...body },
          false,
        );
        const other = dir.accountByName(username);
        if (!errors['username'] && other && other !== account)
          errors['username'] = ['A user with that username already exists.'];
        if (Object.keys(errors).length) return json(400, errors);
        dir.update(account, {
          username,
          ...('email' in body ? { email: str(body['email']) } : {}),
          ...('first_name' in body ? { first_name: str(body['first_name']) } : {}),
          ...('last_name' in body ? { last_name: str(body['last_name']) } : {}),
          ...('group' in body ? { group } : {}),
        });
        return json(200, dir.record(account));
      }),
    },
    {
      method: 'PUT',
      path: '/api/auth/user/:id/password/',
      handler: guarded('change_user', (c) => {
        const account = dir.accountById(Number(c.params['id']));
        if (!account) return detail(404, 'Not found.');
        const body = readJson(c.req) ?? {};
        const password = str(body['password']);
        if (!password) return json(400, { password: ['This field is required.'] });
        if (password !== str(body['password_confirm']))
          return json(400, { password_confirm: ["Passwords don't match."] });
        account.password = password;
        return json(200, {});
      }),
    },
    {
      method: 'DELETE',
      path: '/api/auth/user/:id/',
      handler: guarded('delete_user', (c) => {
        const account = dir.accountById(Number(c.params['id']));
        if (!account) return detail(404, 'Not found.');
        if (dir.isOwner(account.username)) return detail(403, 'The owner cannot be deleted.');
        dir.remove(account);
        return { status: 204, headers: {}, body: Buffer.alloc(0) };
      }),
    },
    {
      method: 'GET',
      path: '/api/auth/groups/',
      handler: guarded('view_group', () => json(200, dir.roles.map(roleRecord))),
    },
    {
      method: 'POST',
      path: '/api/auth/groups/',
      handler: guarded('add_group', ({ req }) => {
        const name = str(readJson(req)?.['name']).trim();
        if (!name) return json(400, { name: ['This field is required.'] });
        if (dir.roles.some((r) => r.name.toLowerCase() === name.toLowerCase()))
          return json(400, { name: ['group with this name already exists.'] });
        return json(201, roleRecord(dir.addRole(name)));
      }),
    },
    {
      method: 'PATCH',
      path: '/api/auth/groups/:id/',
      handler: guarded('change_group', (c) => {
        const r = roleOf(c);
        if (!r) return detail(404, 'Not found.');
        if (r.is_predefined) return denied();
        const name = str(readJson(c.req)?.['name']).trim();
        if (!name) return json(400, { name: ['This field is required.'] });
        if (dir.roles.some((o) => o !== r && o.name.toLowerCase() === name.toLowerCase()))
          return json(400, { name: ['group with this name already exists.'] });
        r.name = name;
        return json(200, roleRecord(r));
      }),
    },
    {
      method: 'DELETE',
      path: '/api/auth/groups/:id/',
      handler: guarded('delete_group', (c) => {
        const r = roleOf(c);
        if (!r) return detail(404, 'Not found.');
        if (r.is_predefined) return denied();
        dir.removeRole(r);
        return { status: 204, headers: {}, body: Buffer.alloc(0) };
      }),
    },
    {
      method: 'GET',
      path: '/api/auth/groups/:id/permissions/',
      handler: guarded('view_group', (c) => {
        const r = roleOf(c);
        return r ? json(200, r.permissions) : detail(404, 'Not found.');
      }),
    },
    {
      method: 'POST',
      path: '/api/auth/groups/:id/permissions/',
      handler: guarded('change_group', (c) => {
        const r = roleOf(c);
        if (!r) return detail(404, 'Not found.');
        if (r.is_locked) return denied();
        const list = readJson(c.req)?.['permissions'];
        if (!Array.isArray(list)) return json(400, { permissions: ['Expected a list of items.'] });
        dir.setRolePermissions(r, list.map(String));
        return json(200, r.permissions);
      }),
    },
    ...resourceRoutes('cameras'),
    ...resourceRoutes('relays'),
    ...resourceRoutes('audio-devices'),
    {
      method: 'GET',
      path: '/api/auth/permissions/',
      handler: guarded('view_group', () => json(200, catalogue)),
    },
    {
      method: 'POST',
      path: '/api/device_auth/',
      handler: guarded('change_deviceauth', ({ req }) => {
        const account = dir.accountById(Number(readJson(req)?.['user']));
        if (!account) return json(400, { user: ['Invalid user.'] });
        const code = randomBytes(8).toString('hex');
        return json(201, { url: `https://apps.example.test/invite/${code}` });
      }),
    },
    {
      method: 'GET',
      path: '/api/profile/',
      handler: ({ principal }) => {
        const account = dir.accountByName(principal?.username ?? '');
        if (!account) return detail(404, 'Not found.');
        // The id is what an app names when it asks to link the appliance to an account.
        const { group: _group, ...rest } = dir.record(account);
        return json(200, rest);
      },
    },
    {
      method: 'PUT',
      path: '/api/profile/',
      handler: ({ req, principal }) => {
        const account = dir.accountByName(principal?.username ?? '');
        if (!account) return detail(404, 'Not found.');
        const body = readJson(req) ?? {};
        const username = str(body['username']).trim();
        if (!username) return json(400, { username: ['This field is required.'] });
        const other = dir.accountByName(username);
        if (other && other !== account)
          return json(400, { username: ['A user with that username already exists.'] });
        dir.update(account, {
          username,
          email: str(body['email']).trim(),
          first_name: str(body['first_name']).trim(),
          last_name: str(body['last_name']).trim(),
        });
        const { id: _id, group: _group, ...rest } = dir.record(account);
        return json(200, rest);
      },
    },
    {
      method: 'PUT',
      path: '/api/profile/password/',
      handler: async ({ req, principal }) => {
        const account = dir.accountByName(principal?.username ?? '');
        if (!account) return detail(404, 'Not found.');
        const body = readJson(req) ?? {};
        if (str(body['password_current']) !== account.password)
          return json(400, { password_current: ['Wrong password.'] });
        const password = str(body['password']);
        if (password.length < 8)
          return json(400, {
            password: ['This password is too short. It must contain at least 8 characters.'],
          });
        if (password !== str(body['password_confirm']))
          return json(400, { password_confirm: ["Passwords don't match."] });
        account.password = password;
        account.needToChangePassword = false;
        return json(200, await ctx.tokens.issue(account.username));
      },
    },
  ];
}
