import { randomUUID } from 'node:crypto';
import { WebSocket } from 'ws';
import { CLOSE_REPLACED } from './device-socket.ts';
import type { ApplianceRecord, ApplianceRegistry } from './registry.ts';
import type { TokenVerifier } from './token-verifier.ts';

/** Signalling error codes sent to the page. */
export const SIGNAL_ERROR = {
  badRequest: 400,
  notAuthorized: 300,
  notFound: 404,
  offline: 503,
} as const;

interface UserChannel {
  sub: string;
  ws: WebSocket;
}

type Json = Record<string, unknown>;

function parseObject(text: string): Json | undefined {
  try {
    const value: unknown = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value)
      ? (value as Json)
      : undefined;
  } catch {
    return undefined;
  }
}

export function statusMessage(record: ApplianceRecord): Json {
  const { uuid, name, serial_number, is_online, mode } = record;
  return { type: 'device_status', data: { uuid, name, serial_number, is_online, mode } };
}

/** Routes signalling between user sockets and appliance sockets, keyed by device_uuid and session_id. */
export class SignallingHub {
  private readonly users = new Map<string, UserChannel>();
  private readonly devices = new Map<string, WebSocket>();
  private readonly routing = new Map<string, Promise<void>>();
  /**
   * How many messages the hub has finished handling, whether it forwarded them or dropped them. A test that
   * must show a message went nowhere waits until these counts cover it, then checks that nothing arrived.
   */
  readonly handled = { fromUsers: 0, fromDevices: 0, devicesDropped: 0, statusPushes: 0 };

  constructor(
    private readonly registry: ApplianceRegistry,
    private readonly verify: TokenVerifier,
  ) {
    registry.onStatus((ownerId, record) => this.pushToOwner(ownerId, statusMessage(record)));
  }

  addUser(sub: string, ws: WebSocket): string {
    const channel = randomUUID();
    this.users.set(channel, { sub, ws });
    ws.on('message', (data) => this.fromUser(channel, String(data)));
    ws.on('close', () => {
      this.users.delete(channel);
      this.routing.delete(channel);
    });
    return channel;
  }

  addDevice(uuid: string, ws: WebSocket): void {
    const previous = this.devices.get(uuid);
    this.devices.set(uuid, ws);
    previous?.close(CLOSE_REPLACED, 'replaced by a newer connection');
    ws.on('message', (data) => this.fromDevice(uuid, ws, String(data)));
    ws.on('close', () => {
      if (this.devices.get(uuid) !== ws) return;
      this.devices.delete(uuid);
      if (this.registry.get(uuid)) this.registry.setOnline(uuid, false);
    });
    this.registry.setOnline(uuid, true);
  }

  isDeviceConnected(uuid: string): boolean {
    return this.devices.has(uuid);
  }

  userSocketCount(sub?: string): number {
    return [...this.users.values()].filter((u) => sub === undefined || u.sub === sub).length;
  }

  /** Drops user sockets (all, or one user's): with a close code and reason, or abruptly when no code is given. */
  dropUsers(sub?: string, code?: number, reason = 'dropped by the control API'): number {
    const victims = [...this.users.values()].filter((u) => sub === undefined || u.sub === sub);
    for (const { ws } of victims) {
      if (code === undefined) ws.terminate();
      else ws.close(code, reason);
    }
    return victims.length;
  }

  dropDevices(uuid?: string, code?: number): number {
    const victims = [...this.devices].filter(([id]) => uuid === undefined || id === uuid);
    for (const [, ws] of victims) {
      if (code === undefined) ws.terminate();
      else ws.close(code, 'dropped by the control API');
    }
    return victims.length;
  }

  closeAll(): void {
    for (const { ws } of this.users.values()) ws.terminate();
    for (const ws of this.devices.values()) ws.terminate();
  }

  /** One user socket's messages are routed in order: an offer's token check must not let its candidates overtake it. */
  private fromUser(channel: string, text: string): void {
    const user = this.users.get(channel);
    const message = parseObject(text);
    if (!user || !message) return;
    const previous = this.routing.get(channel) ?? Promise.resolve();
    const next = previous
      .then(() => this.route(channel, user, message))
      .catch((error: unknown) => console.error('cloud: routing failed', error))
      .finally(() => {
        this.handled.fromUsers += 1;
      });
    this.routing.set(channel, next);
  }

  private async route(channel: string, user: UserChannel, message: Json): Promise<void> {
    const sessionId = typeof message.session_id === 'string' ? message.session_id : undefined;
    const uuid = typeof message.device_uuid === 'string' ? message.device_uuid : undefined;
    const fail = (code: number, error: string, description: string) =>
      send(user.ws, {
        type: 'error',
        code,
        error,
        device_uuid: uuid,
        session_id: sessionId,
        data: { session_id: sessionId, description },
      });
    if (!uuid) return fail(SIGNAL_ERROR.badRequest, 'bad request', 'device_uuid is missing');
    if (!this.registry.ownedBy(uuid, user.sub)) {
      return fail(SIGNAL_ERROR.notFound, 'device not found', 'no such device in this account');
    }
    if (message.type === 'offer') {
      const token = typeof message.token === 'string' ? message.token : '';
      const claims = await this.verify(token).catch(() => undefined);
      if (!claims || claims.sub !== user.sub) {
        return fail(
          SIGNAL_ERROR.notAuthorized,
          'not authorized',
          'the access token of the offer is not valid',
        );
      }
    }
    const device = this.devices.get(uuid);
    if (!device) return fail(SIGNAL_ERROR.offline, 'device offline', 'the device is not connected');
    send(device, { ...message, user_channel: channel });
  }

  private fromDevice(uuid: string, ws: WebSocket, text: string): void {
    const delivered = this.deliverFromDevice(uuid, ws, text);
    this.handled.fromDevices += 1;
    if (!delivered) this.handled.devicesDropped += 1;
  }

  /** Forwards one appliance message to its user socket; false when it is dropped instead. */
  private deliverFromDevice(uuid: string, ws: WebSocket, text: string): boolean {
    if (this.devices.get(uuid) !== ws) return false;
    const message = parseObject(text);
    if (!message || typeof message.user_channel !== 'string') return false;
    const user = this.users.get(message.user_channel);
    if (!user || this.registry.ownerOf(uuid) !== user.sub) return false;
    const { user_channel: _channel, ...rest } = message;
    send(user.ws, { ...rest, device_uuid: uuid });
    return true;
  }

  private pushToOwner(ownerId: string, message: Json): void {
    for (const user of this.users.values()) if (user.sub === ownerId) send(user.ws, message);
    this.handled.statusPushes += 1;
  }
}

function send(ws: WebSocket, message: Json): void {
  if (ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify(message));
}
