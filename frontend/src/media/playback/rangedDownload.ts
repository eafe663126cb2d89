import { headerValue } from '../../link/applianceReply';
import { concatBytes } from '../../link/bytes';

// One piece per request: it fits a single data-channel message.
export const CHUNK_SIZE = 196608;

export interface PieceReply {
  status: number;
  bytes: Uint8Array | null;
  headers: Record<string, string>;
}

export type FetchPart = (url: string, range: string) => Promise<PieceReply>;

export interface DownloadProgress {
  // 0..100, or -1 while the total size is unknown.
  pct: number;
  received: number;
}

interface ContentRange {
  first: number | null;
  total: number | null;
}

function contentRange(headers: Record<string, string>): ContentRange {
  const value = headerValue(headers, 'content-range') ?? '';
  const m = /^\s*bytes\s+(?:(\d+)-(\d+)|\*)\/(\d+|\*)\s*$/i.exec(value);
  if (!m) return { first: null, total: null };
  const total = m[3] === '*' ? null : Number(m[3]);
  return {
    first: m[1] === undefined ? null : Number(m[1]),
    total: total !== null && Number.isFinite(total) && total > 0 ? total : null,
  };
}

export function progressText(p: DownloadProgress): string {
  return p.pct >= 0 ? `${p.pct}%` : `${(p.received / (1024 * 1024)).toFixed(1)} MB`;
}

// Fetches a recorder file in ranged pieces. Every piece must continue exactly where the last
// ended and a known total must be reached: a file that arrives short or out of order is an
// error, never a shorter file saved as if it were complete.
export async function downloadChunked(
  fetchPart: FetchPart,
  fileUrl: string,
  onProgress: (p: DownloadProgress) => void,
): Promise<Uint8Array> {
  onProgress({ pct: 0, received: 0 });
  const first = await fetchPart(fileUrl, `bytes=0-${CHUNK_SIZE - 1}`);
  if (first.status === 200) {
    if (!first.bytes?.length) throw new Error('Empty file returned');
    onProgress({ pct: 100, received: first.bytes.length });
    return first.bytes;
  }
  if (first.status !== 206) throw new Error(`File fetch HTTP ${first.status}`);
  let pieces: Uint8Array[] = [];
  let received = 0;
  const range0 = contentRange(first.headers);
  const total = range0.total;
  const take = (reply: PieceReply, range: ContentRange) => {
    if (range.first !== null && range.first !== received)
      throw new Error(`File chunk starts at byte ${range.first}, expected ${received}`);
    const bytes = reply.bytes ?? new Uint8Array(0);
    pieces.push(bytes);
    received += bytes.length;
    if (total !== null && received > total)
      throw new Error(`File chunk runs past the end (${received} of ${total} bytes)`);
    return bytes.length;
  };
  let last = take(first, range0);
  const report = () =>
    onProgress({
      pct: total === null ? -1 : Math.min(99, Math.round((received / total) * 100)),
      received,
    });
  report();
  const more = () => (total === null ? last === CHUNK_SIZE : received < total);
  while (more()) {
    const reply = await fetchPart(fileUrl, `bytes=${received}-${received + CHUNK_SIZE - 1}`);
    if (reply.status === 416) break;
    if (reply.status === 200) {
      // The server ignored the range: this body is the whole file.
      if (!reply.bytes?.length) throw new Error('Empty file returned');
      pieces = [reply.bytes];
      received = reply.bytes.length;
      if (total !== null && received !== total)
        throw new Error(`File fetch returned ${received} of ${total} bytes`);
      break;
    }
    if (reply.status !== 206)
      throw new Error(`File chunk HTTP ${reply.status} at byte ${received}`);
    last = take(reply, contentRange(reply.headers));
    if (last === 0) break;
    report();
  }
  if (total !== null && received !== total)
    throw new Error(`File ended at byte ${received} of ${total}`);
  const bytes = pieces.length === 1 ? pieces[0]! : concatBytes(pieces);
  onProgress({ pct: 100, received });
  return bytes;
}
