import { info, warn } from '../core/log';
import { fromUtf8 } from './bytes';
import type { FeedReply, FeedState } from './feedConnection';
import type { FeedSink } from './feedSink';
import type { Timers } from './timers';

export const POOL_START_SPACING_MS = 100;
export const POOL_REVIVE_SPACING_MS = 150;
export const API_REQUEST_FOR_TIMEOUT_MS = 60_000;

// What the pool needs of one feed connection (FeedConnection).
export interface FeedLink {
  readonly deviceUuid: string;
  readonly state: FeedState;
  readonly hasMore: boolean;
  connect(token: string): Promise<void>;
  reoffer(token: string): Promise<void>;
  close(): void;
  apiRequest(
    method: string,
    url: string,
    timeoutMs?: number,
    body?: unknown,
    headers?: Record<string, string>,
  ): Promise<FeedReply | null>;
  fetchImage(url: string): Promise<string | null>;
  loadMore(): Promise<void>;
}

export interface PoolDevice {
  uuid: string;
  name?: string;
  is_online?: boolean;
}

// The current appliance's own road, served by the connection manager.
export interface MainRoad {
  // Also outside a running pool, requests for this appliance take the main road.
  currentUuid(): string | null;
  apiRequest(
    method: string,
    url: string,
    body: unknown,
    headers: Record<string, string> | undefined,
    timeoutMs: number,
  ): Promise<{ status: number; bytes: Uint8Array | null }>;
  fetchImage(url: string): Promise<string | null>;
}

export interface FeedPoolDeps {
  timers: Timers;
  readToken(): Promise<string | null>;
  devices(): readonly PoolDevice[];
  isMuted(uuid: string): boolean;
  // Calls back whenever the appliance list or the muted set may have changed.
  onDevicesChange(listener: () => void): () => void;
  onSocketReopen(listener: () => void): () => void;
  makeConnection(uuid: string): FeedLink;
  main: MainRoad;
  sink: FeedSink;
}

export interface ApiRequestForReply {
  status: number;
  bytes: Uint8Array | null;
  data: unknown;
}

function jsonOrNull(bytes: Uint8Array | null): unknown {
  if (!bytes || bytes.length === 0) return null;
  try {
    return JSON.parse(fromUtf8(bytes));
  } catch {
    return null;
  }
}

const broken = (c: FeedLink) => c.state === 'failed' || c.state === 'closed';

// Lighter links to the account's other online appliances, for one feed of all their events.
// Starts are spaced so a user with many appliances does not flood the signalling server.
export class FeedPool {
  readonly connections = new Map<string, FeedLink>();
  active = false;
  generation = 0;
  excluded: string | null = null;
  loadingMore = false;
  private startSeq = 0;
  private onlineKey = '';
  private readonly listeners = new Set<() => void>();

  constructor(private readonly deps: FeedPoolDeps) {
    deps.onDevicesChange(() => void this.onDevicesChanged());
    deps.onSocketReopen(() => void this.onSocketReopened());
  }

  get entries(): FeedLink[] {
    return [...this.connections.values()];
  }

  connectionFor(uuid: string): FeedLink | undefined {
    return this.connections.get(uuid);
  }

  get hasMore(): boolean {
    return this.entries.some((c) => c.hasMore);
  }

  // Observers re-read `entries` when this fires (the generation moved on).
  onChange(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private bump(): void {
    this.generation++;
    for (const l of this.listeners) l();
  }

  private sleep(ms: number): Promise<void> {
    return new Promise((resolve) => this.deps.timers.setTimeout(resolve, ms));
  }

  private targets(): PoolDevice[] {
    return this.deps
      .devices()
      .filter((d) => d.is_online && d.uuid !== this.excluded && !this.deps.isMuted(d.uuid));
  }

  private currentOnlineKey(): string {
    return this.deps
      .devices()
      .filter((d) => d.is_online && !this.deps.isMuted(d.uuid))
      .map((d) => d.uuid)
      .sort()
      .join(',');
  }

  private closeAll(): void {
    for (const c of this.connections.values()) c.close();
    this.connections.clear();
  }

  async start(currentUuid: string): Promise<void> {
    const { deps } = this;
    if (this.active && this.excluded === currentUuid) {
      const token = await deps.readToken();
      if (!token) return;
      for (const c of this.entries) {
        if (!broken(c)) continue;
        info({ 'feedPool revive': c.deviceUuid });
        void c.connect(token);
      }
      return;
    }
    this.excluded = currentUuid;
    const seq = ++this.startSeq;
    this.closeAll();
    this.active = true;
    this.bump();
    const token = await deps.readToken();
    if (seq !== this.startSeq) return;
    if (!token) {
      warn('feedPool.start: no access token');
      return;
    }
    const targets = this.targets();
    this.onlineKey = this.currentOnlineKey();
    info({ 'feedPool.start': targets.map((d) => d.name ?? d.uuid) });
    const made = targets.map((d) => {
      const c = deps.makeConnection(d.uuid);
      this.connections.set(d.uuid, c);
      return c;
    });
    this.bump();
    for (let i = 0; i < made.length; i++) {
      if (i > 0) await this.sleep(POOL_START_SPACING_MS);
      if (seq !== this.startSeq) return;
      void made[i]!.connect(token);
    }
  }

  stop(): void {
    this.startSeq++;
    this.excluded = null;
    this.closeAll();
    this.active = false;
    this.onlineKey = '';
    this.bump();
    this.deps.sink.clear();
  }

  private async onDevicesChanged(): Promise<void> {
    if (!this.active) return;
    const key = this.currentOnlineKey();
    if (key === this.onlineKey) return;
    this.onlineKey = key;
    const seq = this.startSeq;
    const token = await this.deps.readToken();
    if (!token || seq !== this.startSeq) return;
    let first = true;
    for (const d of this.targets()) {
      const existing = this.connections.get(d.uuid);
      if (existing && !broken(existing)) continue;
      if (!first) await this.sleep(POOL_REVIVE_SPACING_MS);
      first = false;
      if (seq !== this.startSeq) return;
      if (existing) {
        info({ 'feedPool: device back online — reviving feed': d.uuid });
        void existing.connect(token);
      } else {
        info({ 'feedPool: device came online — adding feed': d.uuid });
        const c = this.deps.makeConnection(d.uuid);
        this.connections.set(d.uuid, c);
        this.bump();
        void c.connect(token);
      }
    }
  }

  private async onSocketReopened(): Promise<void> {
    if (!this.active || this.connections.size === 0) return;
    const stale = this.entries.filter((c) => c.state !== 'open');
    if (stale.length === 0) return;
    const seq = this.startSeq;
    const token = await this.deps.readToken();
    if (!token || seq !== this.startSeq) return;
    info({ 'feedPool: WS reopened — re-offering broken feeds': stale.length });
    for (let i = 0; i < stale.length; i++) {
      if (i > 0) await this.sleep(POOL_REVIVE_SPACING_MS);
      if (seq !== this.startSeq) return;
      void stale[i]!.reoffer(token);
    }
  }

  private isCurrent(uuid: string): boolean {
    return uuid === (this.excluded ?? this.deps.main.currentUuid());
  }

  // Null when the appliance has no usable link, nothing came back in time, or it could not
  // be sent; callers word "not connected" their own way.
  async apiRequestFor(
    uuid: string,
    method: string,
    url: string,
    timeoutMs = API_REQUEST_FOR_TIMEOUT_MS,
    body?: unknown,
    headers?: Record<string, string>,
  ): Promise<ApiRequestForReply | null> {
    if (this.isCurrent(uuid)) {
      try {
        const r = await this.deps.main.apiRequest(method, url, body, headers, timeoutMs);
        return { status: r.status, bytes: r.bytes, data: jsonOrNull(r.bytes) };
      } catch (err) {
        warn({ 'apiRequestFor failed': { uuid, error: String(err) } });
        return null;
      }
    }
    const c = this.connections.get(uuid);
    if (!c) return null;
    try {
      const r = await c.apiRequest(method, url, timeoutMs, body, headers);
      if (!r) return null;
      const bytes = r.body.length ? r.body : null;
      return { status: r.status, bytes, data: jsonOrNull(bytes) };
    } catch (err) {
      warn({ 'apiRequestFor failed': { uuid, error: String(err) } });
      return null;
    }
  }

  fetchImage(uuid: string, url: string): Promise<string | null> {
    if (this.isCurrent(uuid)) return this.deps.main.fetchImage(url);
    const c = this.connections.get(uuid);
    return c ? c.fetchImage(url) : Promise.resolve(null);
  }

  async loadMoreAll(): Promise<void> {
    if (this.loadingMore) return;
    this.loadingMore = true;
    try {
      await Promise.all(this.entries.filter((c) => c.hasMore).map((c) => c.loadMore()));
    } finally {
      this.loadingMore = false;
    }
  }
}
