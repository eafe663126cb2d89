import type { IncomingMessage, ServerResponse } from 'node:http';
import { readJson, sendJson } from './http-util.ts';
import type { ApplianceRegistry } from './registry.ts';
import type { CloudClaims, TokenVerifier } from './token-verifier.ts';
import { credentialKey, encryptCredential } from './turn-credentials.ts';

export interface IceServerConfig {
  host: string;
  port?: number;
}

export interface IceConfig {
  stun: IceServerConfig[];
  turn: IceServerConfig[];
  /** Long-term TURN credentials for this user (generated per request by the TURN stand-in). */
  turnCredentials?: (userId: string) => { username: string; password: string };
  /** Hand TURN credentials out in the clear instead of encrypted with the token's key. */
  plainTurnCredentials?: boolean;
}

export interface IceServerEntry {
  url: string;
  port?: number;
  server_type: 1 | 2;
  username?: string;
  password?: string;
}

export function iceServerEntries(config: IceConfig, claims: CloudClaims): IceServerEntry[] {
  const entries: IceServerEntry[] = config.stun.map((s) => ({
    url: s.host,
    port: s.port,
    server_type: 1,
  }));
  const key = credentialKey(claims.jti);
  for (const turn of config.turn) {
    const creds = config.turnCredentials?.(claims.sub);
    if (!creds) continue;
    const seal = (text: string) =>
      config.plainTurnCredentials || !key ? text : encryptCredential(text, key);
    entries.push({
      url: turn.host,
      port: turn.port,
      server_type: 2,
      username: seal(creds.username),
      password: seal(creds.password),
    });
  }
  return entries;
}

/** The account API: the user's appliances, rename and removal, and the ICE server list. */
export function accountApi(
  registry: ApplianceRegistry,
  verify: TokenVerifier,
  ice: () => IceConfig,
) {
  return async (req: IncomingMessage, res: ServerResponse, path: string): Promise<void> => {
    const header = req.headers.authorization ?? '';
    const bearer = /^Bearer\s+(\S+)$/i.exec(header);
    if (!bearer) {
      return sendJson(res, 401, { detail: 'Authentication credentials were not provided.' });
    }
    let claims: CloudClaims;
    try {
      claims = await verify(bearer[1]!);
    } catch {
      return sendJson(res, 401, {
        detail: 'Given token not valid for any token type',
        code: 'token_not_valid',
      });
    }

    if (path === 'devices/' && req.method === 'GET') {
      return sendJson(res, 200, registry.listFor(claims.sub));
    }
    if (path === 'servers/' && req.method === 'GET') {
      return sendJson(res, 200, iceServerEntries(ice(), claims));
    }
    const device = /^devices\/([0-9A-Za-z-]+)\/$/.exec(path);
    if (device) {
      const uuid = device[1]!;
      if (!registry.ownedBy(uuid, claims.sub)) return sendJson(res, 404, { detail: 'Not found.' });
      if (req.method === 'DELETE') {
        registry.unlink(uuid);
        res.writeHead(204);
        res.end();
        return;
      }
      if (req.method === 'PATCH') {
        let body: unknown;
        try {
          body = await readJson(req);
        } catch {
          return sendJson(res, 400, { detail: 'JSON parse error.' });
        }
        const name = (body as { name?: unknown }).name;
        if (typeof name !== 'string' || name.trim() === '') {
          return sendJson(res, 400, { name: ['This field may not be blank.'] });
        }
        if (name.length > 100)
          return sendJson(res, 400, {
            name: ['Ensure this field has no more than 100 characters.'],
          });
        return sendJson(res, 200, registry.rename(uuid, name.trim()));
      }
      if (req.method === 'GET') return sendJson(res, 200, registry.ownedBy(uuid, claims.sub));
      return sendJson(res, 405, { detail: `Method "${req.method}" not allowed.` });
    }
    return sendJson(res, 404, { detail: 'Not found.' });
  };
}
