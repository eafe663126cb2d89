import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { Socket } from 'node:net';
import type { Duplex } from 'node:stream';
import { WebSocketServer, createWebSocketStream } from 'ws';
import type { ApiRequest, ApiResponse } from './types.js';

const MAX_BODY = 64 * 1024 * 1024;

export interface LanServerDeps {
  dispatch: (req: ApiRequest) => Promise<ApiResponse>;
  /** Checks the token of an MQTT WebSocket upgrade. */
  verifyMqttToken: (token: string) => Promise<boolean>;
  mqttStream: (stream: Duplex) => void;
}

/** The appliance's HTTP listener on its LAN address: REST under "/api/" and MQTT over WebSocket at "/mqtt/". */
export class LanServer {
  private server: Server | null = null;
  private readonly sockets = new Set<Socket>();
  private readonly wss = new WebSocketServer({
    noServer: true,
    handleProtocols: (protocols) => (protocols.has('mqtt') ? 'mqtt' : false),
  });
  port = 0;

  constructor(
    private host: string,
    private readonly deps: LanServerDeps,
  ) {}

  get listening(): boolean {
    return this.server !== null;
  }

  /** Listens on the LAN address, or on `host` from now on (an appliance given a new address). */
  async listen(port: number, host = this.host): Promise<void> {
    if (this.server) return;
    this.host = host;
    const server = createServer((req, res) => void this.onRequest(req, res));
    // Clients keep connections for a while; closing idle ones after Node's 5 s races their reuse.
    server.keepAliveTimeout = 65_000;
    server.headersTimeout = 66_000;
    server.on('connection', (socket) => {
      this.sockets.add(socket);
      socket.on('close', () => this.sockets.delete(socket));
    });
    server.on('upgrade', (req, socket, head) => void this.onUpgrade(req, socket, head));
    await new Promise<void>((resolve, reject) => {
      server.once('error', reject);
      server.listen(port, host, () => resolve());
    });
    this.server = server;
    const address = server.address();
    this.port = typeof address === 'object' && address ? address.port : port;
  }

  /** Stops answering on the address at once, dropping open connections, as if the appliance left the LAN. */
  async close(): Promise<void> {
    const server = this.server;
    this.server = null;
    if (!server) return;
    for (const client of this.wss.clients) client.terminate();
    for (const socket of this.sockets) socket.destroy();
    await new Promise<void>((resolve) => server.close(() => resolve()));
  }

  private async onRequest(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const chunks: Buffer[] = [];
    let size = 0;
    try {
      for await (const chunk of req) {
        size += (chunk as Buffer).length;
        if (size > MAX_BODY) {
          res
            .writeHead(413, { 'content-type': 'application/json' })
            .end(JSON.stringify({ detail: 'Request body too large.' }));
          return;
        }
        chunks.push(chunk as Buffer);
      }
    } catch {
      res.destroy();
      return;
    }
    const host = req.headers.host ?? `${this.host}:${this.port}`;
    const url = new URL(req.url ?? '/', `http://${host}`);
    const headers: Record<string, string> = {};
    for (const [k, v] of Object.entries(req.headers))
      if (v !== undefined) headers[k] = Array.isArray(v) ? v.join(', ') : v;
    const response = await this.deps.dispatch({
      method: (req.method ?? 'GET').toUpperCase(),
      path: url.pathname,
      query: url.searchParams,
      headers,
      body: Buffer.concat(chunks),
      road: 'lan',
      origin: `http://${host}`,
    });
    res.writeHead(response.status, {
      ...response.headers,
      'content-length': String(response.body.length),
    });
    res.end(response.body);
  }

  private async onUpgrade(req: IncomingMessage, socket: Duplex, head: Buffer): Promise<void> {
    const url = new URL(req.url ?? '/', 'http://appliance');
    const refuse = (status: string): void => {
      socket.end(`HTTP/1.1 ${status}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
    };
    if (url.pathname !== '/mqtt/') return refuse('404 Not Found');
    const token = url.searchParams.get('token') ?? '';
    if (!token || !(await this.deps.verifyMqttToken(token))) return refuse('401 Unauthorized');
    this.wss.handleUpgrade(req, socket, head, (ws) => {
      this.deps.mqttStream(createWebSocketStream(ws));
    });
  }
}
