// The appliance's search for cameras on its network, as the search dialog reads it.

export interface DiscoveryRow {
  key: string;
  address: string;
  label: string;
  /** The camera's own error, or null when it was added or updated. */
  error: string | null;
  updated: boolean;
  streamError: string | null;
}

export interface DiscoveryView {
  inProgress: boolean;
  completed: number;
  hosts: number;
  error: string | null;
  rows: DiscoveryRow[];
}

const text = (v: unknown): string => (typeof v === 'string' ? v.trim() : '');

export function readDiscovery(data: unknown): DiscoveryView {
  const d = (data && typeof data === 'object' ? data : {}) as Record<string, unknown>;
  const result =
    d.result && typeof d.result === 'object' ? (d.result as Record<string, unknown>) : {};
  const rows = Object.entries(result).map(([key, raw]): DiscoveryRow => {
    const e = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
    return {
      key,
      address: text(e.ip) || key,
      label: [text(e.manufacturer), text(e.camera_model)].filter(Boolean).join(' '),
      error: text(e.error) || null,
      updated: String(e.updated) === '1',
      streamError: text(e.stream_error) || null,
    };
  });
  return {
    inProgress: d.in_progress === true,
    completed: Number(d.completed) || 0,
    hosts: Array.isArray(d.hosts_to_scan) ? d.hosts_to_scan.length : 0,
    error: text(d.error) || null,
    rows,
  };
}

/** " 3/8" after the searching text once the appliance knows how many hosts it scans. */
export function progressSuffix(v: DiscoveryView): string {
  return v.hosts > 0 ? ` ${v.completed}/${v.hosts}` : '';
}

export interface SearchFields {
  username: string;
  password: string;
  ip: string;
  searchOwn: boolean;
}

export function searchBody(f: SearchFields): Record<string, unknown> {
  const body: Record<string, unknown> = {
    username: f.username,
    password: f.password,
    search_sentrova: f.searchOwn,
  };
  const ip = f.ip.trim();
  if (ip) body.ip = ip;
  return body;
}

/** Why the appliance refused to start: its `detail`, else its answer as JSON, else the status. */
export function startError(status: number, data: unknown): string {
  if (data && typeof data === 'object') {
    const detail = (data as Record<string, unknown>).detail;
    if (typeof detail === 'string' && detail) return detail;
    return JSON.stringify(data);
  }
  return `HTTP ${status}`;
}
