import { createDecipheriv } from 'node:crypto';

/** The desktop client's AesCbcDecrypt rules, step by step, to check what the cloud hands out. */
export function aesCbcDecrypt(data: string, key: string): string {
  const colon = data.indexOf(':');
  if (colon < 0) throw new Error('invalid data format');
  const hex = /^([0-9a-fA-F]{2})*$/;
  const ivText = data.slice(0, colon);
  const bodyText = data.slice(colon + 1);
  if (!hex.test(ivText)) throw new Error('failed to decode iv');
  if (!hex.test(bodyText)) throw new Error('failed to decode encrypted data');
  const iv = Buffer.from(ivText, 'hex');
  const body = Buffer.from(bodyText, 'hex');
  const keyBytes = Buffer.from(key, 'utf8');
  if (![16, 24, 32].includes(keyBytes.length))
    throw new Error(`invalid key size ${keyBytes.length}`);
  if (iv.length !== 16) throw new Error(`bad iv length ${iv.length}`);
  if (body.length < 16 || body.length % 16 !== 0)
    throw new Error(`bad ciphertext length ${body.length}`);
  const decipher = createDecipheriv(`aes-${keyBytes.length * 8}-cbc`, keyBytes, iv);
  decipher.setAutoPadding(false);
  const plain = Buffer.concat([decipher.update(body), decipher.final()]);
  const n = plain[plain.length - 1]!;
  const padded =
    n <= 16 && n < plain.length && plain.subarray(plain.length - n).every((b) => b === n);
  return plain.subarray(0, padded ? plain.length - n : plain.length).toString('utf8');
}

export function jwtPayload(token: string): Record<string, unknown> {
  return JSON.parse(Buffer.from(token.split('.')[1]!, 'base64url').toString('utf8')) as Record<
    string,
    unknown
  >;
}
