import { noticeField, type Notice } from '../../core/stores/feedEntry';
import { dayBounds, dayOf, dayStart, shiftDay, type Interval } from './calendar';
import type { Bucket } from './timeline';

// What the archive's strip shows: one day, or a longer stretch up to now. The longer views
// read the external disk's archive; without one only the day exists.
export type SpanView = 'day' | 'week' | 'month' | 'quarter' | 'selection';
export const spanViews: readonly SpanView[] = ['day', 'week', 'month', 'quarter', 'selection'];

export const effectiveView = (view: SpanView, hasDisk: boolean): SpanView =>
  hasDisk ? view : 'day';

// The same date some months back; the 31st becomes the last day of a shorter month.
export function monthsBack(day: string, months: number): string {
  const [y, m, d] = day.split('-').map(Number) as [number, number, number];
  const first = new Date(Date.UTC(y, m - 1 - months, 1));
  const lastDay = new Date(Date.UTC(first.getUTCFullYear(), first.getUTCMonth() + 1, 0));
  const date = Math.min(d, lastDay.getUTCDate());
  return shiftDay(dayOf(first, 'UTC'), date - 1);
}

export interface ViewSpan {
  view: SpanView;
  start: Date;
  end: Date;
}

// The span of a view: the chosen day from midnight to midnight, else from midnight of the
// first day back until now.
export function viewSpan(
  view: SpanView,
  opts: { day: string; now: Date; zone: string | null; hasDisk: boolean; selected?: string[] },
): ViewSpan | null {
  const v = effectiveView(view, opts.hasDisk);
  if (v === 'day') {
    const b = dayBounds(opts.day, opts.zone);
    return b && { view: v, ...b };
  }
  const today = dayOf(opts.now, opts.zone);
  const firstSelected = [...(opts.selected ?? [])].sort()[0];
  const from =
    v === 'week'
      ? shiftDay(today, -7)
      : v === 'month'
        ? monthsBack(today, 1)
        : v === 'quarter'
          ? monthsBack(today, 3)
          : (firstSelected ?? shiftDay(today, -30));
  const start = dayStart(from, opts.zone);
  return start && start < opts.now ? { view: v, start, end: opts.now } : null;
}

// How many pages of notices a view reads for its detections and rules.
export function noticePageLimit(view: SpanView): number {
  return view === 'day' ? 6 : view === 'week' ? 20 : view === 'month' ? 40 : 120;
}

// Long spans are cut into buckets of whole hours, never more than 720 of them.
export function bucketHours(start: Date, end: Date): number {
  const hours = (end.getTime() - start.getTime()) / 3600_000;
  return Math.max(1, Math.ceil(hours / 720));
}

const noticeTime = (n: Notice): number =>
  typeof n.datetime === 'string' ? Date.parse(n.datetime) : NaN;

function numberField(n: Notice, name: string): number | null {
  const v = noticeField(n, name);
  const num = typeof v === 'number' ? v : typeof v === 'string' && v.trim() ? Number(v) : NaN;
  return Number.isFinite(num) ? num : null;
}

// The bucket holding a moment (buckets are in time order and do not overlap), or -1.
function bucketAt(buckets: readonly Bucket[], at: number): number {
  if (!Number.isFinite(at)) return -1;
  let lo = 0;
  let hi = buckets.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const b = buckets[mid]!;
    if (at < b.from.getTime()) hi = mid - 1;
    else if (at >= b.to.getTime()) lo = mid + 1;
    else return mid;
  }
  return -1;
}

// Counts of notices per group (object class or rule id), each in the bucket holding its time.
function countInto(
  buckets: Bucket[],
  notices: readonly Notice[],
  groupOf: (n: Notice) => number | null,
): Bucket[] {
  const counts = buckets.map(() => new Map<number, number>());
  for (const n of notices) {
    const group = groupOf(n);
    const i = group === null ? -1 : bucketAt(buckets, noticeTime(n));
    if (i >= 0) counts[i]!.set(group!, (counts[i]!.get(group!) ?? 0) + 1);
  }
  buckets.forEach((b, i) => {
    b.detections = [...counts[i]!.entries()].map(([classId, count]) => ({ classId, count }));
  });
  return buckets;
}

// A multi-day strip built on the page: recorded where an interval overlaps a bucket, and the
// notices' object classes counted per bucket.
export function spanBuckets(
  span: { start: Date; end: Date },
  intervals: readonly Interval[],
  notices: readonly Notice[],
): Bucket[] {
  const len = bucketHours(span.start, span.end) * 3600_000;
  const base = span.start.getTime();
  const stop = span.end.getTime();
  const sorted = [...intervals].sort((a, b) => a.start.getTime() - b.start.getTime());
  const out: Bucket[] = [];
  let k = 0;
  for (let t = base; t < stop; t += len) {
    const to = Math.min(stop, t + len);
    while (k < sorted.length && sorted[k]!.end.getTime() <= t) k++;
    let recorded = false;
    for (let j = k; j < sorted.length && sorted[j]!.start.getTime() < to; j++)
      if (sorted[j]!.end.getTime() > t) {
        recorded = true;
        break;
      }
    out.push({ from: new Date(t), to: new Date(to), recorded, detections: [] });
  }
  return countInto(out, notices, (n) => numberField(n, 'object_class_id'));
}

export type Grouping = 'class' | 'rule';

const FALLBACK_BUCKET_MS = 5 * 60_000;

// The strip counted by rule instead of object class: the same buckets (five-minute ones when
// there are none), each notice counted under its rule.
export function groupByRule(
  buckets: readonly Bucket[],
  notices: readonly Notice[],
  span: { start: Date; end: Date },
): Bucket[] {
  const grid: Bucket[] = buckets.length
    ? buckets.map((b) => ({ ...b, detections: [] }))
    : Array.from(
        {
          length: Math.max(
            0,
            Math.ceil((span.end.getTime() - span.start.getTime()) / FALLBACK_BUCKET_MS),
          ),
        },
        (_, i) => {
          const from = span.start.getTime() + i * FALLBACK_BUCKET_MS;
          return {
            from: new Date(from),
            to: new Date(Math.min(span.end.getTime(), from + FALLBACK_BUCKET_MS)),
            recorded: false,
            detections: [],
          };
        },
      );
  return countInto(grid, notices, (n) => numberField(n, 'rule_id'));
}
