import { t } from '../../core/i18n';

export interface Organisation {
  code: string;
  name: string;
  email: string;
  description: string;
  state: string;
  lastState: string;
}

const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const record = (v: unknown): Record<string, unknown> =>
  v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};

export function organisationOf(data: unknown): Organisation {
  const d = record(data);
  return {
    code: text(d['code']),
    name: text(d['name']),
    email: text(d['email']),
    description: text(d['description']),
    state: text(d['state']),
    lastState: text(d['last_state']),
  };
}

// The list's first element is the organisation that has access now.
export function currentOrganisation(data: unknown): Organisation | null {
  const list = Array.isArray(data) ? data : record(data)['results'];
  return Array.isArray(list) && list.length > 0 ? organisationOf(list[0]) : null;
}

export function statusText(o: Organisation): string {
  if (o.state === 'active') return t('qx_active');
  if (o.state === 'suspended') return t('qx_pending');
  return t('qx_unknown', { last: o.lastState || '—' });
}

const detailOf = (data: unknown) => text(record(data)['detail']);

export function searchFailure(status: number, data: unknown): string {
  const detail = detailOf(data);
  if (detail) return detail;
  if (status === 404) return t('qx_not_found');
  if (status === 400) return t('qx_bad_id');
  if (status === 401) return t('qx_no_cloud_auth');
  return `HTTP ${status}`;
}

export function grantFailure(status: number, data: unknown): string {
  if (record(data)['code'] === 'organization_exceeded_max_devices_number')
    return t('qx_max_devices');
  return detailOf(data) || `HTTP ${status}`;
}

export const plainFailure = (status: number, data: unknown) => detailOf(data) || `HTTP ${status}`;
