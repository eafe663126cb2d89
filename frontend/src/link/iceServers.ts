import { warn, info } from '../core/log';
import { credentialKey, encryptedCredential, type CredentialDecrypt } from './turnCredentials';

export interface IceServer {
  urls: string | string[];
  username?: string;
  credential?: string;
}

export const ICE_CACHE_MS = 10 * 60 * 1000;

export const iceUrls = (server: IceServer): string[] =>
  Array.isArray(server.urls) ? server.urls : [server.urls];

// The "TURN off" switch removes every server that would relay through the cloud.
export function withoutTurn(servers: IceServer[]): IceServer[] {
  return servers.filter((s) => !iceUrls(s).some((u) => u.startsWith('turn')));
}

export interface IceListCounts {
  stun: number;
  turn: number;
  decrypted: number;
  plain: number;
  failed: number;
}

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

function hostOf(entry: Record<string, unknown>): string | null {
  if (typeof entry.url !== 'string' || entry.url === '') return null;
  const port = entry.port;
  const hasPort = (typeof port === 'number' || typeof port === 'string') && String(port) !== '';
  return hasPort ? `${entry.url}:${String(port)}` : entry.url;
}

async function turnCredentials(
  entry: Record<string, unknown>,
  key: Uint8Array | null,
  decrypt: CredentialDecrypt,
  counts: IceListCounts,
): Promise<{ username?: string; credential?: string } | null> {
  const username = typeof entry.username === 'string' ? entry.username : undefined;
  const password = typeof entry.password === 'string' ? entry.password : undefined;
  const sealed =
    username !== undefined &&
    password !== undefined &&
    encryptedCredential.test(username) &&
    encryptedCredential.test(password);
  if (!sealed) {
    counts.plain++;
    return { username, credential: password };
  }
  if (!key) {
    warn('TURN credential decrypt skipped — token jti too short/missing');
    counts.failed++;
    return null;
  }
  try {
    const opened = {
      username: await decrypt(username, key),
      credential: await decrypt(password, key),
    };
    counts.decrypted++;
    return opened;
  } catch (err) {
    warn({ 'TURN credential decrypt failed': messageOf(err) });
    counts.failed++;
    return null;
  }
}

// The cloud's server list as peer connections take it: the default STUN server first,
// then the cloud's STUN servers, then its TURN servers (each over UDP and TCP).
export async function iceServersFromEntries(
  entries: unknown[],
  accessToken: string,
  decrypt: CredentialDecrypt,
  defaultStun: string,
): Promise<{ servers: IceServer[]; counts: IceListCounts }> {
  const key = credentialKey(accessToken);
  const counts: IceListCounts = { stun: 1, turn: 0, decrypted: 0, plain: 0, failed: 0 };
  const stun: IceServer[] = [];
  const turn: IceServer[] = [];
  for (const raw of entries) {
    if (!raw || typeof raw !== 'object') continue;
    const entry = raw as Record<string, unknown>;
    const address = hostOf(entry);
    if (address === null) continue;
    const type = Number(entry.server_type ?? entry.serverType);
    if (type === 1) {
      stun.push({ urls: `stun:${address}` });
    } else if (type === 2) {
      const creds = await turnCredentials(entry, key, decrypt, counts);
      if (!creds) continue;
      const server: IceServer = { urls: [`turn:${address}`, `turn:${address}?transport=tcp`] };
      if (creds.username !== undefined) server.username = creds.username;
      if (creds.credential !== undefined) server.credential = creds.credential;
      turn.push(server);
    }
  }
  counts.stun += stun.length;
  counts.turn = turn.length;
  return { servers: [{ urls: defaultStun }, ...stun, ...turn], counts };
}

export interface IceServerListDeps {
  // The body of GET "servers/" on the cloud API.
  fetchEntries(): Promise<unknown>;
  accessToken(): Promise<string | null>;
  decrypt: CredentialDecrypt;
  defaultStun: string;
  turnEnabled(): boolean;
  now(): number;
}

// The ICE servers every peer connection starts with. Loading never fails a connection:
// without the cloud's list the peers still get STUN.
export class IceServerList {
  private cached: { servers: IceServer[]; at: number } | null = null;
  private inflight: Promise<IceServer[]> | null = null;

  constructor(private readonly deps: IceServerListDeps) {}

  async get(): Promise<IceServer[]> {
    const cached = this.cached;
    const servers =
      cached && this.deps.now() - cached.at < ICE_CACHE_MS ? cached.servers : await this.shared();
    return this.deps.turnEnabled() ? servers : withoutTurn(servers);
  }

  private shared(): Promise<IceServer[]> {
    this.inflight ??= this.load().finally(() => {
      this.inflight = null;
    });
    return this.inflight;
  }

  private async load(): Promise<IceServer[]> {
    try {
      const token = (await this.deps.accessToken()) ?? '';
      const entries = await this.deps.fetchEntries();
      if (!Array.isArray(entries)) throw new Error('servers/ did not answer with a list');
      const { servers, counts } = await iceServersFromEntries(
        entries,
        token,
        this.deps.decrypt,
        this.deps.defaultStun,
      );
      this.cached = { servers, at: this.deps.now() };
      info({ 'ICE servers loaded': { ...counts, turnEnabled: this.deps.turnEnabled() } });
      return servers;
    } catch (err) {
      warn({ 'ICE servers fetch failed — STUN-only fallback': messageOf(err) });
      return this.cached?.servers ?? [{ urls: this.deps.defaultStun }];
    }
  }
}
