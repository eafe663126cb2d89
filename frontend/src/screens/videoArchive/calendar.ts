import { dateParts, wallTimeToDate } from '../../core/dateTime';

// Calendar days as "YYYY-MM-DD" texts in a time zone (null: the engine's own). Days are the
// unit the user picks, so they follow the wall clock: a day across a clock change lasts 23 or
// 25 hours.
const p2 = (n: number) => String(n).padStart(2, '0');

export function dayOf(d: Date, zone: string | null = null): string {
  const p = dateParts(d, zone);
  return `${p.year}-${p2(p.month)}-${p2(p.day)}`;
}

function partsOf(day: string): { year: number; month: number; day: number } | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
  if (!m) return null;
  const year = +m[1]!;
  const month = +m[2]!;
  const date = +m[3]!;
  const check = new Date(Date.UTC(year, month - 1, date));
  return check.getUTCMonth() === month - 1 && check.getUTCDate() === date
    ? { year, month, day: date }
    : null;
}

// Calendar arithmetic on the date alone; no zone can move a date by a day.
export function shiftDay(day: string, by: number): string {
  const p = partsOf(day);
  if (!p) return day;
  const d = new Date(Date.UTC(p.year, p.month - 1, p.day + by));
  return `${d.getUTCFullYear()}-${p2(d.getUTCMonth() + 1)}-${p2(d.getUTCDate())}`;
}

export function dayStart(day: string, zone: string | null = null): Date | null {
  const p = partsOf(day);
  return p ? wallTimeToDate({ ...p, hour: 0, minute: 0, second: 0 }, zone) : null;
}

// The start of a calendar day and of the next one.
export function dayBounds(
  day: string,
  zone: string | null = null,
): { start: Date; end: Date } | null {
  const start = dayStart(day, zone);
  const end = dayStart(shiftDay(day, 1), zone);
  return start && end ? { start, end } : null;
}

export interface Interval {
  start: Date;
  end: Date;
}

// "20240501-134509", or an ISO time; a time that names no zone is UTC.
function recorderTime(v: unknown): Date | null {
  if (typeof v !== 'string') return null;
  const text = v.trim();
  const compact = /^(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})$/.exec(text);
  if (compact) {
    const [y, mo, d, h, mi, s] = compact.slice(1).map(Number) as number[];
    return new Date(Date.UTC(y!, mo! - 1, d!, h!, mi!, s!));
  }
  const iso = /^\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}(:\d{2}(\.\d+)?)?$/.test(text)
    ? `${text.replace(' ', 'T')}Z`
    : text;
  const at = new Date(iso);
  return Number.isNaN(at.getTime()) ? null : at;
}

// Recorded intervals as the recorder lists them: an end before the start counts as the start,
// and every interval lasts at least a second.
export function readIntervals(data: unknown): Interval[] {
  if (!Array.isArray(data)) return [];
  const out: Interval[] = [];
  for (const raw of data as Record<string, unknown>[]) {
    const start = recorderTime(raw?.start);
    if (!start) continue;
    const endAt = recorderTime(raw?.end) ?? start;
    const end = endAt < start ? start : endAt;
    out.push({
      start,
      end: end.getTime() - start.getTime() < 1000 ? new Date(start.getTime() + 1000) : end,
    });
  }
  return out.sort((a, b) => a.start.getTime() - b.start.getTime());
}

// Every calendar day an interval touches. The end is exclusive: a recording that stops at
// midnight does not mark the next day.
export function recordedDays(
  intervals: readonly Interval[],
  zone: string | null = null,
): Set<string> {
  const days = new Set<string>();
  for (const iv of intervals) {
    const last = dayOf(new Date(iv.end.getTime() - 1), zone);
    let day = dayOf(iv.start, zone);
    // Bounded: a year of days at most, whatever a faulty interval says.
    for (let n = 0; n < 400 && day <= last; n++) {
      days.add(day);
      day = shiftDay(day, 1);
    }
  }
  return days;
}

export interface CalendarCell {
  day: string;
  inMonth: boolean;
}

// The weeks shown for a month ("YYYY-MM"), Monday first, always six rows so the picker does not
// change height from month to month.
export function monthGrid(month: string): CalendarCell[][] {
  const m = /^(\d{4})-(0[1-9]|1[0-2])$/.exec(month);
  if (!m) return [];
  const first = `${m[1]}-${m[2]}-01`;
  const weekday = (new Date(Date.UTC(+m[1]!, +m[2]! - 1, 1)).getUTCDay() + 6) % 7;
  let day = shiftDay(first, -weekday);
  const weeks: CalendarCell[][] = [];
  for (let w = 0; w < 6; w++) {
    const row: CalendarCell[] = [];
    for (let i = 0; i < 7; i++) {
      row.push({ day, inMonth: day.slice(0, 7) === month });
      day = shiftDay(day, 1);
    }
    weeks.push(row);
  }
  return weeks;
}

export const monthOf = (day: string): string => day.slice(0, 7);

export function shiftMonth(month: string, by: number): string {
  const m = /^(\d{4})-(\d{2})$/.exec(month);
  if (!m) return month;
  const d = new Date(Date.UTC(+m[1]!, +m[2]! - 1 + by, 1));
  return `${d.getUTCFullYear()}-${p2(d.getUTCMonth() + 1)}`;
}
