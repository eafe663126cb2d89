import { info, warn } from './log';

export const imageCacheBudget = 3 * 1024 * 1024;
export const imageCacheEntryMax = 1024 * 1024;
// Event snapshots come by the hundred as the feed scrolls: they may fill only this share, so
// that they never push the cameras' previews out.
export const eventImageShare = 1024 * 1024;
const indexKey = 'imgCache:__index';

export type ImageNamespace = 'preview' | 'event';

interface IndexEntry {
  key: string;
  bytes: number;
  ts: number;
}

export interface CacheStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

// Camera previews and event snapshots as data URLs, kept across restarts within a fixed
// share of local storage; the oldest writes make room for new ones.
export class ImageCache {
  private readonly memory = new Map<string, string>();

  constructor(
    private readonly storage: () => CacheStorage,
    private readonly now: () => number = Date.now,
  ) {}

  private fullKey(ns: ImageNamespace, key: string): string {
    return `imgCache:${ns}:${key}`;
  }

  private loadIndex(): IndexEntry[] {
    try {
      const raw = this.storage().getItem(indexKey);
      if (!raw) return [];
      const parsed: unknown = JSON.parse(raw);
      if (!Array.isArray(parsed)) return [];
      return parsed.filter(
        (e): e is IndexEntry =>
          !!e &&
          typeof e.key === 'string' &&
          typeof e.bytes === 'number' &&
          typeof e.ts === 'number',
      );
    } catch (err) {
      warn({ 'imageCache: index load failed': String(err) });
      return [];
    }
  }

  get(ns: ImageNamespace, key: string): string | null {
    const full = this.fullKey(ns, key);
    const hit = this.memory.get(full);
    if (hit !== undefined) return hit;
    try {
      const stored = this.storage().getItem(full);
      if (stored !== null) this.memory.set(full, stored);
      return stored;
    } catch {
      return null;
    }
  }

  set(ns: ImageNamespace, key: string, dataUrl: string): boolean {
    const full = this.fullKey(ns, key);
    const bytes = dataUrl.length;
    if (bytes > imageCacheEntryMax) {
      info({ 'imageCache: refusing oversized entry': { key: full, bytes } });
      return false;
    }
    let index = this.loadIndex().filter((e) => e.key !== full);
    index.sort((a, b) => a.ts - b.ts);
    const store = this.storage();
    const drop = (entry: IndexEntry) => {
      this.memory.delete(entry.key);
      try {
        store.removeItem(entry.key);
      } catch {
        // already gone
      }
    };
    if (ns === 'event') {
      const prefix = this.fullKey('event', '');
      let used = index.reduce((sum, e) => sum + (e.key.startsWith(prefix) ? e.bytes : 0), 0);
      const gone = new Set<IndexEntry>();
      for (const e of index) {
        if (used + bytes <= eventImageShare) break;
        if (!e.key.startsWith(prefix)) continue;
        used -= e.bytes;
        gone.add(e);
        drop(e);
      }
      index = index.filter((e) => !gone.has(e));
    }
    let total = index.reduce((sum, e) => sum + e.bytes, 0);
    while (index.length > 0 && total + bytes > imageCacheBudget) {
      const oldest = index.shift()!;
      total -= oldest.bytes;
      drop(oldest);
    }
    try {
      store.setItem(full, dataUrl);
    } catch (err) {
      warn({ 'imageCache: setItem failed': { key: full, error: String(err) } });
      return false;
    }
    this.memory.set(full, dataUrl);
    index.push({ key: full, bytes, ts: this.now() });
    try {
      store.setItem(indexKey, JSON.stringify(index));
    } catch (err) {
      warn({ 'imageCache: index save failed': String(err) });
      return false;
    }
    return true;
  }

  // A picture the appliance no longer has must not come back from the cache.
  remove(ns: ImageNamespace, key: string): void {
    const full = this.fullKey(ns, key);
    this.memory.delete(full);
    try {
      const store = this.storage();
      store.removeItem(full);
      store.setItem(indexKey, JSON.stringify(this.loadIndex().filter((e) => e.key !== full)));
    } catch {
      // already gone
    }
  }
}
