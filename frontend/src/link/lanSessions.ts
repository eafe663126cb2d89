import { info } from '../core/log';
import { localKeys, readLocal, removeLocal, writeLocal, type SecureStore } from '../core/storage';

export const sessionPrefix = 'localConn:';
const preferRemotePrefix = `${sessionPrefix}preferRemote:`;

// What local storage may hold about an appliance session: where it is and as whom.
export interface SavedSessionInfo {
  ip: string;
  username: string;
  cloud?: true;
  minted?: 'to_jwt';
}

export interface SavedSession extends SavedSessionInfo {
  access: string;
  refresh: string;
}

const sessionKey = (uuid: string) => sessionPrefix + uuid;
const isSessionKey = (key: string) =>
  key.startsWith(sessionPrefix) && !key.startsWith(preferRemotePrefix);

interface StoredShape {
  ip?: unknown;
  username?: unknown;
  cloud?: unknown;
  minted?: unknown;
  access?: unknown;
  refresh?: unknown;
}

function parseStored(raw: string | null): StoredShape | null {
  if (raw === null) return null;
  try {
    const v: unknown = JSON.parse(raw);
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as StoredShape) : null;
  } catch {
    return null;
  }
}

const text = (v: unknown): string => (typeof v === 'string' ? v : '');

// Appliance sessions kept across runs. The address, user name and kind stay in local storage
// where the panel can read them at once; the token pair is a secret and lives in the
// credential store under the same key.
export class LanSessionStore {
  // Writes to one appliance's entry run in order, so a refresh that lands during a login
  // cannot be overtaken by the older pair.
  private chain: Promise<void> = Promise.resolve();

  constructor(private readonly secrets: SecureStore) {}

  private queue(step: () => Promise<void>): Promise<void> {
    const next = this.chain.then(step, step);
    this.chain = next.catch(() => undefined);
    return next;
  }

  // The non-secret part, or null when there is none (or it is the outdated proxy kind).
  info(uuid: string): SavedSessionInfo | null {
    const stored = parseStored(readLocal(sessionKey(uuid)));
    if (!stored) return null;
    if (stored.cloud === true && stored.minted !== 'to_jwt') {
      removeLocal(sessionKey(uuid));
      void this.queue(() => this.secrets.remove(sessionKey(uuid)));
      info({ 'dropped legacy proxy/token LAN session': { uuid } });
      return null;
    }
    const ip = text(stored.ip);
    if (!ip) return null;
    return {
      ip,
      username: text(stored.username),
      ...(stored.cloud === true ? { cloud: true as const, minted: 'to_jwt' as const } : {}),
    };
  }

  async read(uuid: string): Promise<SavedSession | null> {
    await this.migrate(uuid);
    const saved = this.info(uuid);
    if (!saved) return null;
    await this.chain;
    const secret = parseStored(await this.secrets.read(sessionKey(uuid)));
    const access = text(secret?.access);
    if (!access) return null;
    return { ...saved, access, refresh: text(secret?.refresh) };
  }

  save(uuid: string, session: SavedSession): Promise<void> {
    const { access, refresh, ...rest } = session;
    writeLocal(sessionKey(uuid), JSON.stringify(rest));
    return this.queue(() =>
      this.secrets.save(sessionKey(uuid), JSON.stringify({ access, refresh })),
    );
  }

  remove(uuid: string): Promise<void> {
    removeLocal(sessionKey(uuid));
    return this.queue(() => this.secrets.remove(sessionKey(uuid)));
  }

  // Every saved session and every prefer-remote flag: the account that made them is leaving.
  async removeAll(): Promise<void> {
    const keys = localKeys().filter((k) => k.startsWith(sessionPrefix));
    for (const key of keys) removeLocal(key);
    await Promise.all(
      keys.filter(isSessionKey).map((key) => this.queue(() => this.secrets.remove(key))),
    );
  }

  // Older builds wrote the token pair into local storage next to the address; move it to
  // the credential store and leave only the non-secret fields behind.
  private async migrate(uuid: string): Promise<void> {
    const stored = parseStored(readLocal(sessionKey(uuid)));
    if (!stored || (stored.access === undefined && stored.refresh === undefined)) return;
    const { access, refresh, ...rest } = stored;
    writeLocal(sessionKey(uuid), JSON.stringify(rest));
    if (typeof access === 'string' && access) {
      await this.queue(() =>
        this.secrets.save(sessionKey(uuid), JSON.stringify({ access, refresh: text(refresh) })),
      );
    }
    info({ 'saved LAN session tokens moved to the credential store': { uuid } });
  }

  preferRemote(uuid: string): boolean {
    return readLocal(preferRemotePrefix + uuid) === '1';
  }

  setPreferRemote(uuid: string, flag: boolean): void {
    if (flag) writeLocal(preferRemotePrefix + uuid, '1');
    else removeLocal(preferRemotePrefix + uuid);
  }
}

// Sessions saved by an older build still carry their tokens in local storage; move every one
// of them at start so no clear-text copy waits for its appliance to be opened.
export async function migrateAllSavedSessions(store: LanSessionStore): Promise<void> {
  for (const key of localKeys()) {
    if (isSessionKey(key)) await store.read(key.slice(sessionPrefix.length));
  }
}
