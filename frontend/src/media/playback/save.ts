import { info, warn } from '../../core/log';
import { callNative, hasNative } from '../../core/native';
import { bytesToBase64 } from '../../link/bytes';

// Players that accept only the "hvc1" sample entry refuse HEVC files marked "hev1"; the
// boxes are the same otherwise, so the four letters are swapped inside "moov" only.
export function patchHev1(bytes: Uint8Array): number {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let count = 0;
  let at = 0;
  while (at + 8 <= bytes.length) {
    const size = view.getUint32(at);
    if (size < 8) break;
    const type = String.fromCharCode(
      bytes[at + 4]!,
      bytes[at + 5]!,
      bytes[at + 6]!,
      bytes[at + 7]!,
    );
    const end = Math.min(bytes.length, at + size);
    if (type === 'moov') {
      for (let i = at + 8; i + 4 <= end; i++) {
        if (
          bytes[i] === 0x68 &&
          bytes[i + 1] === 0x65 &&
          bytes[i + 2] === 0x76 &&
          bytes[i + 3] === 0x31
        ) {
          bytes[i + 1] = 0x76; // "hev1" → "hvc1"
          bytes[i + 2] = 0x63;
          count++;
          i += 3;
        }
      }
    }
    at += size;
  }
  return count;
}

// Above this, a file goes to disk in pieces: one base64 string of a large export would hold
// the page's memory several times over and can pass the engine's string limit.
export const PIECEWISE_THRESHOLD = 4 * 1024 * 1024;
export const PIECE_SIZE = 1024 * 1024;

export interface SavePort {
  saveFile?(name: string, b64: string): Promise<string>;
  start?(name: string): Promise<string>;
  append?(id: string, b64: string): Promise<void>;
  finish?(id: string): Promise<string>;
  cancel?(id: string): Promise<void>;
  // Where the desktop cannot save: hand the bytes to the engine as a download.
  browserDownload(name: string, bytes: Uint8Array): void;
}

export class SaveCancelled extends Error {
  constructor() {
    super('Export cancelled');
    this.name = 'SaveCancelled';
  }
}

export function nativeSavePort(): SavePort {
  const port: SavePort = {
    browserDownload(name, bytes) {
      const url = URL.createObjectURL(
        new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'application/octet-stream' }),
      );
      const a = document.createElement('a');
      a.href = url;
      a.download = name;
      a.click();
      setTimeout(() => URL.revokeObjectURL(url), 2000);
    },
  };
  if (hasNative('SaveFile')) port.saveFile = (n, b) => callNative('SaveFile', n, b);
  if (hasNative('SaveFileStart') && hasNative('SaveFileAppend') && hasNative('SaveFileFinish')) {
    port.start = (n) => callNative('SaveFileStart', n);
    port.append = (id, b) => callNative('SaveFileAppend', id, b);
    port.finish = (id) => callNative('SaveFileFinish', id);
    port.cancel = (id) => callNative('SaveFileCancel', id);
  }
  return port;
}

export interface SaveOptions {
  port?: SavePort;
  piecewiseAbove?: number;
  pieceSize?: number;
  onProgress?: (pct: number) => void;
  signal?: AbortSignal;
}

// Saves bytes into the downloads folder and returns the path. A cancelled or failed large
// save leaves nothing under the final name.
export async function saveBinaryFile(
  name: string,
  bytes: Uint8Array,
  opts: SaveOptions = {},
): Promise<string> {
  const port = opts.port ?? nativeSavePort();
  if (/\.mp4$/i.test(name)) {
    try {
      const n = patchHev1(bytes);
      if (n) info({ 'mp4 hev1→hvc1 patched for QuickTime': n });
    } catch (err) {
      warn({ 'mp4 hev1 patch failed': String(err) });
    }
  }
  if (opts.signal?.aborted) throw new SaveCancelled();
  const { start, append, finish, cancel } = port;
  const pieceSize = opts.pieceSize ?? PIECE_SIZE;
  if (bytes.length > (opts.piecewiseAbove ?? PIECEWISE_THRESHOLD) && start && append && finish) {
    const id = await start(name);
    try {
      for (let at = 0; at < bytes.length; at += pieceSize) {
        if (opts.signal?.aborted) throw new SaveCancelled();
        await append(id, bytesToBase64(bytes.subarray(at, at + pieceSize)));
        opts.onProgress?.(
          Math.round((Math.min(bytes.length, at + pieceSize) / bytes.length) * 100),
        );
      }
      return await finish(id);
    } catch (err) {
      await cancel?.(id).catch(() => undefined);
      throw err;
    }
  }
  if (port.saveFile) {
    const path = await port.saveFile(name, bytesToBase64(bytes));
    opts.onProgress?.(100);
    return path;
  }
  port.browserDownload(name, bytes);
  return name;
}
