import { randomUUID } from 'node:crypto';
import mqtt, { type MqttClient } from 'mqtt';
import type { ApiRequest, ApiResponse } from '../http/types.js';
import type { BrokerAccount } from '../mqtt/broker.js';
import { passesEventsFilter, topicMatches, type EventsFilter } from '../mqtt/topics.js';
import { splitBody, type FromDeviceMsg, type LinkProtocol, type ToDeviceMsg } from './protocol.js';

export interface ChannelDeps {
  protocol: LinkProtocol;
  dispatch: (req: ApiRequest) => Promise<ApiResponse>;
  broker: { url: string; account: BrokerAccount };
  send: (bytes: Uint8Array) => void;
  /** Cameras whose video this peer carries, for "stream_mode". */
  streamMode?: (cameraId: number, mode: string | undefined) => string | null;
  partSize: number;
  splitEveryAnswer: () => boolean;
}

/**
 * The appliance's end of one "data" channel: REST calls run against its own routes, MQTT traffic is
 * relayed through a broker client of its own that lives as long as the channel.
 */
export class ChannelSession {
  private client: MqttClient | null = null;
  private readonly filters = new Map<string, EventsFilter | undefined>();
  private stalled = false;
  private readonly held: Uint8Array[] = [];
  private closed = false;

  constructor(private readonly deps: ChannelDeps) {}

  setStalled(stalled: boolean): void {
    this.stalled = stalled;
    if (!stalled) for (const bytes of this.held.splice(0)) void this.onMessage(bytes);
  }

  async onMessage(bytes: Uint8Array): Promise<void> {
    if (this.closed) return;
    if (this.stalled) {
      this.held.push(bytes);
      return;
    }
    let msg: ToDeviceMsg;
    try {
      msg = this.deps.protocol.decodeToDevice(bytes);
    } catch {
      this.reply({
        type: 'error',
        message_id: randomUUID(),
        error: { code: 400, description: 'undecodable message' },
      });
      return;
    }
    const id = msg.message_id ?? '';
    try {
      switch (msg.type) {
        case 'http_request':
          await this.httpRequest(id, msg);
          break;
        case 'mqtt':
          await this.mqttRequest(id, msg);
          break;
        case 'mqtt_message':
          await this.publish(id, msg);
          break;
        case 'stream_mode':
          this.streamMode(id, msg);
          break;
        default:
          this.error(id, 400, `unsupported message type ${JSON.stringify(msg.type ?? '')}`);
      }
    } catch (err) {
      this.error(id, 500, (err as Error).message);
    }
  }

  close(): void {
    this.closed = true;
    this.held.length = 0;
    this.client?.end(true);
    this.client = null;
  }

  private reply(msg: FromDeviceMsg): void {
    if (!this.closed) this.deps.send(this.deps.protocol.encodeFromDevice(msg));
  }

  private error(id: string, code: number, description: string): void {
    this.reply({ type: 'error', message_id: id, error: { code, description } });
  }

  private async httpRequest(id: string, msg: ToDeviceMsg): Promise<void> {
    const api = msg.api_request;
    if (!api?.url || !api.method) {
      this.error(id, 400, 'http_request needs method and url');
      return;
    }
    const url = new URL(api.url, 'http://localhost');
    const headers: Record<string, string> = {};
    for (const [k, v] of Object.entries(api.headers ?? {})) headers[k.toLowerCase()] = v;
    const response = await this.deps.dispatch({
      method: api.method.toUpperCase(),
      path: url.pathname,
      query: url.searchParams,
      headers,
      body: Buffer.from(api.body ?? []),
      road: 'cloud',
      origin: `${url.protocol}//${url.host}`,
    });
    const parts = api.accept_parts
      ? splitBody(response.body, this.deps.partSize, this.deps.splitEveryAnswer())
      : [];
    if (parts.length === 0) {
      this.reply({
        type: 'http_response',
        message_id: id,
        api_response: { status: response.status, body: response.body, headers: response.headers },
      });
      return;
    }
    parts.forEach((body, part) => {
      this.reply({
        type: 'http_response',
        message_id: id,
        api_response: {
          status: response.status,
          body,
          headers: response.headers,
          part,
          parts: parts.length,
        },
      });
    });
  }

  private async ensureClient(): Promise<MqttClient> {
    if (this.client) return this.client;
    const client = mqtt.connect(this.deps.broker.url, {
      username: this.deps.broker.account.username,
      password: this.deps.broker.account.password,
      clientId: `dc_${randomUUID().slice(0, 8)}`,
      reconnectPeriod: 1000,
    });
    this.client = client;
    client.on('message', (topic, payload) => this.deliver(topic, payload));
    await new Promise<void>((resolve, reject) => {
      client.once('connect', () => resolve());
      client.once('error', reject);
    });
    return client;
  }

  private deliver(topic: string, payload: Buffer): void {
    const matching = [...this.filters].filter(([filter]) => topicMatches(filter, topic));
    if (matching.length === 0) return;
    if (!matching.some(([, f]) => passesEventsFilter(f, payload))) return;
    this.reply({
      type: 'mqtt_message',
      message_id: randomUUID(),
      mqtt_message: { topic, message: payload },
    });
  }

  private async mqttRequest(id: string, msg: ToDeviceMsg): Promise<void> {
    const req = msg.mqtt_request ?? {};
    if (req.action === 'close') {
      this.client?.end(true);
      this.client = null;
      this.filters.clear();
      this.reply({ type: 'mqtt', message_id: id, mqtt_response: {} });
      return;
    }
    if ((req.action !== 'subscribe' && req.action !== 'unsubscribe') || !req.topic) {
      this.error(id, 400, 'mqtt needs action subscribe, unsubscribe or close, and a topic');
      return;
    }
    const client = await this.ensureClient();
    if (req.action === 'subscribe') {
      this.filters.set(req.topic, req.events_filter);
      await client.subscribeAsync(req.topic, { qos: 0 });
    } else {
      this.filters.delete(req.topic);
      await client.unsubscribeAsync(req.topic);
    }
    this.reply({ type: 'mqtt', message_id: id, mqtt_response: {} });
  }

  private async publish(id: string, msg: ToDeviceMsg): Promise<void> {
    const m = msg.mqtt_message_request;
    if (!m?.topic || m.topic.includes('+') || m.topic.includes('#')) {
      this.error(id, 400, 'mqtt_message needs a topic without wildcards');
      return;
    }
    const client = await this.ensureClient();
    await client.publishAsync(m.topic, Buffer.from(m.message ?? []), { qos: 0 });
    this.reply({ type: 'mqtt_message', message_id: id, mqtt_message_response: {} });
  }

  private streamMode(id: string, msg: ToDeviceMsg): void {
    const req = msg.stream_mode_request ?? {};
    const mode =
      req.camera_id !== undefined ? this.deps.streamMode?.(req.camera_id, req.mode) : null;
    if (!mode) {
      this.error(id, 409, 'stream is not connected');
      return;
    }
    this.reply({
      type: 'stream_mode',
      message_id: id,
      stream_mode_response: { rtsp_url: req.rtsp_url ?? '', camera_id: req.camera_id ?? 0, mode },
    });
  }
}
