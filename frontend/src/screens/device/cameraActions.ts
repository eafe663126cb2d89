import type { ApplianceReply } from '../../link/applianceReply';

export type ApiRequest = (
  method: string,
  path: string,
  body?: unknown,
  headers?: Record<string, string>,
  timeoutMs?: number,
) => Promise<ApplianceReply>;

const ok = (r: ApplianceReply) => r.status >= 200 && r.status < 300;

function failure(method: string, path: string, r: ApplianceReply): Error {
  return new Error(`${method} ${path} → HTTP ${r.status}: ${r.text.slice(0, 200)}`);
}

// Camera changes of the dashboard; the caller merges the answer into the shown list.
export async function updateCamera(
  api: ApiRequest,
  id: number | string,
  fields: Record<string, unknown>,
): Promise<Record<string, unknown>> {
  const path = `/api/camera/${String(id)}/`;
  const r = await api('PATCH', path, fields, {}, 10_000);
  if (!ok(r)) throw failure('PATCH', path, r);
  return r.data && typeof r.data === 'object' ? (r.data as Record<string, unknown>) : fields;
}

export async function deleteCamera(api: ApiRequest, id: number | string): Promise<void> {
  const path = `/api/camera/${String(id)}/`;
  const r = await api('DELETE', path, undefined, {}, 15_000);
  if (!ok(r)) throw failure('DELETE', path, r);
}

export function errorText(r: ApplianceReply): string {
  const d = r.data as Record<string, unknown> | null;
  if (d && typeof d === 'object') {
    for (const v of Object.values(d)) {
      if (typeof v === 'string' && v) return v;
      if (Array.isArray(v) && typeof v[0] === 'string') return v[0];
    }
  }
  return `HTTP ${r.status}`;
}
