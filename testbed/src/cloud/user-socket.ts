import type { WebSocket } from 'ws';
import type { SignallingHub } from './signalling-hub.ts';
import type { CloudClaims, TokenVerifier } from './token-verifier.ts';

export const USER_SOCKET_PATH = 'app_user/';

/**
 * Checks a user socket's token before the upgrade completes, so that once the page sees the socket open it is
 * registered and receives every status push. A rejected token still completes the upgrade, then closes with the
 * rejection code (4001 or 4401): the page reads that code.
 */
export async function verifyUserToken(
  verify: TokenVerifier,
  query: URLSearchParams,
): Promise<CloudClaims | undefined> {
  try {
    return await verify(query.get('token') ?? '');
  } catch {
    return undefined;
  }
}

export function acceptUserSocket(
  hub: SignallingHub,
  claims: CloudClaims | undefined,
  ws: WebSocket,
  rejectCode: number,
): void {
  if (!claims) {
    ws.close(rejectCode, 'invalid token');
    return;
  }
  hub.addUser(claims.sub, ws);
}
