import { EventEmitter } from 'node:events';
import type { IClientOptions, MqttClient } from 'mqtt';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { logRing } from '../core/log';
import { SecureStore, memoryBackend } from '../core/storage';
import { bytesToBase64, utf8 } from './bytes';
import { LanMqttClient, type MqttConnect } from './lanMqtt';
import { followLanSession } from './lanMqttLink';
import { LanSessionStore } from './lanSessions';
import { LocalConnection } from './localConnection';

// Stands in for one mqtt.js client: records what the page sent, lets the test play the broker.
class FakeBroker {
  clients: Array<{
    url: string;
    opts: IClientOptions;
    emitter: EventEmitter;
    subscribed: string[];
    published: Array<{ topic: string; payload: string; qos: number | undefined }>;
    ended: boolean;
  }> = [];

  connect: MqttConnect = (url, opts) => {
    const emitter = new EventEmitter();
    const entry = {
      url,
      opts,
      emitter,
      subscribed: [] as string[],
      published: [] as Array<{ topic: string; payload: string; qos: number | undefined }>,
      ended: false,
    };
    this.clients.push(entry);
    const client = Object.assign(emitter, {
      subscribe: (topic: string | string[]) => {
        entry.subscribed.push(...(Array.isArray(topic) ? topic : [topic]));
      },
      publish: (topic: string, payload: Uint8Array, o: { qos?: number }) => {
        entry.published.push({ topic, payload: new TextDecoder().decode(payload), qos: o.qos });
      },
      end: () => {
        entry.ended = true;
      },
    });
    return client as unknown as MqttClient;
  };

  get last() {
    const c = this.clients.at(-1);
    if (!c) throw new Error('no client was made');
    return c;
  }

  accept() {
    this.last.emitter.emit('connect', { returnCode: 0 });
  }

  refuse(code: number) {
    const err = Object.assign(new Error(`Connection refused: ${code}`), { code });
    this.last.emitter.emit('error', err);
    this.last.emitter.emit('close');
  }

  send(topic: string, payload: Uint8Array | string) {
    const bytes = typeof payload === 'string' ? utf8(payload) : payload;
    this.last.emitter.emit('message', topic, bytes);
  }
}

afterEach(() => {
  vi.useRealTimers();
});

function client(url: () => string | null = () => 'ws://10.0.0.5/mqtt/?token=T') {
  const broker = new FakeBroker();
  const mqtt = new LanMqttClient({
    url,
    credentials: { username: 'fe', password: 'fe-pw' },
    connect: broker.connect,
  });
  return { broker, mqtt };
}

describe('LAN MQTT client', () => {
  it('connects as MQTT 3.1.1 with a clean session, the account and keep-alive 60', () => {
    const { broker, mqtt } = client();
    mqtt.start();
    expect(broker.last.url).toBe('ws://10.0.0.5/mqtt/?token=T');
    expect(broker.last.opts).toMatchObject({
      protocolVersion: 4,
      clean: true,
      keepalive: 60,
      username: 'fe',
      password: 'fe-pw',
      reconnectPeriod: 0,
    });
    expect(broker.last.opts.clientId).toMatch(/^kv_desktop_[0-9a-f]{8}$/);
  });

  it('subscribes remembered topics after every connect and new ones at once', async () => {
    vi.useFakeTimers();
    const { broker, mqtt } = client();
    mqtt.subscribe('sentrova/notification');
    mqtt.start();
    expect(broker.last.subscribed).toEqual([]);
    broker.accept();
    mqtt.subscribe('sentrova/relay/3/state');
    expect(broker.last.subscribed).toEqual(['sentrova/notification', 'sentrova/relay/3/state']);
    broker.last.emitter.emit('close');
    await vi.advanceTimersByTimeAsync(2000);
    broker.accept();
    expect(broker.clients).toHaveLength(2);
    expect(broker.last.subscribed).toEqual(['sentrova/notification', 'sentrova/relay/3/state']);
  });

  it('hands JSON, plain text and binary payloads to every handler; a throwing handler is logged', () => {
    const { broker, mqtt } = client();
    const got: Array<[string, unknown, number]> = [];
    mqtt.onMessage(() => {
      throw new Error('boom');
    });
    mqtt.onMessage((topic, payload, raw) => got.push([topic, payload, raw.length]));
    mqtt.start();
    broker.accept();
    broker.send('sentrova/notification', '{"id":7}');
    broker.send('intercom/call/1', 'ringing');
    broker.send('x/bin', new Uint8Array([0xff, 0x00, 0x7b]));
    expect(got[0]).toEqual(['sentrova/notification', { id: 7 }, 8]);
    expect(got[1]).toEqual(['intercom/call/1', 'ringing', 7]);
    expect(got[2][0]).toBe('x/bin');
    expect(typeof got[2][1]).toBe('string');
    expect(got[2][2]).toBe(3);
    expect(logRing.text()).toContain('lan mqtt handler threw');
  });

  it('publishes at QoS 0 only while connected', () => {
    const { broker, mqtt } = client();
    mqtt.start();
    expect(mqtt.publish('sentrova/relay/3/switch', [{ channel: 0, state: true }])).toBe(false);
    broker.accept();
    expect(mqtt.publish('sentrova/relay/3/switch', [{ channel: 0, state: true }])).toBe(true);
    expect(broker.last.published).toEqual([
      { topic: 'sentrova/relay/3/switch', payload: '[{"channel":0,"state":true}]', qos: 0 },
    ]);
  });

  it('a refused CONNECT retries after 2, 4, 8 … seconds, capped at 60', async () => {
    vi.useFakeTimers();
    const { broker, mqtt } = client();
    mqtt.start();
    const waits: number[] = [];
    for (let i = 0; i < 7; i++) {
      broker.refuse(5);
      const before = broker.clients.length;
      let waited = 0;
      while (broker.clients.length === before) {
        await vi.advanceTimersByTimeAsync(1000);
        waited += 1000;
      }
      waits.push(waited);
    }
    expect(waits).toEqual([2000, 4000, 8000, 16000, 32000, 60000, 60000]);
    expect(logRing.text()).toContain('lan mqtt: connect refused');
    broker.accept();
    broker.last.emitter.emit('close');
    expect(mqtt.backoffMs).toBe(4000);
  });

  it('without a broker address it waits and asks again; stop ends everything', async () => {
    vi.useFakeTimers();
    let url: string | null = null;
    const { broker, mqtt } = client(() => url);
    mqtt.start();
    await vi.advanceTimersByTimeAsync(2000);
    expect(broker.clients).toHaveLength(0);
    url = 'ws://10.0.0.5/mqtt/?token=U';
    await vi.advanceTimersByTimeAsync(4000);
    expect(broker.clients).toHaveLength(1);
    broker.accept();
    mqtt.stop();
    expect(broker.last.ended).toBe(true);
    expect(mqtt.connected).toBe(false);
    await vi.advanceTimersByTimeAsync(120000);
    expect(broker.clients).toHaveLength(1);
  });
});

describe('the LAN MQTT client follows the LAN session', () => {
  it('starts with a fresh token, moves with the address and stops when the session ends', async () => {
    const answer = (body: object) => ({
      status: 200,
      bodyB64: bytesToBase64(utf8(JSON.stringify(body))),
      headers: null,
    });
    const local = new LocalConnection({
      transport: async (_m, url) =>
        url.endsWith('/refresh/')
          ? answer({ access: 'FRESH' })
          : answer({ access: 'A1', refresh: 'R1' }),
      probe: null,
      sessions: new LanSessionStore(new SecureStore(memoryBackend())),
    });
    const broker = new FakeBroker();
    const follow = followLanSession(local, { account: null, connect: broker.connect });
    expect(broker.clients).toHaveLength(0);
    local.adoptSession(
      '10.0.0.5',
      'dev-1',
      { access: 'OLD', refresh: 'R' },
      {
        username: 'a',
        cloud: false,
      },
    );
    // Adopted tokens count as new; one issued long ago is refreshed before it goes into the URL.
    await vi.waitFor(() => expect(broker.clients).toHaveLength(1));
    expect(broker.last.url).toBe('ws://10.0.0.5/mqtt/?token=OLD');
    await local.login('10.0.0.6', 'a', 'pw', 'dev-1');
    await vi.waitFor(() => expect(broker.clients).toHaveLength(2));
    expect(broker.clients[0].ended).toBe(true);
    expect(broker.last.url).toBe('ws://10.0.0.6/mqtt/?token=A1');
    local.accessIssuedAt = 0;
    local.deactivate();
    expect(broker.last.ended).toBe(true);
    expect(follow.client.stopped).toBe(true);
    expect(await local.tryRestore('dev-1')).toBe(true);
    await vi.waitFor(() => expect(broker.clients).toHaveLength(3));
    expect(broker.last.url).toBe('ws://10.0.0.6/mqtt/?token=FRESH');
    follow.dispose();
    expect(broker.last.ended).toBe(true);
  });
});
