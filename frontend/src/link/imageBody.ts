import { bytesToBase64 } from './bytes';

const prefix = 'data:image/jpeg;base64,';
const alreadyBase64Max = 4_000_000;

function isBase64Text(bytes: Uint8Array): boolean {
  for (let i = 0; i < bytes.length; i++) {
    const c = bytes[i];
    const ok =
      (c >= 65 && c <= 90) ||
      (c >= 97 && c <= 122) ||
      (c >= 48 && c <= 57) ||
      c === 43 ||
      c === 47 ||
      c === 61 ||
      c === 13 ||
      c === 10 ||
      c === 32;
    if (!ok) return false;
  }
  return true;
}

// Preview and event images arrive either as JPEG bytes or as base64 text of them.
export function imageDataUrl(body: Uint8Array | null | undefined): string | null {
  if (!body || body.length === 0) return null;
  if (body.length < alreadyBase64Max && isBase64Text(body)) {
    return prefix + new TextDecoder().decode(body).trim();
  }
  return prefix + bytesToBase64(body);
}
