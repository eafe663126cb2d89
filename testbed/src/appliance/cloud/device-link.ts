import WebSocket from 'ws';

export type DeviceMessage = Record<string, unknown>;

export interface DeviceLinkOptions {
  /** Base of the cloud socket, ending in "/". */
  socketBase: string;
  uuid: string;
  secret: string;
  /** Answers for one relayed user message; each answer is sent with the message's `user_channel`. */
  onMessage: (msg: DeviceMessage) => Promise<DeviceMessage[]>;
  onState?: (connected: boolean) => void;
}

/** The appliance's socket to the cloud: connected means online. Reconnects with back-off until stopped. */
export class DeviceLink {
  private ws: WebSocket | null = null;
  private wanted = false;
  private timer: NodeJS.Timeout | null = null;
  private backoffMs = 500;
  connected = false;

  constructor(private readonly options: DeviceLinkOptions) {}

  get url(): string {
    const q = new URLSearchParams({ uuid: this.options.uuid, token: this.options.secret });
    return `${this.options.socketBase}device/?${q.toString()}`;
  }

  start(): void {
    if (this.wanted) return;
    this.wanted = true;
    this.backoffMs = 500;
    this.connect();
  }

  stop(): void {
    this.wanted = false;
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    const ws = this.ws;
    this.ws = null;
    ws?.terminate();
    this.setConnected(false);
  }

  /** Waits until the socket is open (or the time runs out). */
  async waitConnected(timeoutMs = 5000): Promise<boolean> {
    const until = Date.now() + timeoutMs;
    while (!this.connected && Date.now() < until) await new Promise((r) => setTimeout(r, 25));
    return this.connected;
  }

  private connect(): void {
    const ws = new WebSocket(this.url);
    this.ws = ws;
    ws.on('open', () => {
      this.backoffMs = 500;
      this.setConnected(true);
    });
    ws.on('message', (data, isBinary) => {
      if (isBinary) return;
      let msg: unknown;
      try {
        msg = JSON.parse(data.toString());
      } catch {
        return;
      }
      if (!msg || typeof msg !== 'object' || Array.isArray(msg)) return;
      const userChannel = (msg as DeviceMessage)['user_channel'];
      void this.options.onMessage(msg as DeviceMessage).then((answers) => {
        for (const answer of answers) {
          if (ws.readyState === WebSocket.OPEN)
            ws.send(JSON.stringify({ ...answer, user_channel: userChannel }));
        }
      });
    });
    ws.on('error', () => undefined);
    ws.on('close', () => {
      if (this.ws !== ws) return;
      this.ws = null;
      this.setConnected(false);
      if (!this.wanted) return;
      this.timer = setTimeout(() => {
        this.timer = null;
        if (this.wanted) this.connect();
      }, this.backoffMs);
      this.backoffMs = Math.min(this.backoffMs * 2, 10_000);
    });
  }

  private setConnected(connected: boolean): void {
    if (this.connected === connected) return;
    this.connected = connected;
    this.options.onState?.(connected);
  }
}
