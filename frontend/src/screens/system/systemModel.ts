import type { ApplianceRequest } from '../../link/applianceTask';
import { sleepFor } from '../../link/applianceTask';

// The system page's rules, kept apart from the page so they can be checked without a window.

export const isOk = (status: number) => status >= 200 && status < 300;

export type Plural = 'one' | 'few' | 'many';

export function pluralForm(n: number): Plural {
  const last = n % 10;
  const lastTwo = n % 100;
  if (last === 1 && lastTwo !== 11) return 'one';
  if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) return 'few';
  return 'many';
}

export type UptimeUnit = 'week' | 'day' | 'hour' | 'min';

const unitOf: Record<string, UptimeUnit> = {
  week: 'week',
  weeks: 'week',
  day: 'day',
  days: 'day',
  hour: 'hour',
  hours: 'hour',
  min: 'min',
  mins: 'min',
  minute: 'min',
  minutes: 'min',
};

// "2 weeks, 3 days, 1 hour" → its parts; null for any other shape, which is shown unchanged.
export function uptimeParts(text: string): { n: number; unit: UptimeUnit }[] | null {
  const parts = text.split(',').map((p) => p.trim());
  const out: { n: number; unit: UptimeUnit }[] = [];
  for (const p of parts) {
    const m = /^(\d+) ([A-Za-z]+)$/.exec(p);
    const unit = m ? unitOf[m[2]!.toLowerCase()] : undefined;
    if (!m || !unit) return null;
    out.push({ n: Number(m[1]), unit });
  }
  return out.length ? out : null;
}

export interface Choice {
  value: string;
  label: string;
}

// A choice list is an array of values or an object from key to label; a label that is an
// object (a date format with its pattern) is shown by its key.
export function choicesOf(list: unknown, zoneStyle = false): Choice[] {
  if (Array.isArray(list))
    return list
      .filter((v) => typeof v === 'string' || typeof v === 'number')
      .map((v) => ({ value: String(v), label: String(v) }));
  if (list && typeof list === 'object')
    return Object.entries(list as Record<string, unknown>).map(([key, label]) => ({
      value: key,
      label:
        typeof label === 'string' && label !== key ? (zoneStyle ? `${key} ${label}` : label) : key,
    }));
  return [];
}

// The key of the stored date format: a stored object is matched by its pattern.
export function formatKey(stored: unknown, list: unknown): string {
  if (typeof stored === 'string') return stored;
  const pattern =
    stored && typeof stored === 'object' ? (stored as { moment?: unknown }).moment : undefined;
  if (typeof pattern !== 'string') return '';
  if (list && typeof list === 'object' && !Array.isArray(list))
    for (const [key, label] of Object.entries(list as Record<string, unknown>))
      if (
        key === pattern ||
        (label && typeof label === 'object' && (label as { moment?: unknown }).moment === pattern)
      )
        return key;
  return pattern;
}

export interface SettingsForm {
  timezone: string;
  datetimeFormat: string;
  language: string;
  keyFrameStream: boolean;
  autoUpdate: boolean;
  autoUpdateDefault: boolean;
  // "HH:MM" as the time fields show them.
  startTime: string;
  endTime: string;
}

const hhmm = (v: unknown, fallback: string) =>
  typeof v === 'string' && /^\d{2}:\d{2}/.test(v) ? v.slice(0, 5) : fallback;

export function formFromConfig(config: Record<string, unknown>, lists: unknown): SettingsForm {
  const l = (lists ?? {}) as Record<string, unknown>;
  return {
    timezone: typeof config['timezone'] === 'string' ? config['timezone'] : '',
    datetimeFormat: formatKey(config['datetime_format'], l['datetime_formats']),
    language: typeof config['language'] === 'string' ? config['language'] : '',
    keyFrameStream: config['key_frame_stream'] === true,
    autoUpdate: config['auto_update'] === true,
    autoUpdateDefault: config['auto_update_default'] !== false,
    startTime: hhmm(config['start_time'], '02:00'),
    endTime: hhmm(config['end_time'], '05:00'),
  };
}

export function saveBody(
  form: SettingsForm,
  config: Record<string, unknown>,
): Record<string, unknown> {
  const body: Record<string, unknown> = {
    timezone: form.timezone,
    auto_update: form.autoUpdate,
    auto_update_default: form.autoUpdateDefault,
  };
  if (form.datetimeFormat) body['datetime_format'] = form.datetimeFormat;
  if (form.language) body['language'] = form.language;
  if ('key_frame_stream' in config) body['key_frame_stream'] = form.keyFrameStream;
  if (form.autoUpdate && !form.autoUpdateDefault) {
    body['start_time'] = `${form.startTime}:00`;
    body['end_time'] = `${form.endTime}:00`;
  }
  return body;
}

// What "Save failed: …" names: a 400 with an object by its first member, else the answer.
export function saveErrorText(status: number, data: unknown, text: string): string {
  if (status === 400 && data && typeof data === 'object' && !Array.isArray(data)) {
    const first = Object.entries(data as Record<string, unknown>)[0];
    if (!first) return 'HTTP 400';
    const [key, value] = first;
    const message = Array.isArray(value) ? value.map(String).join(' ') : String(value);
    return `${key}: ${message}`;
  }
  return answerText(status, data, text);
}

// The first 160 characters of the answer as JSON, else "HTTP <status>".
export function answerText(status: number, data: unknown, text: string): string {
  const body = data !== null && data !== undefined && data !== '' ? JSON.stringify(data) : text;
  return body ? body.slice(0, 160) : `HTTP ${status}`;
}

export type BackupPasswordCheck =
  { ok: true; password: string } | { ok: false; error: 'whitespace' | 'mismatch' };

// White space in a backup password is refused rather than silently removed: the user would
// otherwise type a password that does not open the backup.
export function checkBackupPassword(password: string, confirm: string): BackupPasswordCheck {
  if (/\s/.test(password) || /\s/.test(confirm)) return { ok: false, error: 'whitespace' };
  if (password !== '' && password !== confirm) return { ok: false, error: 'mismatch' };
  return { ok: true, password };
}

export function updateAvailable(result: unknown): boolean {
  if (!result || typeof result !== 'object') return false;
  const r = result as Record<string, unknown>;
  for (const key of ['is_update_exists', 'update_available', 'available'])
    if (typeof r[key] === 'boolean') return r[key];
  return false;
}

export type UpdateOutcome =
  | { kind: 'finished' }
  | { kind: 'error'; detail?: string }
  | { kind: 'not started' }
  | { kind: 'still running' };

export interface UpdateRunDeps {
  request: ApplianceRequest;
  sleep?: (ms: number, signal?: AbortSignal) => Promise<void>;
  now?: () => number;
  signal?: AbortSignal;
  // "already running" (step 1) and "started" (step 2) for their toasts.
  onNotice?: (notice: 'following' | 'started') => void;
}

async function readUpdateStatus(request: ApplianceRequest): Promise<string | null> {
  try {
    const res = await request('GET', '/api/system/update/status/', undefined, undefined, 15_000);
    if (!isOk(res.status)) return null;
    const s = (res.data as { status?: unknown } | null)?.status;
    return typeof s === 'string' ? s : null;
  } catch {
    return null;
  }
}

export async function runApplianceUpdate(deps: UpdateRunDeps): Promise<UpdateOutcome> {
  const sleep = deps.sleep ?? sleepFor;
  const now = deps.now ?? Date.now;
  try {
    let seenStarted = false;
    if ((await readUpdateStatus(deps.request)) === 'started') {
      seenStarted = true;
      deps.onNotice?.('following');
    } else {
      const res = await deps.request('POST', '/api/system/update/run/once/', {}, undefined, 30_000);
      if (!isOk(res.status)) return { kind: 'error', detail: `HTTP ${res.status}` };
      if ((res.data as { status?: unknown } | null)?.status === 'error')
        return { kind: 'not started' };
      deps.onNotice?.('started');
    }
    const began = now();
    while (now() - began < 15 * 60_000) {
      await sleep(5000, deps.signal);
      if (deps.signal?.aborted) return { kind: 'still running' };
      const status = await readUpdateStatus(deps.request);
      if (status === 'started') seenStarted = true;
      else if (status === 'finished' || (status === 'free' && seenStarted))
        return { kind: 'finished' };
      else if (status === 'error') return { kind: 'error' };
      else if (status === 'free' && now() - began > 60_000) return { kind: 'not started' };
    }
    return { kind: 'still running' };
  } catch (err) {
    return { kind: 'error', detail: err instanceof Error ? err.message : String(err) };
  }
}

// Status of a container: a text, or an object with `status` and `created`.
export interface ContainerRow {
  name: string;
  status: string;
  created: string | null;
  running: boolean;
}

export function containersOf(data: unknown): ContainerRow[] | string {
  if (typeof data === 'string') return data;
  if (!data || typeof data !== 'object') return [];
  return Object.entries(data as Record<string, unknown>).map(([name, v]) => {
    const status =
      typeof v === 'string'
        ? v
        : v && typeof v === 'object' && typeof (v as { status?: unknown }).status === 'string'
          ? (v as { status: string }).status
          : '';
    const created =
      v && typeof v === 'object' && typeof (v as { created?: unknown }).created === 'string'
        ? (v as { created: string }).created
        : null;
    return { name, status, created, running: status.startsWith('Up') };
  });
}

// The appliance clock: the last server time read plus what has elapsed since that read.
export function applianceClock(serverTime: string, readAt: number, now: number): string | null {
  const zoned = /[zZ]|[+-]\d{2}:?\d{2}$/.test(serverTime) ? serverTime : `${serverTime}Z`;
  const base = Date.parse(zoned);
  if (Number.isNaN(base)) return null;
  return new Date(base + (now - readAt)).toISOString().slice(0, 19).replace('T', ' ');
}

export const fileNameOf = (path: string, fallback: string) =>
  path.split('?')[0]!.split('/').filter(Boolean).pop() || fallback;
