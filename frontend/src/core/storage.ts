import { callNative, hasNative } from './native';

// Local storage wrappers that never throw: a missing, corrupt or unwritable value reads
// as "nothing" and a failed write is dropped, so a full or disabled storage never breaks
// a screen.

export function readLocal(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeLocal(key: string, value: string): boolean {
  try {
    window.localStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function removeLocal(key: string): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // storage disabled: nothing to remove
  }
}

export function localKeys(): string[] {
  try {
    const keys: string[] = [];
    for (let i = 0; i < window.localStorage.length; i++) {
      const k = window.localStorage.key(i);
      if (k !== null) keys.push(k);
    }
    return keys;
  } catch {
    return [];
  }
}

export function readLocalJson<T>(key: string, accept: (v: unknown) => v is T): T | null {
  const raw = readLocal(key);
  if (raw === null) return null;
  try {
    const parsed: unknown = JSON.parse(raw);
    return accept(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

export const plainStore = {
  async save(key: string, value: string): Promise<void> {
    writeLocal(key, value);
  },
  async read(key: string): Promise<string | null> {
    return readLocal(key);
  },
  async remove(key: string): Promise<void> {
    removeLocal(key);
  },
};

const legacyPrefix = 'secure:';
// Names (never values) of the secrets this page put into the credential store, so that
// clearing can reach every one of them.
const keyIndex = 'secureStore:keys';

export interface SecureBackend {
  get(key: string): Promise<string | null>;
  set(key: string, value: string): Promise<void>;
  remove(key: string): Promise<void>;
  name(): Promise<string>;
}

// Secrets go to the operating system's credential store through the native side. A page
// without that binding (a plain browser during development) keeps them in memory for this
// run: a secret is never written to disk in clear text.
export function nativeBackend(): SecureBackend {
  return {
    get: (k) => callNative('SecureStoreGet', k).then((v) => (typeof v === 'string' ? v : null)),
    set: (k, v) => callNative('SecureStoreSet', k, v),
    remove: (k) => callNative('SecureStoreDelete', k),
    name: () => callNative('SecureStoreBackend'),
  };
}

export function memoryBackend(): SecureBackend {
  const values = new Map<string, string>();
  return {
    get: async (k) => values.get(k) ?? null,
    set: async (k, v) => {
      values.set(k, v);
    },
    remove: async (k) => {
      values.delete(k);
    },
    name: async () => 'memory',
  };
}

export const tokenKeys = ['accessToken', 'refreshToken', 'tokenExpiresIn'] as const;

export class SecureStore {
  private migrated: Promise<void> | null = null;

  constructor(
    private readonly backend: SecureBackend,
    private readonly onNotice: (event: string, detail: Record<string, unknown>) => void = () =>
      undefined,
  ) {}

  private knownKeys(): string[] {
    return (
      readLocalJson(
        keyIndex,
        (v): v is string[] => Array.isArray(v) && v.every((x) => typeof x === 'string'),
      ) ?? []
    );
  }

  private remember(key: string, present: boolean): void {
    const keys = new Set(this.knownKeys());
    if (present) keys.add(key);
    else keys.delete(key);
    if (keys.size === 0) removeLocal(keyIndex);
    else writeLocal(keyIndex, JSON.stringify([...keys]));
  }

  // Older builds kept secrets in local storage under "secure:"; move them to the
  // credential store once and delete the clear-text copies whether or not the move worked.
  private migrate(): Promise<void> {
    this.migrated ??= (async () => {
      const legacy = localKeys().filter((k) => k.startsWith(legacyPrefix));
      let moved = 0;
      for (const full of legacy) {
        const key = full.slice(legacyPrefix.length);
        const value = readLocal(full);
        removeLocal(full);
        if (value === null || key === '') continue;
        try {
          await this.backend.set(key, value);
          this.remember(key, true);
          moved++;
        } catch (err) {
          this.onNotice('secure store migration failed', { key, error: String(err) });
        }
      }
      if (legacy.length > 0) this.onNotice('secure store migrated', { keys: legacy.length, moved });
    })();
    return this.migrated;
  }

  async save(key: string, value: string): Promise<void> {
    await this.migrate();
    try {
      await this.backend.set(key, value);
      this.remember(key, true);
    } catch (err) {
      this.onNotice('secure store write failed', { key, error: String(err) });
    }
  }

  async read(key: string): Promise<string | null> {
    await this.migrate();
    try {
      return await this.backend.get(key);
    } catch (err) {
      this.onNotice('secure store read failed', { key, error: String(err) });
      return null;
    }
  }

  async remove(key: string): Promise<void> {
    await this.migrate();
    try {
      await this.backend.remove(key);
    } catch (err) {
      this.onNotice('secure store delete failed', { key, error: String(err) });
    }
    this.remember(key, false);
  }

  async clear(): Promise<void> {
    await this.migrate();
    const keys = new Set<string>([...tokenKeys, ...this.knownKeys()]);
    for (const key of keys) await this.remove(key);
  }

  backendName(): Promise<string> {
    return this.backend.name().catch(() => 'unknown');
  }
}

let noticeSink: (event: string, detail: Record<string, unknown>) => void = () => undefined;

// The log ring registers itself here; storage sits below logging and must not import it.
export function setSecureStoreNoticeSink(
  sink: (event: string, detail: Record<string, unknown>) => void,
): void {
  noticeSink = sink;
}

// The credential store of the desktop binding when there is one, else memory; chosen on
// first use because the binding may be installed after this module ran.
export function createSecureStore(): SecureStore {
  let backend: SecureBackend | null = null;
  let warned = false;
  const pick = (): SecureBackend => {
    if (backend) return backend;
    if (
      hasNative('SecureStoreGet') &&
      hasNative('SecureStoreSet') &&
      hasNative('SecureStoreDelete')
    ) {
      backend = nativeBackend();
    } else {
      backend = memoryBackend();
      if (!warned) {
        warned = true;
        noticeSink(
          'secure store: no native credential store, keeping secrets in memory for this run',
          {},
        );
      }
    }
    return backend;
  };
  const lazy: SecureBackend = {
    get: (k) => pick().get(k),
    set: (k, v) => pick().set(k, v),
    remove: (k) => pick().remove(k),
    name: () => pick().name(),
  };
  return new SecureStore(lazy, (event, detail) => noticeSink(event, detail));
}
