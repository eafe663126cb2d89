import { logRing } from '../core/log';
import { bytesToBase64, utf8 } from '../link/bytes';
import type { SocketLike } from '../link/cloudSocket';

// A WebSocket whose server side the test plays: open, close with a code, push frames.
export class FakeSocket implements SocketLike {
  static made: FakeSocket[] = [];
  readyState = 0;
  onopen: ((ev: unknown) => void) | null = null;
  onclose: ((ev: { code: number; reason: string }) => void) | null = null;
  onerror: ((ev: unknown) => void) | null = null;
  onmessage: ((ev: { data: unknown }) => void) | null = null;
  readonly sent: string[] = [];
  closedByPage = false;
  failSend = false;

  constructor(readonly url: string) {
    FakeSocket.made.push(this);
  }

  static last(): FakeSocket {
    const s = FakeSocket.made[FakeSocket.made.length - 1];
    if (!s) throw new Error('no socket was made');
    return s;
  }

  send(data: string): void {
    if (this.failSend) throw new Error('socket buffer full');
    this.sent.push(data);
  }

  close(): void {
    this.closedByPage = true;
    this.readyState = 3;
  }

  serverOpen(): void {
    this.readyState = 1;
    this.onopen?.({});
  }

  serverClose(code: number, reason = ''): void {
    this.readyState = 3;
    this.onclose?.({ code, reason });
  }

  serverError(): void {
    this.onerror?.({});
  }

  push(frame: unknown): void {
    this.onmessage?.({ data: typeof frame === 'string' ? frame : JSON.stringify(frame) });
  }
}

const b64url = (text: string) =>
  bytesToBase64(utf8(text)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');

// An unsigned JWT carrying the given claims; the page never checks signatures.
export function fakeJwt(claims: Record<string, unknown>): string {
  return `${b64url('{"alg":"none"}')}.${b64url(JSON.stringify(claims))}.sig`;
}

// Reads back what was logged after `since` (an index into the page log ring): the values
// logged under `key`, whether the entry was an object keyed by it or the bare text.
export function loggedSince(since: number, key: string): unknown[] {
  return logRing
    .all()
    .slice(since)
    .flatMap((e) => {
      if (e.message === key) return [key];
      if (e.message.startsWith(key + ': ')) return [e.message.slice(key.length + 2)];
      try {
        const parsed: unknown = JSON.parse(e.message);
        if (parsed && typeof parsed === 'object' && key in parsed)
          return [(parsed as Record<string, unknown>)[key]];
      } catch {
        // a plain line
      }
      return [];
    });
}

export const logMark = (): number => logRing.all().length;

const traceHead = /^\[WebRTC \d{3,} \d\d:\d\d:\d\d\.\d{3}\] /;

// The data of the WebRTC trace lines with this text logged after `since` (null for a line
// without data).
export function tracedSince(since: number, text: string): unknown[] {
  return logRing
    .all()
    .slice(since)
    .flatMap((e) => {
      const head = traceHead.exec(e.message);
      if (!head) return [];
      const rest = e.message.slice(head[0].length);
      if (rest === text) return [null];
      if (!rest.startsWith(text + ': ')) return [];
      return [JSON.parse(rest.slice(text.length + 2)) as unknown];
    });
}
