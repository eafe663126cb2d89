import { TZDate } from '@date-fns/tz';
import { isExists } from 'date-fns';
import { makeAutoObservable } from 'mobx';
import { readLocal, removeLocal, writeLocal } from './storage';

export const defaultDevicePattern = 'YYYY-MM-DD HH:mm:ss';
export const userPatterns = [
  'YYYY-MM-DD HH:mm:ss',
  'DD.MM.YYYY HH:mm:ss',
  'YYYY-MM-DD h:mm:ssa',
  'DD/MM/YYYY h:mm:ssa',
  'MM.DD.YYYY h:mm:ssa',
  'MM/DD/YYYY h:mm:ssa',
] as const;

const deviceKey = 'applianceDatetimeFormat';
const appKey = 'appDatetimeFormat';
const zoneKey = 'applianceTimezone';

export interface DateParts {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
  second: number;
}

// An appliance may report a zone this engine does not know; its dates then read in local time.
const zoneValidity = new Map<string, boolean>();

export function isKnownZone(zone: string | null): zone is string {
  if (!zone) return false;
  let known = zoneValidity.get(zone);
  if (known === undefined) {
    try {
      new Intl.DateTimeFormat('en-US', { timeZone: zone });
      known = true;
    } catch {
      known = false;
    }
    zoneValidity.set(zone, known);
  }
  return known;
}

export function dateParts(date: Date, zone: string | null): DateParts {
  const d = isKnownZone(zone) ? new TZDate(date.getTime(), zone) : date;
  return {
    year: d.getFullYear(),
    month: d.getMonth() + 1,
    day: d.getDate(),
    hour: d.getHours(),
    minute: d.getMinutes(),
    second: d.getSeconds(),
  };
}

// The instant of a wall time in the zone, or null when the calendar has no such day
// (31 February, 29 February of a common year).
export function wallTimeToDate(p: DateParts, zone: string | null): Date | null {
  if (!isExists(p.year, p.month - 1, p.day)) return null;
  const args = [p.year, p.month - 1, p.day, p.hour, p.minute, p.second] as const;
  const d = isKnownZone(zone) ? new TZDate(...args, zone) : new Date(...args);
  return Number.isNaN(d.getTime()) ? null : new Date(d.getTime());
}

const p2 = (n: number) => String(n).padStart(2, '0');

export function fillPattern(pattern: string, p: DateParts): string {
  const h12 = p.hour % 12 === 0 ? 12 : p.hour % 12;
  // Placeholders are swapped for private-use markers first so that a filled value is never
  // matched by a later token (the "a" of "am", a digit sequence, …).
  const tokens: [RegExp, string][] = [
    [/YYYY/g, String(p.year).padStart(4, '0')],
    [/MM/g, p2(p.month)],
    [/DD/g, p2(p.day)],
    [/HH/g, p2(p.hour)],
    [/hh/g, p2(h12)],
    [/h/g, String(h12)],
    [/mm/g, p2(p.minute)],
    [/ss/g, p2(p.second)],
    [/a/g, p.hour < 12 ? 'am' : 'pm'],
  ];
  let out = pattern;
  tokens.forEach(([re], i) => {
    out = out.replace(re, String.fromCharCode(0xe000 + i));
  });
  tokens.forEach(([, value], i) => {
    out = out.split(String.fromCharCode(0xe000 + i)).join(value);
  });
  return out;
}

export function datePatternOf(pattern: string): string {
  const i = pattern.search(/[Hh]/);
  return (i < 0 ? pattern : pattern.slice(0, i)).trim();
}

export class DateTimeStore {
  devicePattern: string;
  appPattern: string | null;
  timezone: string | null;

  constructor(devicePattern: string | null, appPattern: string | null, timezone: string | null) {
    this.devicePattern = devicePattern || defaultDevicePattern;
    this.appPattern = appPattern || null;
    this.timezone = timezone || null;
    makeAutoObservable(this);
  }

  get pattern(): string {
    return this.appPattern || this.devicePattern;
  }
  get is12h(): boolean {
    return this.pattern.includes('a');
  }
  get timePattern(): string {
    return this.is12h ? 'h:mm:ssa' : 'HH:mm:ss';
  }
  get shortTimePattern(): string {
    return this.is12h ? 'h:mma' : 'HH:mm';
  }
  get datePattern(): string {
    return datePatternOf(this.pattern);
  }

  setDevicePattern(pattern: string): void {
    this.devicePattern = pattern || defaultDevicePattern;
    writeLocal(deviceKey, this.devicePattern);
  }

  setAppPattern(pattern: string | null): void {
    this.appPattern = pattern || null;
    if (this.appPattern) writeLocal(appKey, this.appPattern);
    else removeLocal(appKey);
  }

  setTimezone(zone: string | null): void {
    this.timezone = zone || null;
    if (this.timezone) writeLocal(zoneKey, this.timezone);
    else removeLocal(zoneKey);
  }

  // From GET /api/system/config/: the pattern is a text or an object with a "moment" text.
  applyApplianceConfig(config: { datetime_format?: unknown; timezone?: unknown }): void {
    const f = config.datetime_format;
    const pattern =
      typeof f === 'string'
        ? f
        : f && typeof (f as { moment?: unknown }).moment === 'string'
          ? (f as { moment: string }).moment
          : null;
    if (pattern) this.setDevicePattern(pattern);
    if (typeof config.timezone === 'string') this.setTimezone(config.timezone);
  }

  private format(value: Date | string | number, pattern: string): string {
    const date = value instanceof Date ? value : new Date(value);
    if (Number.isNaN(date.getTime())) return String(value);
    return fillPattern(pattern, dateParts(date, this.timezone));
  }

  formatDateTime(value: Date | string | number): string {
    return this.format(value, this.pattern);
  }
  formatDate(value: Date | string | number): string {
    return this.format(value, this.datePattern);
  }
  formatTime(value: Date | string | number): string {
    return this.format(value, this.timePattern);
  }
  formatShortTime(value: Date | string | number): string {
    return this.format(value, this.shortTimePattern);
  }

  // "HH:MM" texts (schedules) in the user's short time pattern.
  formatClock(text: string): string {
    const m = /^(\d{1,2}):(\d{2})$/.exec(text.trim());
    if (!m) return text;
    return fillPattern(this.shortTimePattern, {
      year: 1970,
      month: 1,
      day: 1,
      hour: Number(m[1]),
      minute: Number(m[2]),
      second: 0,
    });
  }

  zoneAbbreviation(value: Date = new Date()): string {
    try {
      const f = new Intl.DateTimeFormat('en-US', {
        timeZone: this.timezone ?? undefined,
        timeZoneName: 'short',
      });
      return f.formatToParts(value).find((p) => p.type === 'timeZoneName')?.value ?? '';
    } catch {
      return '';
    }
  }

  parse(text: string): Date | null {
    const m =
      /^\s*(\d+)[./-](\d+)[./-](\d+)(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?\s*(am|pm)?)?\s*$/i.exec(
        text,
      );
    if (!m) return null;
    const order = (['YYYY', 'MM', 'DD'] as const)
      .map((tok) => ({ tok, at: this.datePattern.indexOf(tok) }))
      .filter((x) => x.at >= 0)
      .sort((a, b) => a.at - b.at)
      .map((x) => x.tok);
    if (order.length !== 3) return null;
    const nums = [Number(m[1]), Number(m[2]), Number(m[3])];
    const field = (tok: 'YYYY' | 'MM' | 'DD') => nums[order.indexOf(tok)];
    const year = field('YYYY');
    const month = field('MM');
    const day = field('DD');
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31) return null;
    let hour = m[4] !== undefined ? Number(m[4]) : 0;
    const minute = m[5] !== undefined ? Number(m[5]) : 0;
    const second = m[6] !== undefined ? Number(m[6]) : 0;
    const ampm = m[7]?.toLowerCase();
    if (ampm === 'pm' && hour < 12) hour += 12;
    else if (ampm === 'am' && hour === 12) hour = 0;
    if (hour > 23 || minute > 59 || second > 59) return null;
    return wallTimeToDate({ year, month, day, hour, minute, second }, this.timezone);
  }
}

export function createDateTimeStore(): DateTimeStore {
  return new DateTimeStore(readLocal(deviceKey), readLocal(appKey), readLocal(zoneKey));
}
