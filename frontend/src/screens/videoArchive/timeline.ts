// The day timeline of the video archive: buckets as the appliance splits the day, what is
// recorded in them and how many detections each holds.
export interface Bucket {
  from: Date;
  to: Date;
  recorded: boolean;
  detections: { classId: number; count: number }[];
}

const classColours = [
  '#4368f5',
  '#e0662c',
  '#2ea44f',
  '#a24ddb',
  '#d4b106',
  '#17a2b8',
  '#dc3545',
  '#6f42c1',
  '#fd7e14',
  '#20c997',
];

export function classColour(classId: number, present: readonly number[]): string {
  const at = present.indexOf(classId);
  return classColours[(at >= 0 ? at : Math.abs(classId)) % classColours.length]!;
}

// Buckets without a start are dropped; one without an end ends where the next begins.
export function parseBuckets(data: unknown): Bucket[] {
  if (!Array.isArray(data)) return [];
  const out: Bucket[] = [];
  for (const raw of data as Record<string, unknown>[]) {
    if (!raw || typeof raw.from_dt_iso !== 'string') continue;
    const from = new Date(raw.from_dt_iso);
    const to = typeof raw.to_dt_iso === 'string' ? new Date(raw.to_dt_iso) : from;
    if (Number.isNaN(from.getTime())) continue;
    const detections = Array.isArray(raw.detections)
      ? (raw.detections as Record<string, unknown>[])
          .map((d) => ({ classId: Number(d?.class_id), count: Number(d?.events_count) }))
          .filter((d) => Number.isFinite(d.classId) && d.count > 0)
      : [];
    out.push({
      from,
      to: Number.isNaN(to.getTime()) ? from : to,
      recorded: raw.recorded === true,
      detections,
    });
  }
  out.sort((a, b) => a.from.getTime() - b.from.getTime());
  for (let i = 0; i < out.length; i++) {
    const b = out[i]!;
    if (b.to <= b.from) b.to = out[i + 1]?.from ?? new Date(b.from.getTime() + 5 * 60_000);
  }
  return out;
}

export function classesPresent(buckets: readonly Bucket[]): number[] {
  const totals = new Map<number, number>();
  for (const b of buckets)
    for (const d of b.detections) totals.set(d.classId, (totals.get(d.classId) ?? 0) + d.count);
  return [...totals.entries()].sort((a, b) => b[1] - a[1]).map(([id]) => id);
}

// The nearest recorded bucket before (-1) or after (+1) index `from`.
export function nearestRecorded(
  buckets: readonly Bucket[],
  from: number,
  direction: 1 | -1,
): number | null {
  for (let i = from + direction; i >= 0 && i < buckets.length; i += direction)
    if (buckets[i]!.recorded) return i;
  return null;
}

// Where a moment sits on the day's strip, 0..1.
export function stripFraction(at: Date, start: Date, end: Date): number {
  const total = end.getTime() - start.getTime();
  if (total <= 0) return 0;
  return Math.min(1, Math.max(0, (at.getTime() - start.getTime()) / total));
}

// A clip chosen on the strip: whole seconds, start down and end up.
export function clipOf(a: Bucket, b: Bucket): { start: Date; end: Date } {
  const [first, last] = a.from <= b.from ? [a, b] : [b, a];
  return {
    start: new Date(Math.floor(first.from.getTime() / 1000) * 1000),
    end: new Date(Math.ceil(last.to.getTime() / 1000) * 1000),
  };
}

// Recorded stretches as one run each: adjacent recorded buckets drawn apart would show seams.
export function recordedRuns(buckets: readonly Bucket[]): { from: Date; to: Date }[] {
  const runs: { from: Date; to: Date }[] = [];
  for (const b of buckets) {
    if (!b.recorded) continue;
    const last = runs[runs.length - 1];
    if (last && last.to.getTime() >= b.from.getTime()) {
      if (b.to > last.to) last.to = b.to;
    } else runs.push({ from: b.from, to: b.to });
  }
  return runs;
}
