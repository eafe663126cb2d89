import { randomBytes } from 'node:crypto';
import { createServer, type Server } from 'node:net';
import type { Duplex } from 'node:stream';
import { Aedes, type Client } from 'aedes';

export interface BrokerAccount {
  username: string;
  password: string;
}

/**
 * The appliance's MQTT broker. TCP on a loopback port serves the appliance's own clients (one per data
 * channel) with an account made at start; WebSocket streams are handed in by the HTTP server only after
 * it checked the LAN token, and may additionally be held to a configured front-end account.
 */
export class Broker {
  readonly internal: BrokerAccount = {
    username: 'appliance',
    password: randomBytes(16).toString('hex'),
  };
  private readonly lanStreams = new WeakSet<object>();
  private server: Server | null = null;
  private aedes: Aedes | null = null;
  private readonly clientPublishListeners = new Set<(topic: string, payload: Buffer) => void>();
  port = 0;

  constructor(private readonly frontEndAccount: BrokerAccount | null) {}

  async start(): Promise<void> {
    const aedes = await Aedes.createBroker({
      authenticate: (client: Client, username, password, done) => {
        const given = { username: username ?? '', password: password?.toString('utf8') ?? '' };
        const matches = (a: BrokerAccount): boolean =>
          a.username === given.username && a.password === given.password;
        const ok = this.lanStreams.has(client.conn)
          ? !this.frontEndAccount || matches(this.frontEndAccount)
          : matches(this.internal);
        if (ok) done(null, true);
        else done(Object.assign(new Error('Bad user name or password'), { returnCode: 4 }), false);
      },
    });
    this.aedes = aedes;
    aedes.on('publish', (packet, client) => {
      if (!client) return;
      const payload = Buffer.isBuffer(packet.payload)
        ? packet.payload
        : Buffer.from(packet.payload);
      for (const l of this.clientPublishListeners) l(packet.topic, payload);
    });
    const server = createServer((socket) => aedes.handle(socket));
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    this.server = server;
    const address = server.address();
    this.port = typeof address === 'object' && address ? address.port : 0;
  }

  get url(): string {
    return `mqtt://127.0.0.1:${this.port}`;
  }

  /** A WebSocket stream whose token was already checked. */
  handleLanStream(stream: Duplex): void {
    if (!this.aedes) {
      stream.destroy();
      return;
    }
    this.lanStreams.add(stream);
    this.aedes.handle(stream as unknown as Parameters<Aedes['handle']>[0]);
  }

  /** Messages that clients (not the appliance itself) publish. */
  onClientPublish(listener: (topic: string, payload: Buffer) => void): void {
    this.clientPublishListeners.add(listener);
  }

  publish(topic: string, payload: unknown, retain = false): void {
    const body = Buffer.isBuffer(payload)
      ? payload
      : Buffer.from(typeof payload === 'string' ? payload : JSON.stringify(payload));
    this.aedes?.publish(
      { cmd: 'publish', topic, payload: body, qos: 0, retain, dup: false },
      () => undefined,
    );
  }

  async stop(): Promise<void> {
    const aedes = this.aedes;
    this.aedes = null;
    await new Promise<void>((resolve) => (aedes ? aedes.close(() => resolve()) : resolve()));
    await new Promise<void>((resolve) =>
      this.server ? this.server.close(() => resolve()) : resolve(),
    );
  }
}
