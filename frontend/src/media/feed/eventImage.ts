// Snapshots come through the appliance request path (the page cannot reach the appliance's
// address itself), as bytes turned into object URLs. A failed path is retried once with a
// cache-breaking parameter, and a 403/404 is not asked again for five minutes.
export type ImageFetch = (path: string) => Promise<Blob | null>;

const RETRY_AFTER_MS = 1500;
const REFUSED_FOR_MS = 5 * 60 * 1000;
const KEEP = 400;

export class RefusedImageError extends Error {}

export interface EventImageDeps {
  fetch: ImageFetch;
  sleep(ms: number): Promise<void>;
  now(): number;
  toUrl(blob: Blob): string;
  revoke(url: string): void;
}

export class EventImages {
  private readonly urls = new Map<string, string>();
  private readonly pending = new Map<string, Promise<string | null>>();
  private readonly refusedUntil = new Map<string, number>();

  constructor(private readonly deps: EventImageDeps) {}

  get(path: string): Promise<string | null> {
    const ready = this.urls.get(path);
    if (ready) return Promise.resolve(ready);
    if ((this.refusedUntil.get(path) ?? 0) > this.deps.now()) return Promise.resolve(null);
    let run = this.pending.get(path);
    if (!run) {
      run = this.load(path).finally(() => this.pending.delete(path));
      this.pending.set(path, run);
    }
    return run;
  }

  private async load(path: string): Promise<string | null> {
    for (const attempt of [path, withRetryMark(path)]) {
      try {
        const blob = await this.deps.fetch(attempt);
        if (blob && blob.size > 0) return this.keep(path, this.deps.toUrl(blob));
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

  // The oldest object URLs are released once many are held: a long scroll must not keep every
  // snapshot in memory.
  private keep(path: string, url: string): string {
    this.urls.set(path, url);
    while (this.urls.size > KEEP) {
      const [oldPath, oldUrl] = this.urls.entries().next().value as [string, string];
      this.urls.delete(oldPath);
      this.deps.revoke(oldUrl);
    }
    return url;
  }
}

export const withRetryMark = (path: string): string =>
  path + (path.includes('?') ? '&' : '?') + '_r=1';

export const thumbVariant = (path: string): string | null =>
  /_bb\.jpeg$/i.test(path) ? path.replace(/_bb\.jpeg$/i, '_thumb.jpeg') : null;
