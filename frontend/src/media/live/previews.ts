import type { ImageNamespace } from '../../core/imageCache';
import { imageDataUrl } from '../../link/imageBody';
import type { Timers } from '../../link/timers';

export const PREVIEW_INTERVAL_MS = 120_000;
export const PREVIEW_TIMEOUT_MS = 30_000;
export const STALE_SPACING_MS = 1200;
export const UPDATE_PREVIEW_TIMEOUT_MS = 10_000;
export const UPDATE_POLLS = 8;
export const UPDATE_POLL_MS = 1500;

export interface PreviewCamera {
  id: number | string;
  online?: unknown;
  preview?: unknown;
  preview_clean?: unknown;
  image?: unknown;
}

export interface PreviewPorts {
  timers: Timers;
  request(
    method: string,
    path: string,
    timeoutMs: number,
  ): Promise<{ status: number; bytes: Uint8Array | null; data: unknown }>;
  // What decides whether a result still belongs to the shown list: appliance, session, epoch.
  generation(): string;
  deviceUuid(): string | null;
  cameras(): readonly PreviewCamera[];
  patchCamera(id: PreviewCamera['id'], fields: Record<string, unknown>): void;
  cache: {
    get(ns: ImageNamespace, key: string): string | null;
    set(ns: ImageNamespace, key: string, dataUrl: string): boolean;
    remove(ns: ImageNamespace, key: string): void;
  };
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');

// Preview stills of the shown appliance's cameras: the first load runs a few chains side by
// side, then stale ones are refreshed one at a time so the appliance never snapshots every
// camera at once.
export class Previews {
  private attempted = new Set<string>();
  private readonly refreshedAt = new Map<string, number>();

  constructor(private readonly ports: PreviewPorts) {}

  cacheKey(uuid: string | null, id: PreviewCamera['id']): string {
    return `${uuid ?? 'unknown'}:${String(id)}`;
  }

  cachedPreview(uuid: string | null, id: PreviewCamera['id']): string | undefined {
    return this.ports.cache.get('preview', this.cacheKey(uuid, id)) ?? undefined;
  }

  reset(): void {
    this.attempted = new Set();
    this.refreshedAt.clear();
  }

  lastRefresh(id: PreviewCamera['id']): number | undefined {
    return this.refreshedAt.get(String(id));
  }

  isStale(id: PreviewCamera['id'], now: number): boolean {
    const at = this.refreshedAt.get(String(id));
    return at === undefined || now - at >= PREVIEW_INTERVAL_MS;
  }

  private mark(id: PreviewCamera['id']): void {
    this.refreshedAt.set(String(id), this.ports.timers.now());
  }

  startChains(count: number): void {
    for (let i = 0; i < count; i++) void this.chain();
  }

  private async chain(): Promise<void> {
    for (;;) {
      const next = this.ports.cameras().find((c) => !this.attempted.has(String(c.id)) && !c.image);
      if (!next) return;
      this.attempted.add(String(next.id));
      await this.fetchPreview(next);
    }
  }

  private async fetchPreview(camera: PreviewCamera): Promise<void> {
    const gen = this.ports.generation();
    const url = text(camera.preview_clean) || text(camera.preview);
    if (!url) return;
    let reply;
    try {
      reply = await this.ports.request('GET', url, PREVIEW_TIMEOUT_MS);
    } catch {
      return;
    }
    if (gen !== this.ports.generation()) return;
    const key = this.cacheKey(this.ports.deviceUuid(), camera.id);
    if (reply.status >= 200 && reply.status < 300) {
      const image = imageDataUrl(reply.bytes);
      if (!image) return;
      this.ports.patchCamera(camera.id, { image });
      this.ports.cache.set('preview', key, image);
      this.mark(camera.id);
      return;
    }
    if (reply.status !== 404) return;
    if (url === text(camera.preview_clean) && text(camera.preview)) {
      // The thumbnail is gone but the full picture may not be: try that next.
      this.ports.patchCamera(camera.id, { preview_clean: '' });
      this.attempted.delete(String(camera.id));
      return;
    }
    this.ports.patchCamera(camera.id, { image: undefined });
    this.ports.cache.remove('preview', key);
    await this.requestFreshSnapshot(camera);
  }

  // Due cameras are marked first, so a slow appliance is not asked twice for one still.
  async refreshStale(): Promise<void> {
    const now = this.ports.timers.now();
    const due = this.ports.cameras().filter((c) => c.online === true && this.isStale(c.id, now));
    for (const c of due) this.mark(c.id);
    for (let i = 0; i < due.length; i++) {
      if (i > 0) await this.sleep(STALE_SPACING_MS);
      await this.requestFreshSnapshot(due[i]);
    }
  }

  refreshNow(camera: PreviewCamera): Promise<void> {
    this.mark(camera.id);
    return this.requestFreshSnapshot(camera);
  }

  private sleep(ms: number): Promise<void> {
    return new Promise((resolve) => this.ports.timers.setTimeout(resolve, ms));
  }

  async requestFreshSnapshot(camera: PreviewCamera): Promise<void> {
    const gen = this.ports.generation();
    const before = [text(camera.preview_clean), text(camera.preview)];
    try {
      const r = await this.ports.request(
        'POST',
        `/api/camera/${String(camera.id)}/update-preview/`,
        UPDATE_PREVIEW_TIMEOUT_MS,
      );
      if (r.status < 200 || r.status >= 300) return;
      for (let i = 0; i < UPDATE_POLLS; i++) {
        await this.sleep(UPDATE_POLL_MS);
        if (gen !== this.ports.generation()) return;
        const got = await this.ports.request('GET', `/api/camera/${String(camera.id)}/`, 10_000);
        if (gen !== this.ports.generation()) return;
        const data = got.data as Record<string, unknown> | null;
        if (got.status !== 200 || !data || typeof data !== 'object') continue;
        if (text(data.preview_clean) === before[0] && text(data.preview) === before[1]) continue;
        const { image: _image, ...fields } = data;
        void _image;
        this.ports.patchCamera(camera.id, fields);
        await this.fetchPreview({ ...camera, ...fields, image: undefined });
        return;
      }
    } catch {
      // The next stale round asks again.
    }
  }
}
