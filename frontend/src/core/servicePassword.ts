import { buildConfig } from './buildConfig';

export const servicePasswordIterations = 150_000;

function hexToBytes(hex: string): Uint8Array<ArrayBuffer> | null {
  if (!/^(?:[0-9a-f]{2})+$/i.test(hex)) return null;
  const out = new Uint8Array(hex.length / 2);
  for (let i = 0; i < out.length; i++) out[i] = parseInt(hex.slice(i * 2, i * 2 + 2), 16);
  return out;
}

// Same cost whatever the first differing character: a wrong guess tells nothing about how
// close it was.
export function constantTimeEqual(a: string, b: string): boolean {
  if (a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i++) diff |= a.charCodeAt(i) ^ b.charCodeAt(i);
  return diff === 0;
}

export interface ServicePasswordConfig {
  saltHex: string;
  digestHex: string;
}

export async function checkServicePassword(
  typed: string,
  config: ServicePasswordConfig = {
    saltHex: buildConfig.servicePasswordSalt,
    digestHex: buildConfig.servicePasswordDigest,
  },
  subtle: SubtleCrypto | null = globalThis.crypto?.subtle ?? null,
): Promise<boolean> {
  const text = typed.trim();
  if (text === '' || !subtle) return false;
  try {
    const salt = hexToBytes(config.saltHex);
    if (!salt || salt.length !== 16 || config.digestHex.length !== 64) return false;
    const key = await subtle.importKey('raw', new TextEncoder().encode(text), 'PBKDF2', false, [
      'deriveBits',
    ]);
    const bits = await subtle.deriveBits(
      { name: 'PBKDF2', hash: 'SHA-256', salt, iterations: servicePasswordIterations },
      key,
      256,
    );
    const hex = Array.from(new Uint8Array(bits), (b) => b.toString(16).padStart(2, '0')).join('');
    return constantTimeEqual(hex, config.digestHex.toLowerCase());
  } catch {
    return false;
  }
}
