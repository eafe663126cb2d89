import type { ApiRequest, ApiResponse } from '../http/types.js';

/** Serves bytes honouring a single "bytes=" range, as the recorder's file endpoints do. */
export function rangedFile(req: ApiRequest, data: Buffer, contentType: string): ApiResponse {
  const base = { 'content-type': contentType, 'accept-ranges': 'bytes' };
  const range = req.headers['range'];
  if (!range)
    return { status: 200, headers: { ...base, 'content-length': String(data.length) }, body: data };
  const m = /^bytes=(\d*)-(\d*)$/.exec(range.trim());
  const total = data.length;
  const unsatisfiable = (): ApiResponse => ({
    status: 416,
    headers: { ...base, 'content-range': `bytes */${total}` },
    body: Buffer.alloc(0),
  });
  if (!m || (m[1] === '' && m[2] === '')) return unsatisfiable();
  let first: number;
  let last: number;
  if (m[1] === '') {
    const suffix = Number(m[2]);
    if (suffix === 0) return unsatisfiable();
    first = Math.max(0, total - suffix);
    last = total - 1;
  } else {
    first = Number(m[1]);
    last = m[2] === '' ? total - 1 : Math.min(Number(m[2]), total - 1);
  }
  if (first >= total || last < first) return unsatisfiable();
  const body = data.subarray(first, last + 1);
  return {
    status: 206,
    headers: {
      ...base,
      'content-range': `bytes ${first}-${last}/${total}`,
      'content-length': String(body.length),
    },
    body,
  };
}
