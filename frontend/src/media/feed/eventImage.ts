// Snapshots come through the appliance request path (the page cannot reach the appliance's
// address itself), as data URLs. A failed path is retried once with a cache-breaking
// parameter, and a 403/404 is not asked again for five minutes. Pictures that loaded are kept
// in the page-wide image cache, so a row scrolled back into view, or a screen opened again,
// does not fetch them a second time.
export type ImageFetch = (path: string) => Promise<string | null>;

const RETRY_AFTER_MS = 1500;
const REFUSED_FOR_MS = 5 * 60 * 1000;
const KEEP = 400;

export class RefusedImageError extends Error {}

// The lasting store behind the memory map (local storage, with its own budget).
export interface StoredImages {
  get(key: string): string | null;
  set(key: string, dataUrl: string): void;
  remove(key: string): void;
}

export interface EventImageDeps {
  fetch: ImageFetch;
  sleep(ms: number): Promise<void>;
  now(): number;
  stored?: StoredImages;
}

export class EventImages {
  private readonly urls = new Map<string, string>();
  private readonly pending = new Map<string, Promise<string | null>>();
  private readonly refusedUntil = new Map<string, number>();

  constructor(private readonly deps: EventImageDeps) {}

  get(path: string): Promise<string | null> {
    const ready = this.urls.get(path) ?? this.deps.stored?.get(path);
    if (ready) {
      this.remember(path, ready);
      return Promise.resolve(ready);
    }
    if ((this.refusedUntil.get(path) ?? 0) > this.deps.now()) return Promise.resolve(null);
    let run = this.pending.get(path);
    if (!run) {
      run = this.load(path).finally(() => this.pending.delete(path));
      this.pending.set(path, run);
    }
    return run;
  }

  // The engine could not show what was fetched: it must not come back from a cache.
  forget(path: string): void {
    this.urls.delete(path);
    this.deps.stored?.remove(path);
  }

  private async load(path: string): Promise<string | null> {
    for (const attempt of [path, withRetryMark(path)]) {
      try {
        const url = await this.deps.fetch(attempt);
        if (url) {
          this.remember(path, url);
          this.deps.stored?.set(path, url);
          return url;
        }
      } catch (err) {
        if (err instanceof RefusedImageError) {
          this.refusedUntil.set(path, this.deps.now() + REFUSED_FOR_MS);
          return null;
        }
      }
      if (attempt === path) await this.deps.sleep(RETRY_AFTER_MS);
    }
    return null;
  }

  // Only the most recent pictures stay in memory: a long scroll must not hold every one.
  private remember(path: string, url: string): void {
    this.urls.delete(path);
    this.urls.set(path, url);
    while (this.urls.size > KEEP) {
      const oldest = this.urls.keys().next().value as string;
      this.urls.delete(oldest);
    }
  }
}

export const withRetryMark = (path: string): string =>
  path + (path.includes('?') ? '&' : '?') + '_r=1';

export const thumbVariant = (path: string): string | null =>
  /_bb\.jpeg$/i.test(path) ? path.replace(/_bb\.jpeg$/i, '_thumb.jpeg') : null;
