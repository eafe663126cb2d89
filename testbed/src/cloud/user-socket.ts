import type { WebSocket } from 'ws';
import type { SignallingHub } from './signalling-hub.ts';
import type { TokenVerifier } from './token-verifier.ts';

export const USER_SOCKET_PATH = 'app_user/';

/** Opens a user socket once its token checks out; a rejected token closes it with the given code (4001 or 4401). */
export async function acceptUserSocket(
  hub: SignallingHub,
  verify: TokenVerifier,
  ws: WebSocket,
  query: URLSearchParams,
  rejectCode: number,
): Promise<void> {
  const pending: string[] = [];
  const early = (data: unknown) => pending.push(String(data));
  ws.on('message', early);
  try {
    const claims = await verify(query.get('token') ?? '');
    ws.off('message', early);
    const channel = hub.addUser(claims.sub, ws);
    for (const text of pending) hub.fromUser(channel, text);
  } catch {
    ws.close(rejectCode, 'invalid token');
  }
}
