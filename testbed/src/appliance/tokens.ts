import { randomBytes, randomUUID } from 'node:crypto';
import { SignJWT, jwtVerify } from 'jose';

export interface TokenPair {
  access: string;
  refresh: string;
}

export interface TokenClaims {
  username: string;
  kind: 'access' | 'refresh';
}

/** The appliance's own JWTs: HS256 with a key made at start, so nothing secret is built in. */
export class TokenIssuer {
  private readonly key = randomBytes(32);
  /** Bumped by `revokeAll`; tokens of an older generation no longer verify. */
  private generation = 0;
  private readonly usedRefresh = new Set<string>();

  constructor(
    private readonly accessTtlSec: number,
    private readonly refreshTtlSec: number,
    private readonly now: () => number = Date.now,
  ) {}

  async issue(username: string): Promise<TokenPair> {
    return {
      access: await this.sign(username, 'access', this.accessTtlSec),
      refresh: await this.sign(username, 'refresh', this.refreshTtlSec),
    };
  }

  async issueAccess(username: string): Promise<string> {
    return this.sign(username, 'access', this.accessTtlSec);
  }

  async verify(token: string, kind: TokenClaims['kind']): Promise<TokenClaims | null> {
    try {
      const { payload } = await jwtVerify(token, this.key, {
        algorithms: ['HS256'],
        currentDate: new Date(this.now()),
      });
      if (payload['token_type'] !== kind || payload['gen'] !== this.generation) return null;
      if (typeof payload['username'] !== 'string') return null;
      if (kind === 'refresh' && this.usedRefresh.has(String(payload.jti))) return null;
      return { username: payload['username'], kind };
    } catch {
      return null;
    }
  }

  /** Refresh tokens rotate: each one is good for a single exchange. */
  async rotate(refresh: string): Promise<TokenPair | null> {
    const claims = await this.verify(refresh, 'refresh');
    if (!claims) return null;
    const { payload } = await jwtVerify(refresh, this.key, {
      algorithms: ['HS256'],
      currentDate: new Date(this.now()),
    });
    this.usedRefresh.add(String(payload.jti));
    return this.issue(claims.username);
  }

  revokeAll(): void {
    this.generation += 1;
    this.usedRefresh.clear();
  }

  private async sign(username: string, kind: TokenClaims['kind'], ttlSec: number): Promise<string> {
    const iat = Math.floor(this.now() / 1000);
    return new SignJWT({ username, token_type: kind, gen: this.generation })
      .setProtectedHeader({ alg: 'HS256', typ: 'JWT' })
      .setSubject(username)
      .setJti(randomUUID())
      .setIssuedAt(iat)
      .setExpirationTime(iat + ttlSec)
      .sign(this.key);
  }
}
