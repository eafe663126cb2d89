// The recorder writes times three ways (all UTC); each request wants its own form.
const pad = (n: number): string => String(n).padStart(2, '0');

function parts(d: Date) {
  return {
    date: `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`,
    h: pad(d.getUTCHours()),
    m: pad(d.getUTCMinutes()),
    s: pad(d.getUTCSeconds()),
  };
}

// "2024-05-01 13:45:09": playlist and report requests.
export function longForm(d: Date): string {
  const p = parts(d);
  return `${p.date} ${p.h}:${p.m}:${p.s}`;
}

// "2024-05-01_13-45-09": MP4 requests and saved file names.
export function underscoreForm(d: Date): string {
  const p = parts(d);
  return `${p.date}_${p.h}-${p.m}-${p.s}`;
}

// "20240501-134509": recording intervals and the halves of a playlist name.
export function compactForm(d: Date): string {
  const p = parts(d);
  return `${p.date.replace(/-/g, '')}-${p.h}${p.m}${p.s}`;
}

export function parseCompactForm(text: string): Date | null {
  const m = /^(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})$/.exec(text);
  if (!m) return null;
  const [y, mo, d, h, mi, s] = m.slice(1).map(Number) as [
    number,
    number,
    number,
    number,
    number,
    number,
  ];
  const date = new Date(Date.UTC(y, mo - 1, d, h, mi, s));
  // Date.UTC rolls 2024-02-31 over into March; such a name names no real time.
  return date.getUTCMonth() === mo - 1 && date.getUTCDate() === d && h < 24 && mi < 60 && s < 60
    ? date
    : null;
}

export interface Span {
  from: Date;
  to: Date;
}

// The span a playlist covers, read from its name "<from>_<to>.<ext>"; null when the name does
// not say (then seeking falls back to proportions).
export function playlistSpan(url: string): Span | null {
  const path = url.split(/[?#]/)[0] ?? '';
  const name = path.slice(path.lastIndexOf('/') + 1);
  const m = /^(\d{8}-\d{6})_(\d{8}-\d{6})\.[A-Za-z0-9]+$/.exec(name);
  if (!m) return null;
  const from = parseCompactForm(m[1]!);
  const to = parseCompactForm(m[2]!);
  return from && to && to > from ? { from, to } : null;
}

export const floorSecond = (d: Date): Date => new Date(Math.floor(d.getTime() / 1000) * 1000);
export const ceilSecond = (d: Date): Date => new Date(Math.ceil(d.getTime() / 1000) * 1000);

// A moment as the screens show it: local time, 24-hour clock, to the second.
export const clockText = (d: Date): string =>
  d.toLocaleTimeString([], {
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
    hourCycle: 'h23',
  });
