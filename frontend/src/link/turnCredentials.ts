import { callNative, hasNative } from '../core/native';
import { fromUtf8, utf8 } from './bytes';
import { jwtClaim } from './jwt';

// 16-byte IV and a whole number of 16-byte blocks, both in hex.
export const encryptedCredential = /^[0-9a-f]{32}:(?:[0-9a-f]{32})+$/i;

export type CredentialDecrypt = (encrypted: string, key: Uint8Array) => Promise<string>;

// The credentials are sealed with the first 32 bytes of the access token's "jti", so only
// the holder of the token the list was fetched with can open them.
export function credentialKey(accessToken: string): Uint8Array | null {
  const bytes = utf8(jwtClaim(accessToken, 'jti'));
  return bytes.length >= 32 ? bytes.slice(0, 32) : null;
}

// PKCS#7 padding is removed only when it is well formed; anything else is data.
export function stripPadding(plain: Uint8Array): Uint8Array {
  const n = plain[plain.length - 1];
  if (n === undefined || n > 16 || n >= plain.length) return plain;
  for (let i = plain.length - n; i < plain.length; i++) if (plain[i] !== n) return plain;
  return plain.slice(0, plain.length - n);
}

function hexBytes(hex: string): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(hex.length / 2);
  for (let i = 0; i < out.length; i++) out[i] = parseInt(hex.slice(i * 2, i * 2 + 2), 16);
  return out;
}

export const nativeDecrypt: CredentialDecrypt = (encrypted, key) =>
  callNative('AesCbcDecrypt', encrypted, fromUtf8(key));

// The platform's AES-CBC insists on valid padding, which the sender need not have used: a
// block that decrypts to a full padding block is appended (it is the encryption of an
// empty message chained on the last block), and the real padding is removed here.
export function webCryptoDecrypt(subtle: SubtleCrypto): CredentialDecrypt {
  return async (encrypted, keyBytes) => {
    if (!encryptedCredential.test(encrypted)) throw new Error('invalid data format');
    const [ivHex, bodyHex] = encrypted.split(':') as [string, string];
    const body = hexBytes(bodyHex);
    const key = await subtle.importKey('raw', new Uint8Array(keyBytes), 'AES-CBC', false, [
      'encrypt',
      'decrypt',
    ]);
    const lastBlock = body.slice(body.length - 16);
    const filler = new Uint8Array(
      await subtle.encrypt({ name: 'AES-CBC', iv: lastBlock }, key, new Uint8Array(0)),
    );
    const extended = new Uint8Array(body.length + 16);
    extended.set(body);
    extended.set(filler.slice(0, 16), body.length);
    const plain = new Uint8Array(
      await subtle.decrypt({ name: 'AES-CBC', iv: hexBytes(ivHex) }, key, extended),
    );
    return fromUtf8(stripPadding(plain));
  };
}

export const pageDecrypt: CredentialDecrypt = (encrypted, key) =>
  hasNative('AesCbcDecrypt')
    ? nativeDecrypt(encrypted, key)
    : webCryptoDecrypt(globalThis.crypto.subtle)(encrypted, key);
