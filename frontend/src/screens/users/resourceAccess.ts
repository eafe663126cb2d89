import { t } from '../../core/i18n';

export const resourceKinds = ['cameras', 'relays', 'audio-devices'] as const;
export type ResourceKind = (typeof resourceKinds)[number];

const idField: Record<ResourceKind, string> = {
  cameras: 'camera_ids',
  relays: 'relay_ids',
  'audio-devices': 'device_ids',
};

export interface Access {
  mode: 'all' | 'specific';
  ids: number[];
}

export interface NamedItem {
  id: number;
  name: string;
}

const record = (v: unknown): Record<string, unknown> =>
  v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};

export function accessOf(kind: ResourceKind, data: unknown): Access {
  const d = record(data);
  const ids = d[idField[kind]];
  return {
    mode: d['mode'] === 'specific' ? 'specific' : 'all',
    ids: Array.isArray(ids) ? ids.map(Number).filter(Number.isFinite) : [],
  };
}

export function accessBody(kind: ResourceKind, a: Access): Record<string, unknown> {
  return { mode: a.mode, [idField[kind]]: a.mode === 'specific' ? a.ids : [] };
}

// Relays and speakers without a name are told apart by their id.
export function namedItems(data: unknown, kind: 'camera' | 'relay' | 'speaker'): NamedItem[] {
  const list = Array.isArray(data) ? data : record(data)['results'];
  if (!Array.isArray(list)) return [];
  return list
    .map(record)
    .filter((i) => typeof i['id'] === 'number')
    .map((i) => {
      const id = i['id'] as number;
      const name = typeof i['name'] === 'string' ? i['name'].trim() : '';
      if (name) return { id, name };
      if (kind === 'relay') return { id, name: t('role_relay_n', { id }) };
      if (kind === 'speaker') return { id, name: t('role_speaker_n', { id }) };
      return { id, name: '—' };
    });
}
