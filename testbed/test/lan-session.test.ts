import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { startAppliance, type RunningAppliance } from '../src/appliance/index.js';
import { frontEndMqttAccount } from '../src/appliance/mqtt/front-end-account.js';

// The page's own LAN session and LAN MQTT client, driven against the simulated appliance on
// loopback. The page modules are loaded at run time: they are typed against the DOM, which
// this package's compiler settings do not include, so only the calls used here are declared.

interface Reply {
  status: number;
  data: unknown;
}
interface PageLocalConnection {
  active: boolean;
  login(ip: string, username: string, password: string, uuid: string): Promise<boolean>;
  apiRequest(method: string, path: string): Promise<Reply>;
  onAutoFallback(listener: (address: string) => void): () => void;
}
interface PageMqttClient {
  connected: boolean;
  subscribe(topic: string): void;
  publish(topic: string, payload: unknown): boolean;
  onMessage(handler: (topic: string, payload: unknown, raw: Uint8Array) => void): () => void;
}

const pageUrl = (path: string) => new URL(`../../frontend/src/${path}`, import.meta.url).href;
const brand = JSON.parse(
  readFileSync(new URL('../../frontend/config/brand.json', import.meta.url), 'utf8'),
) as Record<string, unknown>;

let app: RunningAppliance;

before(async () => {
  // The front end's MQTT account comes from its build configuration; the appliance holds
  // LAN MQTT clients to that account.
  app = await startAppliance({
    port: 0,
    cameraNames: [],
    mqttAccount: frontEndMqttAccount(),
  });
});

after(async () => {
  await app.stop();
});

async function until(check: () => boolean, what: string, timeoutMs = 5000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

test('LAN session and LAN MQTT against the appliance', async () => {
  (globalThis as Record<string, unknown>)['__LUMENO_BUILD_CONFIG__'] = brand;
  const { LocalConnection } = (await import(pageUrl('link/localConnection.ts'))) as {
    LocalConnection: new (opts: object) => PageLocalConnection;
  };
  const { followLanSession } = (await import(pageUrl('link/lanMqttLink.ts'))) as {
    followLanSession: (local: PageLocalConnection) => {
      client: PageMqttClient;
      dispose: () => void;
    };
  };

  // The native proxy's part, played by fetch: the page hands it base64 bodies and gets them back.
  const transport = async (
    method: string,
    url: string,
    headers: Record<string, string>,
    bodyB64: string,
  ) => {
    const res = await fetch(url, {
      method,
      headers,
      ...(bodyB64 ? { body: Buffer.from(bodyB64, 'base64') } : {}),
    });
    return {
      status: res.status,
      bodyB64: Buffer.from(await res.arrayBuffer()).toString('base64'),
      headers: Object.fromEntries(res.headers),
    };
  };
  const local = new LocalConnection({ transport, probe: null });
  const ip = `${app.host}:${app.port}`;

  assert.equal(await local.login(ip, 'admin', 'admin-demo', app.uuid), true);
  const info = await local.apiRequest('GET', '/api/system/info/');
  assert.equal(info.status, 200);
  assert.equal((info.data as { serial_number: string }).serial_number, app.serial);

  const follow = followLanSession(local);
  const mqtt = follow.client;
  const received: Array<{ topic: string; payload: unknown }> = [];
  mqtt.onMessage((topic, payload) => received.push({ topic, payload }));
  mqtt.subscribe('sentrova/notification');
  mqtt.subscribe('sentrova/relay/+/state');
  // A retained relay state arrives once the subscriptions (sent together) are in place.
  app.controls.setRelayState(2, [{ channel: 0, state: false }]);
  await until(
    () => received.some((m) => m.topic === 'sentrova/relay/2/state'),
    'the retained relay state',
  );
  received.length = 0;

  app.controls.publish('sentrova/notification', { id: 41, notice_type: 'MOTION' });
  app.controls.publish('sentrova/notification', 'plain words');
  await until(() => received.length >= 2, 'two notices');
  assert.deepEqual(received.slice(0, 2), [
    { topic: 'sentrova/notification', payload: { id: 41, notice_type: 'MOTION' } },
    { topic: 'sentrova/notification', payload: 'plain words' },
  ]);

  assert.equal(mqtt.publish('sentrova/relay/1/switch', [{ channel: 0, state: true }]), true);
  await until(
    () => received.some((m) => m.topic === 'sentrova/relay/1/state'),
    'the relay state after the switch',
  );
  const state = received.find((m) => m.topic === 'sentrova/relay/1/state')?.payload as {
    channels: Array<{ channel: number; state: boolean }>;
  };
  assert.deepEqual(state.channels, [
    { channel: 0, state: true },
    { channel: 1, state: false },
  ]);
  assert.equal(app.appliance.relays.channels(1)?.[0]?.state, true);

  // The appliance's address stops answering: after three failed requests the session hands
  // the appliance back to the cloud and the MQTT client stops.
  const fallbacks: string[] = [];
  local.onAutoFallback((address) => fallbacks.push(address));
  await app.controls.loseLanAddress();
  for (let i = 0; i < 3; i++) {
    await assert.rejects(local.apiRequest('GET', '/api/system/info/'));
  }
  assert.deepEqual(fallbacks, [ip]);
  assert.equal(local.active, false);
  assert.equal(mqtt.connected, false);
  follow.dispose();
});
