import type { AddressInfo } from 'node:net';
import { WebSocketServer, type WebSocket } from 'ws';

/** Stands in for the cloud socket: holds the device's socket and lets the test play the user side. */
export class TinyRelay {
  private readonly wss = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  private device: WebSocket | null = null;
  private readonly waiting: ((m: Record<string, unknown>) => boolean)[] = [];
  deviceQuery: URLSearchParams | null = null;

  constructor() {
    this.wss.on('connection', (ws, req) => {
      this.deviceQuery = new URL(req.url ?? '/', 'http://relay').searchParams;
      this.device = ws;
      ws.on('message', (data) => {
        const msg = JSON.parse(data.toString()) as Record<string, unknown>;
        const i = this.waiting.findIndex((w) => w(msg));
        if (i >= 0) this.waiting.splice(i, 1);
      });
    });
  }

  ready(): Promise<void> {
    return new Promise((resolve) =>
      this.wss.address() ? resolve() : this.wss.once('listening', () => resolve()),
    );
  }

  get base(): string {
    return `ws://127.0.0.1:${(this.wss.address() as AddressInfo).port}/`;
  }

  request(msg: Record<string, unknown>): Promise<Record<string, unknown>> {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no answer from the device')), 10_000);
      this.waiting.push((m) => {
        if (m['session_id'] !== msg['session_id']) return false;
        clearTimeout(timer);
        resolve(m);
        return true;
      });
      this.device!.send(JSON.stringify({ ...msg, user_channel: 'user-1' }));
    });
  }

  close(): void {
    this.wss.close();
    for (const c of this.wss.clients) c.terminate();
  }
}
