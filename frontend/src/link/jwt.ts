import { base64ToBytes, fromUtf8 } from './bytes';

// The payload of a JWT, read without checking the signature: the page only needs to know
// whose token it holds, never to trust it. Anything malformed reads as no claims.
export function jwtPayload(token: string): Record<string, unknown> {
  try {
    const part = token.split('.')[1];
    if (!part) return {};
    const b64 = part.replace(/-/g, '+').replace(/_/g, '/');
    const parsed: unknown = JSON.parse(
      fromUtf8(base64ToBytes(b64 + '='.repeat((4 - (b64.length % 4)) % 4))),
    );
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed)
      ? (parsed as Record<string, unknown>)
      : {};
  } catch {
    return {};
  }
}

export function jwtClaim(token: string, name: string): string {
  const value = jwtPayload(token)[name];
  return typeof value === 'string' ? value : '';
}
