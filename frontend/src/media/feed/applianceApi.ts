import type { LazyConnection } from '../../link/connection';
import { fromUtf8 } from '../../link/bytes';
import type { ApiRequest } from '../playback/requestFn';

// The appliance request function for a notice's appliance: the current one's own, else its
// feed connection, which answers nothing when that appliance is not connected.
export function apiFor(connection: LazyConnection, uuid: string | undefined): ApiRequest {
  const c = connection.get();
  if (!uuid || uuid === c.webRTC.deviceUuid) {
    return (method, path, body, headers, timeoutMs) =>
      c.webRTC.apiRequest(method, path, body as never, headers, timeoutMs);
  }
  return async (method, path, body, headers, timeoutMs) => {
    const r = await c.feedPool.apiRequestFor(uuid, method, path, timeoutMs, body, headers);
    if (!r) throw new Error('Device is not connected');
    return {
      status: r.status,
      data: r.data,
      bytes: r.bytes,
      text: r.bytes ? fromUtf8(r.bytes) : '',
      headers: {},
    };
  };
}
