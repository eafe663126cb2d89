import { createCipheriv, randomBytes } from 'node:crypto';

/**
 * TURN credentials travel encrypted: AES-256-CBC with PKCS#7 padding, written as the 16-byte IV in hex,
 * ":" and the ciphertext in hex. The key is the first 32 bytes (UTF-8) of the "jti" of the access token
 * the list was asked with, so only the holder of that token can open them.
 */
export function credentialKey(jti: string | undefined): Buffer | undefined {
  if (!jti) return undefined;
  const bytes = Buffer.from(jti, 'utf8');
  return bytes.length >= 32 ? bytes.subarray(0, 32) : undefined;
}

export function encryptCredential(
  plain: string,
  key: Buffer,
  iv: Buffer = randomBytes(16),
): string {
  const cipher = createCipheriv('aes-256-cbc', key, iv);
  const body = Buffer.concat([cipher.update(plain, 'utf8'), cipher.final()]);
  return `${iv.toString('hex')}:${body.toString('hex')}`;
}
