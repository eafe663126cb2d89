import type { CameraRecord } from '../../core/stores/currentDevice';
import { cameraName } from '../../media/live/camera';
import { errorText, updateCamera, type ApiRequest } from './cameraActions';

export type CaptureSource = 'stream' | 'substream' | 'snapshot';
export type RecordStream = 'main' | 'substream';
/** When a camera records: 1 while armed, 2 while disarmed, 3 always. */
export type RecordWhen = 1 | 2 | 3;

export interface BulkSettings {
  source: CaptureSource;
  motion: number;
  priority: number;
  odAccuracy: number;
  odSecondCheck: boolean;
  notify: boolean;
  errorReports: boolean;
  deepSight: boolean;
  syncTime: boolean;
  reboot: boolean;
  active: boolean;
  recording: boolean;
  recordStream: RecordStream;
  recordWhen: RecordWhen;
}

export type BulkField = keyof Omit<BulkSettings, 'recordStream' | 'recordWhen'>;

export const BULK_DEFAULTS: BulkSettings = {
  source: 'stream',
  motion: 50,
  priority: 5,
  odAccuracy: 50,
  odSecondCheck: false,
  notify: true,
  errorReports: false,
  deepSight: false,
  syncTime: false,
  reboot: false,
  active: true,
  recording: false,
  recordStream: 'main',
  recordWhen: 3,
};

export const RANGES = {
  motion: [1, 100],
  priority: [1, 10],
  odAccuracy: [25, 90],
} as const satisfies Partial<Record<BulkField, readonly [number, number]>>;

export type RangedField = keyof typeof RANGES;

export function clampSetting(field: RangedField, value: number): number {
  const [lo, hi] = RANGES[field];
  if (!Number.isFinite(value)) return lo;
  return Math.min(hi, Math.max(lo, Math.round(value)));
}

const supportsDeepSight = (c: CameraRecord) => typeof c.deep_sight_mode === 'boolean';
const discovered = (c: CameraRecord) => c.added_manually !== true;

/** The settings the selection can take; the rest of the form is not offered. */
export function offeredFields(
  selected: readonly CameraRecord[],
  canRecord: boolean,
): ReadonlySet<BulkField> {
  const fields = new Set<BulkField>([
    'source',
    'motion',
    'priority',
    'odAccuracy',
    'odSecondCheck',
    'notify',
    'errorReports',
    'active',
  ]);
  if (selected.some(supportsDeepSight)) fields.add('deepSight');
  if (selected.some(discovered)) {
    fields.add('syncTime');
    fields.add('reboot');
  }
  if (canRecord) fields.add('recording');
  return fields;
}

/** The ticked camera settings that apply to this camera, as the appliance names them. */
export function cameraPatch(
  camera: CameraRecord,
  ticks: ReadonlySet<BulkField>,
  s: BulkSettings,
): Record<string, unknown> {
  const patch: Record<string, unknown> = {};
  if (ticks.has('source')) patch.source = s.source;
  if (ticks.has('motion')) patch.motion_detection_sensitivity = clampSetting('motion', s.motion);
  if (ticks.has('priority')) patch.priority = clampSetting('priority', s.priority);
  if (ticks.has('odAccuracy')) patch.od_accuracy_limit = clampSetting('odAccuracy', s.odAccuracy);
  if (ticks.has('odSecondCheck')) patch.od_second_check = s.odSecondCheck;
  if (ticks.has('notify')) patch.notify = s.notify;
  if (ticks.has('errorReports')) patch.error_reports = s.errorReports;
  if (ticks.has('deepSight') && supportsDeepSight(camera)) patch.deep_sight_mode = s.deepSight;
  if (discovered(camera)) {
    if (ticks.has('syncTime')) patch.sync_date_time = s.syncTime;
    if (ticks.has('reboot')) patch.camera_reboot = s.reboot;
  }
  return patch;
}

/** A camera without a substream records what it is set to prefer. */
export function recordingBody(camera: CameraRecord, s: BulkSettings): Record<string, unknown> {
  const hasSub = typeof camera.substream_url === 'string' && camera.substream_url.trim() !== '';
  const preferred = camera.preferred_stream_type === 'substream' ? 'substream' : 'main';
  return {
    is_recording: s.recording,
    recording_source: camera.recording_source,
    record_only_state: s.recordWhen,
    preferred_stream_type: s.recordStream === 'substream' && !hasSub ? preferred : s.recordStream,
    record_only_events: true,
  };
}

export interface BulkFailure {
  id: string;
  name: string;
  error: string;
}

export interface BulkResult {
  ok: number;
  failed: BulkFailure[];
}

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));
const isOk = (status: number) => status >= 200 && status < 300;

/**
 * Camera settings one camera after another, then one on/off request for the cameras not yet in
 * the wanted state, then the recording settings per camera. Nothing stops at the first error:
 * every camera is tried and each failure is listed once, with its first error.
 */
export async function applyBulk(
  api: ApiRequest,
  cameras: readonly CameraRecord[],
  ticks: ReadonlySet<BulkField>,
  s: BulkSettings,
  canRecord: boolean,
): Promise<BulkResult> {
  const failed = new Map<string, BulkFailure>();
  const fail = (c: CameraRecord, error: string) => {
    const id = String(c.id);
    if (!failed.has(id))
      failed.set(id, { id, name: cameraName(c) || `#${id}`, error: error.slice(0, 160) });
  };
  for (const c of cameras) {
    const patch = cameraPatch(c, ticks, s);
    if (Object.keys(patch).length === 0) continue;
    await updateCamera(api, c.id, patch).catch((err: unknown) => fail(c, messageOf(err)));
  }
  if (ticks.has('active')) {
    const change = cameras.filter((c) => (c.active === true) !== s.active);
    if (change.length > 0) {
      try {
        const r = await api(
          'POST',
          '/api/camera/bulk-active/',
          { camera_ids: change.map((c) => c.id), active: s.active },
          {},
          90_000,
        );
        if (!isOk(r.status)) {
          for (const c of change) fail(c, errorText(r));
        } else {
          const refused = (r.data as { refused?: Record<string, unknown> } | null)?.refused ?? {};
          for (const [id, reason] of Object.entries(refused)) {
            const c = change.find((x) => String(x.id) === id);
            if (c) fail(c, String(reason));
          }
        }
      } catch (err) {
        for (const c of change) fail(c, messageOf(err));
      }
    }
  }
  if (ticks.has('recording') && canRecord) {
    for (const c of cameras) {
      const path = `/api/camera/${String(c.id)}/recording/`;
      try {
        const r = await api('PATCH', path, recordingBody(c, s), {}, 20_000);
        if (!isOk(r.status)) fail(c, replyError(r));
      } catch (err) {
        fail(c, messageOf(err));
      }
    }
  }
  return { ok: cameras.length - failed.size, failed: [...failed.values()] };
}

/** The appliance's reason from `error` or `detail`, else the status. */
export function replyError(r: { status: number; data: unknown }): string {
  const d = r.data as Record<string, unknown> | null;
  for (const key of ['error', 'detail']) {
    const v = d && typeof d === 'object' ? d[key] : undefined;
    if (typeof v === 'string' && v) return v;
  }
  return `HTTP ${r.status}`;
}

export type BulkTab = 'apply' | 'recording' | 'policy';

/** Tabs in their order, each shown only with the right it needs. */
export function bulkTabs(has: (codename: string) => boolean): BulkTab[] {
  const tabs: BulkTab[] = [];
  if (has('change_camera')) tabs.push('apply');
  if (has('recording')) tabs.push('recording');
  if (has('view_rule') || has('change_rule')) tabs.push('policy');
  return tabs;
}

export type SavePolicy = 'mixed' | 'save' | 'skip';

export function policyOf(value: unknown): SavePolicy {
  return value === true ? 'save' : value === false ? 'skip' : 'mixed';
}
