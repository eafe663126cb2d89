import { connect as mqttConnect, type IClientOptions, type MqttClient } from 'mqtt';
import { info, redact, warn } from '../core/log';
import { errorText } from './applianceErrors';
import { fromUtf8, parseJsonOrText, utf8 } from './bytes';

export const MQTT_KEEPALIVE_SEC = 60;
export const BACKOFF_MIN_MS = 2000;
export const BACKOFF_MAX_MS = 60000;

export interface MqttAccount {
  username: string;
  password: string;
}

export type MqttConnect = (url: string, options: IClientOptions) => MqttClient;

export type LanMqttHandler = (topic: string, payload: unknown, raw: Uint8Array) => void;

export interface LanMqttOptions {
  // The broker address for now, or null while there is none (no active LAN session).
  url: () => string | null;
  credentials: MqttAccount | null;
  keepaliveSec?: number;
  connect?: MqttConnect;
}

const randomHex8 = (): string =>
  Array.from(crypto.getRandomValues(new Uint8Array(4)), (b) =>
    b.toString(16).padStart(2, '0'),
  ).join('');

// MQTT to the appliance's broker over a WebSocket on the LAN. The URL carries the LAN access
// token, which changes with every refresh, so each attempt asks for the URL again and the
// back-off between attempts is ours rather than the library's fixed period.
export class LanMqttClient {
  readonly keepaliveSec: number;
  stopped = true;
  connected = false;
  backoffMs = BACKOFF_MIN_MS;
  readonly topics = new Set<string>();
  private readonly handlers = new Set<LanMqttHandler>();
  private client: MqttClient | null = null;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly connectFn: MqttConnect;

  constructor(private readonly opts: LanMqttOptions) {
    this.keepaliveSec = opts.keepaliveSec ?? MQTT_KEEPALIVE_SEC;
    this.connectFn = opts.connect ?? mqttConnect;
  }

  start(): void {
    if (!this.stopped) return;
    this.stopped = false;
    this.backoffMs = BACKOFF_MIN_MS;
    this.open();
  }

  stop(): void {
    this.stopped = true;
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    const client = this.client;
    this.client = null;
    this.connected = false;
    client?.end(true);
  }

  subscribe(topic: string): void {
    this.topics.add(topic);
    if (this.connected) this.client?.subscribe(topic, { qos: 0 });
  }

  // Fire and forget (QoS 0), as a relay switch on the cloud road is.
  publish(topic: string, payload: string | object | Uint8Array): boolean {
    const client = this.client;
    if (!this.connected || !client) return false;
    const bytes =
      payload instanceof Uint8Array
        ? payload
        : utf8(typeof payload === 'string' ? payload : JSON.stringify(payload));
    client.publish(topic, bytes as Parameters<MqttClient['publish']>[1], { qos: 0 });
    return true;
  }

  onMessage(handler: LanMqttHandler): () => void {
    this.handlers.add(handler);
    return () => this.handlers.delete(handler);
  }

  private open(): void {
    if (this.stopped) return;
    const url = this.opts.url();
    if (!url) {
      this.scheduleReconnect();
      return;
    }
    let client: MqttClient;
    try {
      client = this.connectFn(url, {
        protocolVersion: 4,
        clean: true,
        keepalive: this.keepaliveSec,
        clientId: `kv_desktop_${randomHex8()}`,
        reconnectPeriod: 0,
        ...(this.opts.credentials ?? {}),
      });
    } catch (err) {
      warn({ 'lan mqtt: websocket failed': { url: redact(url), error: errorText(err) } });
      this.scheduleReconnect();
      return;
    }
    this.client = client;
    client.on('connect', () => {
      if (this.client !== client) return;
      this.connected = true;
      this.backoffMs = BACKOFF_MIN_MS;
      info('lan mqtt: connected');
      if (this.topics.size > 0) client.subscribe([...this.topics], { qos: 0 });
    });
    client.on('message', (topic, payload) => this.deliver(topic, new Uint8Array(payload)));
    client.on('error', (err: Error & { code?: unknown }) => {
      if (typeof err.code === 'number') warn({ 'lan mqtt: connect refused': { code: err.code } });
      else warn({ 'lan mqtt: websocket failed': errorText(err) });
    });
    client.on('close', () => {
      if (this.client !== client) return;
      this.client = null;
      const was = this.connected;
      this.connected = false;
      client.end(true);
      if (was) info('lan mqtt: disconnected');
      this.scheduleReconnect();
    });
  }

  private deliver(topic: string, raw: Uint8Array): void {
    const payload = parseJsonOrText(fromUtf8(raw));
    for (const handler of [...this.handlers]) {
      try {
        handler(topic, payload, raw);
      } catch (err) {
        warn({ 'lan mqtt handler threw': { topic, error: errorText(err) } });
      }
    }
  }

  private scheduleReconnect(): void {
    if (this.stopped || this.retryTimer !== null) return;
    const delay = this.backoffMs;
    this.backoffMs = Math.min(this.backoffMs * 2, BACKOFF_MAX_MS);
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      this.open();
    }, delay);
  }
}

// The broker address of the active LAN session; the token authorises the WebSocket upgrade.
export function lanMqttUrl(ip: string, accessToken: string): string {
  return `ws://${ip}/mqtt/?token=${encodeURIComponent(accessToken)}`;
}
