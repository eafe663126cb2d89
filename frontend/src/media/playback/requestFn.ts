import type { ApplianceReply } from '../../link/applianceReply';
import { fromUtf8 } from '../../link/bytes';

// One GET of a playlist, segment or recorder file, on whichever road reaches the appliance.
export interface RecorderReply {
  status: number;
  bytes: Uint8Array | null;
  text: string;
  headers: Record<string, string>;
}

export type RequestFn = (
  method: string,
  url: string,
  headers?: Record<string, string>,
) => Promise<RecorderReply>;

// The appliance request function of the current appliance (the connection manager's).
export type ApiRequest = (
  method: string,
  path: string,
  body?: unknown,
  headers?: Record<string, string>,
  timeoutMs?: number,
) => Promise<ApplianceReply>;

// `apiRequestFor` of the feed connections: any appliance, by uuid.
export type ApiRequestFor = (
  uuid: string,
  method: string,
  url: string,
  timeoutMs?: number,
  body?: unknown,
  headers?: Record<string, string>,
) => Promise<{
  status: number;
  bytes?: Uint8Array | null;
  headers?: Record<string, string>;
} | null>;

export const PLAYER_REQUEST_TIMEOUT_MS = 30_000;

export function requestFnOf(
  apiRequest: ApiRequest,
  timeoutMs = PLAYER_REQUEST_TIMEOUT_MS,
): RequestFn {
  return async (method, url, headers = {}) => {
    const r = await apiRequest(method, url, undefined, headers, timeoutMs);
    return { status: r.status, bytes: r.bytes, text: r.text, headers: r.headers };
  };
}

// Another appliance's recordings: its feed connection, or status 0 when it is not connected.
export function requestFnFor(
  apiRequestFor: ApiRequestFor,
  uuid: string,
  timeoutMs = PLAYER_REQUEST_TIMEOUT_MS,
): RequestFn {
  return async (method, url, headers) => {
    const r = await apiRequestFor(uuid, method, url, timeoutMs, undefined, headers);
    if (!r) return { status: 0, bytes: null, text: '', headers: {} };
    const bytes = r.bytes ?? null;
    return {
      status: r.status,
      bytes,
      text: bytes ? fromUtf8(bytes) : '',
      headers: r.headers ?? {},
    };
  };
}

export function replyText(r: RecorderReply): string {
  return r.text || (r.bytes ? fromUtf8(r.bytes) : '');
}
