import { isIntercomCamera, type LiveCamera } from '../../media/live/camera';

export const SPLIT_KEY = 'deviceSplitRatio';
export const COLS_KEY = 'deviceGrid:enlargedCols';
export const orderKey = (uuid: string) => `deviceGrid:order:${uuid}`;
export const SPLIT_DEFAULT = 0.54;
export const SPLIT_MIN = 0.22;
export const SPLIT_MAX = 0.65;

export function clampSplit(r: number): number {
  if (!Number.isFinite(r)) return SPLIT_DEFAULT;
  return Math.min(SPLIT_MAX, Math.max(SPLIT_MIN, r));
}

// One rule wherever an appliance is named: its own name unless that is just the serial.
export function applianceDisplayName(d: {
  name?: string;
  serial_number?: string;
  uuid: string;
}): string {
  const name = (d.name ?? '').trim();
  const serial = (d.serial_number ?? '').trim();
  if (name && name !== serial) return name;
  if (serial) return serial;
  return d.uuid.slice(0, 8);
}

// The user's order first (ids no longer present are ignored), then the rest in the
// appliance's order with intercom cameras leading.
export function orderCameras<C extends LiveCamera>(
  cameras: readonly C[],
  stored: unknown[] | null,
): C[] {
  const byDefault = [
    ...cameras.filter((c) => isIntercomCamera(c)),
    ...cameras.filter((c) => !isIntercomCamera(c)),
  ];
  if (!stored) return byDefault;
  const ids = stored.map(String);
  const listed = ids
    .map((id) => cameras.find((c) => String(c.id) === id))
    .filter((c): c is C => c !== undefined);
  return [...listed, ...byDefault.filter((c) => !ids.includes(String(c.id)))];
}

export function moveCamera(order: readonly (number | string)[], from: number, to: number) {
  const next = [...order];
  const [moved] = next.splice(from, 1);
  if (moved !== undefined) next.splice(to, 0, moved);
  return next;
}

export interface ManualFields {
  name: string;
  stream_url: string;
  substream_url: string;
  snapshot_url: string;
  login: string;
  password: string;
}

export type ManualErrors = Partial<Record<keyof ManualFields | 'form', string>>;

function hostAddress(url: string): string | null {
  const m = /^[a-z][a-z0-9+.-]*:\/\/(?:[^@/?#]*@)?(\[[^\]]+\]|[^:/?#]+)/i.exec(url);
  if (!m?.[1]) return null;
  const host = m[1].replace(/^\[|\]$/g, '');
  if (/^(\d{1,3})(\.\d{1,3}){3}$/.test(host) && host.split('.').every((p) => Number(p) <= 255))
    return host;
  return host.includes(':') ? host : null;
}

// The body of a new or changed camera. When updating, a cleared field is sent empty so the
// appliance clears it too; the password never is, or the appliance would forget it.
export function manualBody(f: ManualFields, updating: boolean): Record<string, string> {
  const body: Record<string, string> = { name: f.name.trim() };
  for (const key of ['stream_url', 'substream_url', 'snapshot_url', 'login', 'password'] as const) {
    const v = f[key].trim();
    if (v) body[key] = v;
    else if (updating && key !== 'password') body[key] = '';
  }
  const first = [f.stream_url, f.substream_url, f.snapshot_url].map((u) => u.trim()).find(Boolean);
  const ip = first ? hostAddress(first) : null;
  if (ip) body.ip = ip;
  return body;
}

export function validateManual(
  f: ManualFields,
  texts: { nameRequired: string; urlRequired: string },
): ManualErrors {
  const errors: ManualErrors = {};
  if (!f.name.trim()) errors.name = texts.nameRequired;
  if (![f.stream_url, f.substream_url, f.snapshot_url].some((u) => u.trim()))
    errors.form = texts.urlRequired;
  return errors;
}

// Field messages of a refused form go under their fields; the rest into the form's error.
export function manualReplyErrors(status: number, data: unknown): ManualErrors {
  const fields = ['name', 'stream_url', 'substream_url', 'snapshot_url', 'login', 'password'];
  const errors: ManualErrors = {};
  const rest: string[] = [];
  if (data && typeof data === 'object' && !Array.isArray(data)) {
    for (const [k, v] of Object.entries(data as Record<string, unknown>)) {
      const text = Array.isArray(v) ? v.map(String).join(' ') : String(v);
      if (fields.includes(k)) errors[k as keyof ManualFields] = text;
      else rest.push(text);
    }
  }
  if (rest.length) errors.form = rest.join('\n');
  if (Object.keys(errors).length === 0) errors.form = `HTTP ${status}`;
  return errors;
}
