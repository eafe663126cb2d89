import { createRemoteJWKSet, jwtVerify } from 'jose';

export interface CloudClaims {
  sub: string;
  jti: string;
}

export type TokenVerifier = (token: string) => Promise<CloudClaims>;

export interface JwksVerifierOptions {
  issuer: string;
  jwksUri: string;
  audience: string;
  /** A further check that the token was not revoked (the identity server knows; a signature cannot tell). */
  stillActive?: (token: string) => Promise<void>;
}

/** Verifies access tokens as a resource server does: against the identity server's published keys. */
export function jwksVerifier(options: JwksVerifierOptions): TokenVerifier {
  const keys = createRemoteJWKSet(new URL(options.jwksUri));
  return async (token) => {
    const { payload } = await jwtVerify(token, keys, {
      issuer: options.issuer,
      audience: options.audience,
      algorithms: ['RS256'],
    });
    if (typeof payload.sub !== 'string' || typeof payload.jti !== 'string')
      throw new Error('token lacks sub or jti');
    await options.stillActive?.(token);
    return { sub: payload.sub, jti: payload.jti };
  };
}
