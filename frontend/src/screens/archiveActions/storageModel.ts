import { t, type TranslationKey } from '../../core/i18n';

// The storage page's rules: which disks show, what their states read, what a refresh means.

export interface Disk {
  name: string;
  hotplug: boolean;
  status: string;
  size: number | null;
  used: number | null;
  enclosure: string | null;
}

export interface DisksAnswer {
  volume: { size: number; used: number } | null;
  disks: Disk[];
}

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null);

export function disksOf(data: unknown): DisksAnswer {
  const d = (data && typeof data === 'object' ? data : {}) as Record<string, unknown>;
  const v = d['volume'] as Record<string, unknown> | null | undefined;
  const size = num(v?.['size']);
  const volume = v && size !== null ? { size, used: num(v['used']) ?? 0 } : null;
  const disks = Array.isArray(d['disks']) ? d['disks'] : [];
  return {
    volume,
    disks: disks
      .filter((x): x is Record<string, unknown> => !!x && typeof x === 'object')
      .map((x) => {
        const licence = (x['licence'] ?? {}) as Record<string, unknown>;
        const id = licence['oricoId'] ?? licence['orico_id'];
        return {
          name: typeof x['name'] === 'string' ? x['name'] : '',
          hotplug: x['hotplug'] === true,
          status: typeof x['status'] === 'string' ? x['status'] : '',
          size: num(x['size']),
          used: num(x['used']),
          enclosure: typeof id === 'string' || typeof id === 'number' ? String(id) : null,
        };
      }),
  };
}

export const shownDisks = (disks: Disk[]) =>
  disks.filter(
    (d) => (d.hotplug && /^\/dev\/sd[a-z]+$/.test(d.name)) || d.status === 'unavailable',
  );

export type StateKind = 'active' | 'not_active' | 'unavailable';

export function diskState(status: string): { kind: StateKind; hint: TranslationKey } {
  switch (status) {
    case 'volume_member':
      return { kind: 'active', hint: 'st_hint_member' };
    case 'rejected_foreign':
      return { kind: 'not_active', hint: 'st_hint_foreign' };
    case 'format_required':
      return { kind: 'not_active', hint: 'st_hint_format' };
    case 'formatting':
      return { kind: 'not_active', hint: 'st_hint_formatting' };
    case 'usb2_blocked':
      return { kind: 'not_active', hint: 'st_hint_usb2' };
    case 'capacity_invalid':
      return { kind: 'not_active', hint: 'st_hint_capacity' };
    case 'unavailable':
      return { kind: 'unavailable', hint: 'st_hint_unavailable' };
    default:
      return { kind: 'not_active', hint: 'st_hint_other' };
  }
}

export const canFormat = (status: string) =>
  status === 'rejected_foreign' || status === 'format_required';

const attention = new Set([
  'rejected_foreign',
  'format_required',
  'usb2_blocked',
  'capacity_invalid',
  'formatting',
  'unavailable',
]);
export const tableOpensItself = (disks: Disk[]) => disks.some((d) => attention.has(d.status));

export function sharedEnclosure(disks: Disk[]): boolean {
  const seen = new Set<string>();
  for (const d of shownDisks(disks)) {
    if (!d.hotplug || d.enclosure === null) continue;
    if (seen.has(d.enclosure)) return true;
    seen.add(d.enclosure);
  }
  return false;
}

// Disks that were formatting at the previous read and are not any more: the format's result.
export function formatResults(before: Disk[], now: Disk[]): { name: string; joined: boolean }[] {
  const was = new Set(before.filter((d) => d.status === 'formatting').map((d) => d.name));
  return now
    .filter((d) => was.has(d.name) && d.status !== 'formatting')
    .map((d) => ({ name: d.name, joined: d.status === 'volume_member' }));
}

export function formatSize(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined || !(bytes > 0)) return '0 B';
  const units = ['B', 'KB', 'MB', 'GB', 'TB'];
  let n = bytes;
  let i = 0;
  while (n >= 1024 && i < units.length - 1) {
    n /= 1024;
    i++;
  }
  return `${n.toFixed(1)} ${units[i]}`;
}

// One decimal below 10, whole above.
export const percentText = (p: number) => (p < 10 ? p.toFixed(1) : String(Math.round(p)));

// The retention field: empty means no limit; else a whole number of days, 0 or more.
export function parseRetention(text: string): { ok: true; days: number | null } | { ok: false } {
  const v = text.trim();
  if (v === '') return { ok: true, days: null };
  if (!/^\d+$/.test(v)) return { ok: false };
  return { ok: true, days: Number(v) };
}

// The video share field on blur: rounded and clamped; empty or not a number keeps the stored one.
export function clampShare(text: string, stored: number, min: number, max: number): number {
  const n = Number(text);
  if (text.trim() === '' || !Number.isFinite(n)) return stored;
  return Math.min(max, Math.max(min, Math.round(n)));
}

export function shareChange(
  stored: { video: number; mode: string | null },
  chosen: { video: number; mode: string | null },
): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  if (chosen.video !== stored.video) body['video_percent'] = chosen.video;
  if (chosen.mode !== null && chosen.mode !== stored.mode) body['cleanup_mode'] = chosen.mode;
  return body;
}

export const modeLabels: Record<string, { label: TranslationKey; hint: TranslationKey }> = {
  linked: { label: 'st_mode_linked', hint: 'st_mode_linked_hint' },
  keep_snapshots: { label: 'st_mode_keep', hint: 'st_mode_keep_hint' },
  independent: { label: 'st_mode_independent', hint: 'st_mode_independent_hint' },
};

export interface Drive {
  mountPoint: string;
  size: number | null;
}

export function drivesOf(results: unknown): { drives: Drive[]; error: string | null } {
  if (!results || typeof results !== 'object') return { drives: [], error: null };
  const r = results as Record<string, unknown>;
  if (typeof r['error'] === 'string' && r['error']) return { drives: [], error: r['error'] };
  const drives: Drive[] = [];
  for (const [key, v] of Object.entries(r)) {
    if (!v || typeof v !== 'object') continue;
    const d = v as Record<string, unknown>;
    drives.push({
      mountPoint: typeof d['mount_point'] === 'string' ? d['mount_point'] : key,
      size: num(d['size']),
    });
  }
  return { drives, error: null };
}

export function copyProgress(info: unknown): { text: string; percent: number | null } {
  const i = (info && typeof info === 'object' ? info : {}) as Record<string, unknown>;
  const task = typeof i['task'] === 'string' ? `${i['task']}…` : '';
  const current = num(i['current']);
  const total = num(i['total']);
  const counts = current !== null && total !== null ? ` [${current}/${total}]` : '';
  return {
    text: `${task}${counts}`.trim(),
    percent: current !== null && total ? Math.min(100, (current / total) * 100) : null,
  };
}

export function modeSuffix(mode: string | null): string {
  const label = mode ? modeLabels[mode]?.label : undefined;
  return label ? t('st_mode_suffix', { mode: t(label) }) : '';
}
