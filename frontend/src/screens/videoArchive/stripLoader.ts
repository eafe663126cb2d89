import { asNotice, type Notice } from '../../core/stores/feedEntry';
import { pagePath, readPage } from '../../media/feed/feedService';
import { withRecorderRetry } from '../../media/playback/recorderRetry';
import { compactForm } from '../../media/playback/recorderTime';
import type { ApiRequest } from '../../media/playback/requestFn';
import { dayOf, dayStart, readIntervals, recordedDays, type Interval } from './calendar';
import { monthsBack, noticePageLimit, spanBuckets, type SpanView } from './spans';
import { parseBuckets, type Bucket } from './timeline';

export const SPLIT_TIMEOUT_MS = 45_000;
export const INTERVALS_TIMEOUT_MS = 20_000;
export const LIST_TIMEOUT_MS = 20_000;
export const DISKS_TIMEOUT_MS = 15_000;

const ok = (status: number) => status >= 200 && status <= 299;

function failure(r: { status: number; data: unknown }): Error {
  const detail = (r.data as { detail?: unknown } | null)?.detail;
  return new Error(typeof detail === 'string' && detail ? detail : `HTTP ${r.status}`);
}

export const CLASSES_TIMEOUT_MS = 15_000;

// The detector's class table: a map from id to name (or a list, read as index to name). An
// appliance that cannot say leaves the names to what its notices carry.
export async function objectClassTable(api: ApiRequest): Promise<Map<number, string>> {
  const table = new Map<number, string>();
  try {
    const r = await api('GET', '/api/camera/od-objects/', undefined, {}, CLASSES_TIMEOUT_MS);
    if (!ok(r.status) || !r.data || typeof r.data !== 'object') return table;
    const entries = Array.isArray(r.data)
      ? r.data.map((name, i) => [String(i), name] as const)
      : Object.entries(r.data as Record<string, unknown>);
    for (const [id, name] of entries)
      if (/^\d+$/.test(id) && typeof name === 'string' && name.trim())
        table.set(Number(id), name.trim());
  } catch {
    // Names then come from the notices.
  }
  return table;
}

// An external recording disk lengthens what the archive keeps, and so what it offers.
export async function hasExternalDisk(api: ApiRequest): Promise<boolean> {
  try {
    const r = await api('GET', '/api/kvtool/system/storage/disks', undefined, {}, DISKS_TIMEOUT_MS);
    const volume = (r.data as { volume?: unknown } | null)?.volume;
    return ok(r.status) && volume !== undefined && volume !== null;
  } catch {
    return false;
  }
}

export async function recordedIntervals(
  api: ApiRequest,
  cameraId: number | string,
  start: Date,
  end: Date,
): Promise<Interval[]> {
  const q = `camera=${encodeURIComponent(String(cameraId))}&start=${compactForm(start)}&end=${compactForm(end)}`;
  const r = await api(
    'GET',
    `/api/recorder/all_playlists/?${q}`,
    undefined,
    {},
    INTERVALS_TIMEOUT_MS,
  );
  if (!ok(r.status)) throw failure(r);
  return readIntervals(r.data);
}

// The days the calendar marks: a month back, a year back with an external disk.
export async function loadRecordedDays(
  api: ApiRequest,
  cameraId: number | string,
  now: Date,
  zone: string | null,
  hasDisk: boolean,
): Promise<Set<string>> {
  const start = dayStart(monthsBack(dayOf(now, zone), hasDisk ? 12 : 1), zone) ?? now;
  return recordedDays(await recordedIntervals(api, cameraId, start, now), zone);
}

// The camera's notices in a span, following `next` for at most `pages` pages.
export async function spanNotices(
  api: ApiRequest,
  cameraId: number | string,
  span: { start: Date; end: Date },
  pages: number,
): Promise<Notice[]> {
  const q = new URLSearchParams({
    camera_id: String(cameraId),
    time_min: span.start.toISOString(),
    time_max: span.end.toISOString(),
  });
  let path: string | null = `/api/feed/filter/?${q.toString()}`;
  const out: Notice[] = [];
  for (let n = 0; path && n < pages; n++) {
    const r = await api('GET', path, undefined, {}, LIST_TIMEOUT_MS);
    // The appliance answers 500 for a span it holds nothing for.
    if (r.status === 500) break;
    if (!ok(r.status)) throw failure(r);
    const page = readPage(r.data);
    out.push(...page.notices.map(asNotice));
    path = page.next ? pagePath(page.next) : null;
  }
  return out;
}

export interface StripData {
  buckets: Bucket[];
  notices: Notice[];
}

// A day comes split by the appliance; longer spans are built here from the recorded intervals
// and the notices.
export async function loadStrip(
  api: ApiRequest,
  cameraId: number | string,
  view: SpanView,
  span: { start: Date; end: Date },
  onRetry?: (attempt: number) => void,
): Promise<StripData> {
  const notices = spanNotices(api, cameraId, span, noticePageLimit(view));
  if (view === 'day') {
    const buckets = withRecorderRetry(
      async () => {
        const r = await api(
          'POST',
          '/api/report/events/split/',
          {
            camera_id: cameraId,
            start: span.start.toISOString(),
            end: span.end.toISOString(),
            full_report: true,
          },
          {},
          SPLIT_TIMEOUT_MS,
        );
        if (!ok(r.status)) throw failure(r);
        return parseBuckets(r.data);
      },
      undefined,
      undefined,
      onRetry,
    );
    const [b, n] = await Promise.all([buckets, notices]);
    return { buckets: b, notices: n };
  }
  const [intervals, n] = await Promise.all([
    recordedIntervals(api, cameraId, span.start, span.end),
    notices,
  ]);
  return { buckets: spanBuckets(span, intervals, n), notices: n };
}

// Days of a multi-day selection: picking a chosen day again drops it.
export function toggleDay(days: ReadonlySet<string>, day: string): Set<string> {
  const next = new Set(days);
  if (next.has(day)) next.delete(day);
  else next.add(day);
  return next;
}
