/*
 * Control API for tests (HTTP on loopback; every request carries "Authorization: Bearer <token>", the token
 * made for this run). Bodies and answers are JSON.
 *
 *   POST /users                      {email, password, given_name?, family_name?, username?} -> 201 user
 *   POST /users/<id>/expire-tokens   access tokens issued so far stop working; refresh still works
 *   POST /users/<id>/revoke          every session of the user ends
 *   POST /users/<id>/enable|disable
 *   POST /appliances                 {owner_id, uuid?, name?, serial_number?, software_version?, mode?}
 *                                    -> 201 {record, secret, socket_url}
 *   POST /appliances/<uuid>/online   {online: bool}   (without a device socket)
 *   POST /appliances/<uuid>/mode     {mode: 1 | 2}
 *   POST /sockets/drop               {kind: "user" | "device", user_id?, device_uuid?, code?, reason?}; no code = abrupt
 *   POST /sockets/reject-code        {code: 4001 | 4401}
 *   POST /sockets/refuse             {count}   the next count user-socket upgrades are answered 503
 *   POST /ice/fault                  {fault: "none" | "error"}   "error": GET servers/ answers 500
 *   POST /identity/access-token-ttl  {seconds}
 *   POST /update/scenario            {scenario}
 */
import { randomBytes, timingSafeEqual } from 'node:crypto';
import { createServer, type IncomingMessage } from 'node:http';
import { closeServer, listen, LOOPBACK, readJson, sendJson } from '../cloud/http-util.ts';
import { ICE_FAULTS, type CloudServer, type IceFault } from '../cloud/index.ts';
import { deviceSocketUrl } from '../cloud/device-socket.ts';
import type { IdentityServer } from '../identity/index.ts';
import { UPDATE_SCENARIOS, type UpdateScenario, type UpdateSite } from '../update-site/index.ts';

export interface ControlTargets {
  identity: IdentityServer;
  cloud: CloudServer;
  updateSite?: UpdateSite;
}

export interface ControlServer {
  url: string;
  /** Bearer token every control request must carry; made per run. */
  token: string;
  stop(): Promise<void>;
}

type Body = Record<string, unknown>;
type Handler = (
  body: Body,
  params: string[],
) => Promise<{ status: number; body?: unknown }> | { status: number; body?: unknown };

class ControlError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

function text(body: Body, key: string, required = true): string | undefined {
  const value = body[key];
  if (value === undefined && !required) return undefined;
  if (typeof value !== 'string' || value === '')
    throw new ControlError(400, `${key} must be a non-empty string`);
  return value;
}

function int(body: Body, key: string): number | undefined {
  const value = body[key];
  if (value === undefined) return undefined;
  if (typeof value !== 'number' || !Number.isInteger(value))
    throw new ControlError(400, `${key} must be an integer`);
  return value;
}

/** Routes of the control API. */
export function controlRoutes(targets: ControlTargets): [string, RegExp, Handler][] {
  const { identity, cloud, updateSite } = targets;
  const user = (id: string) => {
    if (!identity.users.get(id)) throw new ControlError(404, 'unknown user');
    return id;
  };
  const appliance = (uuid: string) => {
    if (!cloud.registry.get(uuid)) throw new ControlError(404, 'unknown appliance');
    return uuid;
  };
  return [
    [
      'POST',
      /^\/users$/,
      (body) => ({
        status: 201,
        body: identity.users.add({
          email: text(body, 'email')!,
          password: text(body, 'password')!,
          givenName: text(body, 'given_name', false),
          familyName: text(body, 'family_name', false),
          username: text(body, 'username', false),
        }),
      }),
    ],
    [
      'POST',
      /^\/users\/([^/]+)\/expire-tokens$/,
      (_b, [id]) => {
        identity.expireAccessTokens(user(id!));
        return { status: 204 };
      },
    ],
    [
      'POST',
      /^\/users\/([^/]+)\/revoke$/,
      async (_b, [id]) => {
        await identity.revokeUser(user(id!));
        return { status: 204 };
      },
    ],
    [
      'POST',
      /^\/users\/([^/]+)\/(enable|disable)$/,
      (_b, [id, action]) => {
        identity.users.setEnabled(user(id!), action === 'enable');
        return { status: 204 };
      },
    ],
    [
      'POST',
      /^\/appliances$/,
      (body) => {
        const { record, secret } = cloud.registry.create({
          ownerId: user(text(body, 'owner_id')!),
          uuid: text(body, 'uuid', false),
          name: text(body, 'name', false),
          serialNumber: text(body, 'serial_number', false),
          softwareVersion: text(body, 'software_version', false),
          mode: int(body, 'mode'),
        });
        return {
          status: 201,
          body: {
            record,
            secret,
            socket_url: deviceSocketUrl(cloud.socketUrl, record.uuid, secret),
          },
        };
      },
    ],
    [
      'POST',
      /^\/appliances\/([^/]+)\/online$/,
      (body, [uuid]) => {
        if (typeof body.online !== 'boolean')
          throw new ControlError(400, 'online must be true or false');
        return { status: 200, body: cloud.registry.setOnline(appliance(uuid!), body.online) };
      },
    ],
    [
      'POST',
      /^\/appliances\/([^/]+)\/mode$/,
      (body, [uuid]) => {
        const mode = int(body, 'mode');
        if (mode !== 1 && mode !== 2)
          throw new ControlError(400, 'mode must be 1 (armed) or 2 (disarmed)');
        return { status: 200, body: cloud.registry.setMode(appliance(uuid!), mode) };
      },
    ],
    [
      'POST',
      /^\/sockets\/drop$/,
      (body) => {
        const code = int(body, 'code');
        const reason = text(body, 'reason', false);
        const kind = body.kind ?? 'user';
        if (kind !== 'user' && kind !== 'device')
          throw new ControlError(400, 'kind must be "user" or "device"');
        const dropped =
          kind === 'user'
            ? cloud.hub.dropUsers(text(body, 'user_id', false), code, reason)
            : cloud.hub.dropDevices(text(body, 'device_uuid', false), code);
        return { status: 200, body: { dropped } };
      },
    ],
    [
      'POST',
      /^\/sockets\/reject-code$/,
      (body) => {
        const code = int(body, 'code');
        if (code !== 4001 && code !== 4401)
          throw new ControlError(400, 'code must be 4001 or 4401');
        cloud.setRejectCode(code);
        return { status: 204 };
      },
    ],
    [
      'POST',
      /^\/sockets\/refuse$/,
      (body) => {
        const count = int(body, 'count');
        if (count === undefined || count < 0)
          throw new ControlError(400, 'count must be a non-negative integer');
        cloud.refuseUserUpgrades(count);
        return { status: 204 };
      },
    ],
    [
      'POST',
      /^\/ice\/fault$/,
      (body) => {
        const fault = text(body, 'fault') as IceFault;
        if (!ICE_FAULTS.includes(fault))
          throw new ControlError(400, `fault must be one of ${ICE_FAULTS.join(', ')}`);
        cloud.setIceFault(fault);
        return { status: 204 };
      },
    ],
    [
      'POST',
      /^\/identity\/access-token-ttl$/,
      (body) => {
        const seconds = int(body, 'seconds');
        if (seconds === undefined || seconds < 1)
          throw new ControlError(400, 'seconds must be a positive integer');
        identity.setAccessTokenTtl(seconds);
        return { status: 204 };
      },
    ],
    [
      'POST',
      /^\/update\/scenario$/,
      (body) => {
        if (!updateSite) throw new ControlError(404, 'no update site is running');
        const scenario = text(body, 'scenario') as UpdateScenario;
        if (!UPDATE_SCENARIOS.includes(scenario))
          throw new ControlError(400, `scenario must be one of ${UPDATE_SCENARIOS.join(', ')}`);
        updateSite.setScenario(scenario);
        return { status: 204 };
      },
    ],
  ];
}

function authorized(req: IncomingMessage, token: string): boolean {
  const given = Buffer.from((req.headers.authorization ?? '').replace(/^Bearer\s+/i, ''), 'utf8');
  const wanted = Buffer.from(token, 'utf8');
  return given.length === wanted.length && timingSafeEqual(given, wanted);
}

/** HTTP control API on loopback for tests: accounts, appliances, tokens, sockets and update switches. */
export async function startControl(targets: ControlTargets, port = 0): Promise<ControlServer> {
  const token = randomBytes(24).toString('base64url');
  const routes = controlRoutes(targets);
  const server = createServer((req, res) => {
    const path = (req.url ?? '/').split('?')[0]!;
    const serve = async () => {
      if (!authorized(req, token)) return sendJson(res, 401, { error: 'control token required' });
      for (const [method, pattern, handler] of routes) {
        const match = pattern.exec(path);
        if (!match || method !== req.method) continue;
        let body: Body;
        try {
          const parsed = await readJson(req);
          if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed))
            throw new Error('not an object');
          body = parsed as Body;
        } catch {
          return sendJson(res, 400, { error: 'body must be a JSON object' });
        }
        const result = await handler(body, match.slice(1));
        if (result.body === undefined) {
          res.writeHead(result.status);
          res.end();
          return;
        }
        return sendJson(res, result.status, result.body);
      }
      sendJson(res, 404, { error: 'no such control route' });
    };
    serve().catch((error: unknown) => {
      const status = error instanceof ControlError ? error.status : 400;
      sendJson(res, status, { error: (error as Error).message });
    });
  });
  const actual = await listen(server, port);
  return { url: `http://${LOOPBACK}:${actual}`, token, stop: () => closeServer(server) };
}
