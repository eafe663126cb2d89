import { action, makeObservable, observable } from 'mobx';
import { t } from '../../core/i18n';
import { CameraStreamPeer } from './cameraStreamPeer';
import { canGoLive, cameraId, liveSource, type LiveCamera } from './camera';
import { rtspUrl } from './engine';
import { LocalSession } from './localSession';
import type { LivePorts } from './ports';
import type { SubstreamMemory } from './substreamMemory';

export const LOCAL_STREAM_LIMIT = 9;
export const REMOTE_STREAM_LIMIT = 4;
export const CLOUD_ATTEMPTS = 2;
export const REFUSED_TOAST_MS = 6000;
export const SUBSTREAM_RESTART_MS = 1000;
export const LINUX_DETACH_MS = 600;

export type LiveStatus = 'connecting' | 'live' | 'error';

export interface LiveEntry {
  cameraId: number;
  status: LiveStatus;
  stream: MediaStream | null;
  error?: string;
  stop: () => void;
}

export function limitText(local: boolean, limit: number): string {
  return t(local ? 'live_limit_local' : 'live_limit_cloud', { limit: String(limit) });
}

// Every live camera of the shown appliance, each on its own peer connection; the one place
// that decides whether another may start.
export class LiveStreams {
  // What the tiles observe: a fresh copy per change of a session's state.
  readonly entries = observable.map<number, LiveEntry>({}, { deep: false });
  // The session that owns each camera's place; a stopped one no longer writes.
  private readonly owners = new Map<number, LiveEntry>();
  readonly protectedIds = new Set<number>();
  // Time from start to a stream, per road: what the benchmark reads.
  readonly startTimes: { road: 'lan' | 'cloud'; ms: number }[] = [];

  constructor(
    private readonly ports: LivePorts,
    readonly substreams: SubstreamMemory,
  ) {
    makeObservable<LiveStreams, 'put' | 'patch' | 'remove'>(this, {
      put: action,
      patch: action,
      remove: action,
    });
  }

  get isLocal(): boolean {
    return this.ports.lan.isActiveFor(this.ports.deviceUuid());
  }

  get limit(): number {
    return this.isLocal ? LOCAL_STREAM_LIMIT : REMOTE_STREAM_LIMIT;
  }

  get count(): number {
    return this.entries.size;
  }

  isLive(id: number): boolean {
    return this.entries.has(id);
  }

  entry(id: number): LiveEntry | undefined {
    return this.entries.get(id);
  }

  canGoLive(camera: LiveCamera): boolean {
    return canGoLive(camera);
  }

  private put(entry: LiveEntry): void {
    this.owners.set(entry.cameraId, entry);
    this.entries.set(entry.cameraId, { ...entry });
  }

  private patch(id: number, owner: LiveEntry, fields: Partial<LiveEntry>): void {
    if (this.owners.get(id) !== owner) return;
    Object.assign(owner, fields);
    this.entries.set(id, { ...owner });
  }

  private remove(id: number, owner?: LiveEntry): void {
    if (owner && this.owners.get(id) !== owner) return;
    this.owners.delete(id);
    this.entries.delete(id);
  }

  // Null when the camera is live or starting; otherwise the text to show. The checks run
  // before the first wait, so two quick starts cannot both take the last place.
  async start(camera: LiveCamera): Promise<string | null> {
    const id = cameraId(camera);
    if (this.isLive(id)) return null;
    if (!this.canGoLive(camera)) return t('dash_live_no_stream');
    const local = this.isLocal;
    const limit = this.limit;
    if (this.count >= limit) return limitText(local, limit);
    return local ? this.startLocal(camera) : this.startRemote(camera);
  }

  private startLocal(camera: LiveCamera): Promise<string | null> {
    const id = cameraId(camera);
    const uuid = this.ports.lan.deviceUuid;
    this.substreams.load(uuid);
    const wantSub = this.substreams.has(id);
    const source = liveSource(camera, wantSub);
    if (!source) return Promise.resolve(t('dash_live_no_stream'));
    const began = this.ports.timers.now();
    let session: LocalSession | null = null;
    const entry: LiveEntry = {
      cameraId: id,
      status: 'connecting',
      stream: null,
      stop: () => session?.close(),
    };
    session = new LocalSession(
      this.ports,
      { cameraId: id, rtspURL: source.url, substream: source.substream },
      {
        onStream: (stream) => {
          if (entry.status !== 'live')
            this.startTimes.push({ road: 'lan', ms: this.ports.timers.now() - began });
          this.patch(id, entry, { stream, status: 'live' });
        },
        onError: (error) => {
          this.ports.log.warn({ 'live grid: local stream failed': { camera: id, error } });
          this.patch(id, entry, { status: 'error', error });
        },
      },
    );
    this.put(entry);
    this.ports.log.info({ 'live: local start': { camera: id, substream: source.substream } });
    return session.open().then((failure) => {
      if (!failure) return null;
      if (source.substream) this.substreams.remove(id);
      this.ports.log.warn({ 'live grid: local stream failed': { camera: id, ...failure } });
      this.patch(id, entry, { status: 'error', error: failure.error });
      return failure.error;
    });
  }

  private async startRemote(camera: LiveCamera): Promise<string | null> {
    const id = cameraId(camera);
    const uuid = this.ports.deviceUuid();
    if (!uuid) return t('live_not_connected');
    let stopped = false;
    let peer: CameraStreamPeer | null = null;
    const entry: LiveEntry = {
      cameraId: id,
      status: 'connecting',
      stream: null,
      stop: () => {
        stopped = true;
        peer?.close();
      },
    };
    // Placed before the token read so that the place counts against the limit at once.
    this.put(entry);
    const token = await this.ports.readToken();
    if (!token) {
      this.remove(id, entry);
      return t('live_not_signed_in');
    }
    if (stopped) return null;
    this.substreams.load(uuid);
    const began = this.ports.timers.now();
    let attempts = 0;
    let allowed = CLOUD_ATTEMPTS;
    const attempt = (preferSub: boolean) => {
      const source = liveSource(camera, preferSub);
      if (!source) return;
      attempts++;
      const p = new CameraStreamPeer(this.ports, {
        deviceUuid: uuid,
        cameraId: id,
        rtspUrl: source.url,
        ...(source.substream ? { streamType: 'substream' as const } : {}),
      });
      peer = p;
      p.onStream = (stream) => {
        if (stopped) return;
        if (entry.status !== 'live')
          this.startTimes.push({ road: 'cloud', ms: this.ports.timers.now() - began });
        this.patch(id, entry, { stream, status: 'live' });
      };
      p.onFail = (reason) => {
        if (stopped) return;
        if (p.applianceRefused && source.substream) {
          this.substreams.remove(id);
          allowed++;
          attempt(false);
        } else if (attempts < allowed && !p.applianceRefused) {
          attempt(this.substreams.has(id));
        } else {
          this.remove(id, entry);
          this.ports.toast(
            p.applianceRefused ? t('live_appliance_refused', { reason }) : reason,
            REFUSED_TOAST_MS,
          );
        }
      };
      void p.connect(token);
    };
    attempt(this.substreams.has(id));
    return null;
  }

  stop(id: number): void {
    const entry = this.owners.get(id);
    if (!entry) return;
    if (this.ports.linuxEngine) {
      // The tile detaches its element first; closing under a playing element stalls WebKit.
      this.remove(id);
      this.ports.timers.setTimeout(entry.stop, LINUX_DETACH_MS);
      return;
    }
    entry.stop();
    this.remove(id);
  }

  protect(id: number): void {
    this.protectedIds.add(id);
  }

  unprotect(id: number): void {
    this.protectedIds.delete(id);
  }

  stopAll(): void {
    for (const id of [...this.entries.keys()]) if (!this.protectedIds.has(id)) this.stop(id);
  }

  // A camera that never showed a frame moves to its substream; the choice is kept for this
  // appliance. Chosen by what the engine decoded, not by which engine it is.
  retryWithSubstream(camera: LiveCamera): boolean {
    const id = cameraId(camera);
    const uuid = this.isLocal ? this.ports.lan.deviceUuid : this.ports.deviceUuid();
    if (!uuid) return false;
    this.substreams.load(uuid);
    if (this.substreams.has(id) || !this.entries.has(id)) return false;
    const sub = rtspUrl(camera.substream_url_auth)
      ? camera.substream_url_auth
      : rtspUrl(camera.substream_url)
        ? camera.substream_url
        : null;
    if (!sub) return false;
    this.substreams.add(uuid, id);
    this.ports.log.info({ 'live: switching to substream': id });
    this.stop(id);
    this.ports.timers.setTimeout(() => void this.start(camera), SUBSTREAM_RESTART_MS);
    return true;
  }
}
