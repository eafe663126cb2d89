const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8');

export const utf8 = (text: string): Uint8Array => encoder.encode(text);
export const fromUtf8 = (bytes: Uint8Array): string => decoder.decode(bytes);

export function concatBytes(parts: readonly Uint8Array[]): Uint8Array {
  const total = parts.reduce((n, p) => n + p.length, 0);
  const out = new Uint8Array(total);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

const chunk = 32768;

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

export function base64ToBytes(b64: string): Uint8Array {
  const binary = atob(b64);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

export function isBytes(v: unknown): v is Uint8Array {
  return (
    ArrayBuffer.isView(v) ||
    v instanceof ArrayBuffer ||
    Object.prototype.toString.call(v) === '[object ArrayBuffer]'
  );
}

export function asBytes(v: Uint8Array | ArrayBuffer): Uint8Array {
  if (ArrayBuffer.isView(v)) return new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
  return new Uint8Array(v);
}

export type RequestBody = Uint8Array | ArrayBuffer | string | object | null | undefined;

// Body rule shared by both roads: bytes unchanged, a string as UTF-8, anything else as JSON
// text (with a JSON content type unless the caller chose one).
export function encodeBody(
  body: RequestBody,
  headers: Record<string, string>,
): { bytes: Uint8Array | null; headers: Record<string, string> } {
  if (body === undefined || body === null) return { bytes: null, headers };
  if (isBytes(body)) return { bytes: asBytes(body), headers };
  if (typeof body === 'string') return { bytes: utf8(body), headers };
  const hasType = Object.keys(headers).some((k) => k.toLowerCase() === 'content-type');
  return {
    bytes: utf8(JSON.stringify(body)),
    headers: hasType ? headers : { ...headers, 'Content-Type': 'application/json' },
  };
}

export function parseJsonOrText(text: string): unknown {
  if (text === '') return null;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}
