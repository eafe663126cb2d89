import { fromUtf8, parseJsonOrText } from './bytes';
import type { ApplianceReply, RawReply } from './applianceReply';
import type { Timers } from './timers';

export type Camera = Record<string, unknown> & { id: number | string };

export const CAMERA_LIST_TIMEOUT_MS = 30_000;
export const CAMERA_LIST_RETRY_MS = 2000;
export const EVENT_IMAGE_FAILURE_MS = 5 * 60 * 1000;

export const metadataFields = [
  'active',
  'is_recording',
  'online',
  'preview',
  'preview_clean',
  'name',
  'motion_detection_sensitivity',
  'priority',
  'od_accuracy_limit',
  'od_second_check',
  'deep_sight_mode',
  'notify',
  'error_reports',
  'source',
  'record_only_state',
  'preferred_stream_type',
  'sync_date_time',
  'camera_reboot',
  'rules',
  'region',
] as const;

// What the camera list needs of the devices store.
export interface CameraStorePort {
  readonly deviceEpoch: number;
  readonly cameras: readonly Camera[];
  setCameras(cameras: Camera[], epoch: number, uuid: string): void;
  setCameraListError(message: string | null): void;
  setLoading(uuid: string, loading: boolean): void;
  cacheCameras(uuid: string, cameras: readonly Camera[]): void;
}

// What the camera list needs of the connection manager and the preview code.
export interface CameraListContext {
  readonly timers: Timers;
  readonly store: CameraStorePort;
  sessionId(): string;
  deviceUuid(): string | null;
  channelOpen(): boolean;
  channelReady(): boolean;
  sendResilient(method: string, url: string, timeoutMs: number): Promise<RawReply>;
  apiRequest(method: string, path: string): Promise<ApplianceReply>;
  cachedPreview(uuid: string, cameraId: Camera['id']): string | undefined;
  startPreviewChains(count: number): void;
  stopLiveSessions(cameraIds: Camera['id'][]): void;
  info(value: unknown): void;
  warn(value: unknown): void;
}

const isCamera = (v: unknown): v is Camera =>
  !!v &&
  typeof v === 'object' &&
  'id' in v &&
  (typeof v.id === 'number' || typeof v.id === 'string');

const idSet = (cameras: readonly Camera[]) =>
  cameras
    .map((c) => String(c.id))
    .sort()
    .join(',');

const same = (a: unknown, b: unknown) =>
  a === b || (typeof a === 'object' && JSON.stringify(a) === JSON.stringify(b));

const message = (err: unknown) => (err instanceof Error ? err.message : String(err));

// The current appliance's camera list: the full load after a connection opens, the light
// metadata refresh that runs every few seconds, and single-camera refetches.
export class CameraList {
  private pendingSet: string | null = null;
  private readonly imageFailures = new Map<string, number>();

  constructor(private readonly ctx: CameraListContext) {}

  async fetchCameraList(attempt = 0): Promise<void> {
    const { ctx } = this;
    const session = ctx.sessionId();
    const uuid = ctx.deviceUuid();
    const epoch = ctx.store.deviceEpoch;
    if (!uuid) return;
    const unchanged = () => ctx.sessionId() === session && ctx.deviceUuid() === uuid;
    try {
      const reply = await ctx.sendResilient(
        'GET',
        'http://localhost/api/camera/',
        CAMERA_LIST_TIMEOUT_MS,
      );
      if (!unchanged()) {
        ctx.info('fetchCameraList: session/device changed mid-fetch, dropping response');
        return;
      }
      const text = fromUtf8(reply.body);
      if (reply.status < 200 || reply.status > 299) {
        ctx.warn({ 'Camera list HTTP non-2xx': { status: reply.status, body: text } });
        if (reply.status === 401 || reply.status === 403)
          ctx.store.setCameraListError(String(reply.status));
        return;
      }
      const list = parseJsonOrText(text);
      if (!Array.isArray(list)) {
        ctx.warn('Camera list payload was not an array');
        return;
      }
      const cameras = list.filter(isCamera).map((c) => {
        const out: Camera = { ...c };
        if (typeof out.image === 'string' && out.image.startsWith('data:')) delete out.image;
        const cached = ctx.cachedPreview(uuid, c.id);
        if (cached) out.image = cached;
        return out;
      });
      ctx.store.setCameras(cameras, epoch, uuid);
      ctx.store.setLoading(uuid, false);
      ctx.store.cacheCameras(uuid, cameras);
      ctx.info({
        'Camera list loaded': cameras.length,
        'with cached previews': cameras.filter((c) => !!c.image).length,
      });
      ctx.startPreviewChains(3);
    } catch (err) {
      ctx.warn({ 'fetchCameraList failed': { attempt, error: message(err) } });
      if (attempt >= 2) return;
      const still = () => unchanged() && ctx.store.deviceEpoch === epoch && ctx.channelReady();
      if (!still()) return;
      await new Promise<void>((resolve) => ctx.timers.setTimeout(resolve, CAMERA_LIST_RETRY_MS));
      if (!still()) return;
      ctx.info({ 'fetchCameraList retrying': attempt + 1 });
      await this.fetchCameraList(attempt + 1);
    }
  }

  refetchCameraList(): Promise<void> {
    return this.fetchCameraList();
  }

  retryCameraList(): Promise<void> {
    return this.fetchCameraList(0);
  }

  async refreshCameraMetadata(): Promise<void> {
    const { ctx } = this;
    if (!ctx.channelReady()) return;
    const session = ctx.sessionId();
    const uuid = ctx.deviceUuid();
    const epoch = ctx.store.deviceEpoch;
    if (!uuid) return;
    try {
      const res = await ctx.apiRequest('GET', 'http://localhost/api/camera/');
      if (ctx.sessionId() !== session || ctx.deviceUuid() !== uuid) return;
      if (ctx.store.deviceEpoch !== epoch) return;
      if (res.status < 200 || res.status > 299 || !Array.isArray(res.data)) return;
      const fresh = res.data.filter(isCamera);
      const byId = new Map(fresh.map((c) => [String(c.id), c]));
      let changed = false;
      let cameras = ctx.store.cameras.map((cam) => {
        const next = byId.get(String(cam.id));
        if (!next) return cam;
        let out = cam;
        for (const f of metadataFields) {
          if (!(f in next) || same(cam[f], next[f])) continue;
          if (out === cam) out = { ...cam };
          out[f] = next[f];
          changed = true;
        }
        return out;
      });
      const freshSet = idSet(fresh);
      if (freshSet === idSet(cameras)) {
        this.pendingSet = null;
      } else if (this.pendingSet !== freshSet) {
        // One answer that disagrees may be an appliance mid-restart; act on the second.
        this.pendingSet = freshSet;
      } else {
        this.pendingSet = null;
        const known = new Set(cameras.map((c) => String(c.id)));
        const removed = cameras.filter((c) => !byId.has(String(c.id))).map((c) => c.id);
        const added = fresh.filter((c) => !known.has(String(c.id)));
        cameras = [...cameras.filter((c) => byId.has(String(c.id))), ...added];
        if (removed.length) ctx.stopLiveSessions(removed);
        ctx.info({
          'refreshCameraMetadata: camera set changed on the appliance': {
            added: added.map((c) => c.id),
            removed,
          },
        });
        ctx.store.setCameras(cameras, epoch, uuid);
        return;
      }
      if (changed) ctx.store.setCameras(cameras, epoch, uuid);
    } catch (err) {
      ctx.warn({ 'refreshCameraMetadata failed': message(err) });
    }
  }

  async refetchCamera(id: Camera['id']): Promise<Camera | undefined> {
    const { ctx } = this;
    const uuid = ctx.deviceUuid();
    const epoch = ctx.store.deviceEpoch;
    try {
      const res = await ctx.apiRequest('GET', `http://localhost/api/camera/${id}/`);
      if (res.status < 200 || res.status > 299 || !isCamera(res.data)) return undefined;
      const fresh = res.data;
      if (uuid && ctx.deviceUuid() === uuid) {
        const cameras = ctx.store.cameras.map((c) =>
          String(c.id) === String(id)
            ? { ...c, ...fresh, ...('image' in c ? { image: c.image } : {}) }
            : c,
        );
        ctx.store.setCameras(cameras, epoch, uuid);
      }
      return fresh;
    } catch (err) {
      ctx.warn({ 'refetchCamera failed': { id, error: message(err) } });
      return undefined;
    }
  }

  noteEventImageFailure(path: string): void {
    this.imageFailures.set(path, this.ctx.timers.now());
  }

  eventImageUnavailable(path: string): boolean {
    const at = this.imageFailures.get(path);
    return at !== undefined && this.ctx.timers.now() - at < EVENT_IMAGE_FAILURE_MS;
  }
}
