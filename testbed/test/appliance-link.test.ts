import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import { startAppliance, type RunningAppliance } from '../src/appliance/index.js';
import {
  LinkProtocol,
  type FromDeviceMsg,
  type ToDeviceMsg,
} from '../src/appliance/link/protocol.js';
import { TinyRelay } from '../src/appliance/tools/tiny-relay.js';
import { TestViewer } from '../src/appliance/tools/viewer.js';
import { candidatesOf } from '../src/appliance/webrtc/sdp.js';

/** The page's side of the channel: request/response matching and reassembly of answers sent in parts. */
class PageChannel {
  readonly protocol = new LinkProtocol();
  readonly unsolicited: FromDeviceMsg[] = [];
  readonly partsSeen = new Map<string, number>();
  private readonly waiting = new Map<string, (m: FromDeviceMsg) => void>();
  private readonly parts = new Map<
    string,
    { bodies: (Buffer | undefined)[]; got: number; first: FromDeviceMsg }
  >();
  private unsolicitedWaiter: (() => void) | null = null;

  constructor(readonly viewer: TestViewer) {
    viewer.channel!.onMessage.subscribe((data) => {
      if (typeof data === 'string') return;
      const msg = this.reassemble(this.protocol.decodeFromDevice(data));
      if (!msg) return;
      const w = this.waiting.get(msg.message_id);
      if (w) {
        this.waiting.delete(msg.message_id);
        w(msg);
      } else {
        this.unsolicited.push(msg);
        this.unsolicitedWaiter?.();
      }
    });
  }

  private reassemble(msg: FromDeviceMsg): FromDeviceMsg | null {
    const api = msg.api_response;
    if (!msg.message_id || !api?.parts) return msg;
    const total = api.parts;
    let entry = this.parts.get(msg.message_id);
    if (!entry) {
      entry = { bodies: new Array<Buffer | undefined>(total).fill(undefined), got: 0, first: msg };
      this.parts.set(msg.message_id, entry);
    }
    const part = api.part ?? 0;
    if (part >= 0 && part < total && entry.bodies[part] === undefined) {
      entry.bodies[part] = Buffer.from(api.body ?? []);
      entry.got += 1;
    }
    if (entry.got < total) return null;
    this.parts.delete(msg.message_id);
    this.partsSeen.set(msg.message_id, total);
    const { part: _p, parts: _ps, ...rest } = entry.first.api_response!;
    return {
      ...entry.first,
      api_response: { ...rest, body: Buffer.concat(entry.bodies as Buffer[]) },
    };
  }

  send(msg: ToDeviceMsg, timeoutMs = 10_000): Promise<FromDeviceMsg> {
    const id = msg.message_id ?? randomUUID();
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiting.delete(id);
        reject(new Error(`no reply to ${msg.type}`));
      }, timeoutMs);
      this.waiting.set(id, (m) => {
        clearTimeout(timer);
        resolve(m);
      });
      this.viewer.channel!.send(
        Buffer.from(this.protocol.encodeToDevice({ ...msg, message_id: id })),
      );
    });
  }

  http(method: string, path: string, opts: { body?: unknown; acceptParts?: boolean } = {}) {
    return this.send({
      type: 'http_request',
      api_request: {
        method,
        url: `http://localhost${path}`,
        headers: opts.body === undefined ? {} : { 'Content-Type': 'application/json' },
        body: opts.body === undefined ? undefined : Buffer.from(JSON.stringify(opts.body)),
        accept_parts: opts.acceptParts ?? true,
      },
    });
  }

  async nextUnsolicited(timeoutMs = 10_000): Promise<FromDeviceMsg> {
    const until = Date.now() + timeoutMs;
    while (this.unsolicited.length === 0) {
      if (Date.now() > until) throw new Error('no unsolicited message');
      await new Promise<void>((resolve) => {
        this.unsolicitedWaiter = resolve;
        setTimeout(resolve, 50);
      });
    }
    return this.unsolicited.shift()!;
  }
}

let relay: TinyRelay;
let app: RunningAppliance;

async function connectPage(): Promise<{ page: PageChannel; sessionId: string }> {
  const viewer = new TestViewer(['127.0.0.1'], { video: false, data: true });
  const sessionId = randomUUID();
  const answer = await relay.request({
    type: 'offer',
    sdp: await viewer.offer(),
    session_id: sessionId,
    device_uuid: app.uuid,
    token: 'user-token',
  });
  assert.equal(answer['type'], 'answer', JSON.stringify(answer));
  const hosts = candidatesOf(String(answer['sdp'])).map((c) => c.candidate.split(' ')[4]);
  assert.ok(
    hosts.length > 0 && hosts.every((h) => h === '127.0.0.1'),
    `candidates on loopback only: ${hosts.join(', ')}`,
  );
  await viewer.answer(String(answer['sdp']));
  await viewer.waitChannelOpen();
  return { page: new PageChannel(viewer), sessionId };
}

before(async () => {
  relay = new TinyRelay();
  await relay.ready();
  app = await startAppliance({
    host: null,
    cloud: { socketBase: relay.base, secret: 'device-secret' },
    partSize: 4096,
  });
  assert.ok(await app.appliance.waitCloudConnected());
});

after(async () => {
  await app.stop();
  relay.close();
});

describe('data channel over a real peer connection', () => {
  test('the device socket names the appliance and its secret', () => {
    assert.equal(relay.deviceQuery?.get('uuid'), app.uuid);
    assert.equal(relay.deviceQuery?.get('token'), 'device-secret');
  });

  test('http_request answers: whole, in parts, and in parts on demand', async () => {
    const { page, sessionId } = await connectPage();
    try {
      const inParts = await page.http('GET', '/api/camera/');
      assert.equal(inParts.type, 'http_response');
      assert.equal(inParts.api_response!.status, 200);
      assert.ok(
        (page.partsSeen.get(inParts.message_id) ?? 0) > 1,
        'a camera list larger than a part arrives in parts',
      );
      const cameras = JSON.parse(Buffer.from(inParts.api_response!.body!).toString()) as {
        id: number;
      }[];
      assert.deepEqual(
        cameras.map((c) => c.id),
        [1, 2, 3, 4, 5, 6, 7, 8, 9],
      );
      assert.equal(inParts.api_response!.headers!['content-type'], 'application/json');

      const whole = await page.http('GET', '/api/camera/', { acceptParts: false });
      assert.equal(page.partsSeen.get(whole.message_id), undefined);
      assert.deepEqual(
        Buffer.from(whole.api_response!.body!),
        Buffer.from(inParts.api_response!.body!),
      );

      app.controls.splitEveryAnswer(true);
      const small = await page.http('GET', '/api/system/mode/');
      app.controls.splitEveryAnswer(false);
      assert.ok((page.partsSeen.get(small.message_id) ?? 0) >= 2);
      assert.deepEqual(JSON.parse(Buffer.from(small.api_response!.body!).toString()), {
        mode: 'disarm',
      });

      const missing = await page.http('GET', '/api/token/');
      assert.equal(missing.api_response!.status, 405);

      const minted = await page.http('POST', '/api/token/to_jwt/', { body: {} });
      assert.equal(minted.api_response!.status, 200);
      const tokens = JSON.parse(Buffer.from(minted.api_response!.body!).toString()) as Record<
        string,
        string
      >;
      assert.ok(tokens['access'] && tokens['refresh'] && tokens['username']);
    } finally {
      await page.viewer.close();
    }
    assert.ok(sessionId);
  });

  test('MQTT subscribe with an events filter delivers matching notices; publish and bad messages are answered', async () => {
    const { page } = await connectPage();
    try {
      const ack = await page.send({
        type: 'mqtt',
        mqtt_request: {
          action: 'subscribe',
          topic: 'sentrova/notification',
          events_filter: { importance_level: 15, include_upper_level: true },
        },
      });
      assert.equal(ack.type, 'mqtt');
      app.controls.detection();
      app.appliance.notify({
        notice_type: 'CAMERA_OFFLINE',
        importance_level: 15,
        camera: 3,
        datetime: new Date().toISOString(),
      });
      const delivered = await page.nextUnsolicited();
      assert.equal(delivered.type, 'mqtt_message');
      assert.equal(delivered.mqtt_message!.topic, 'sentrova/notification');
      const notice = JSON.parse(Buffer.from(delivered.mqtt_message!.message).toString()) as Record<
        string,
        unknown
      >;
      assert.equal(
        notice['notice_type'],
        'CAMERA_OFFLINE',
        'the level-10 detection before it was filtered out',
      );

      await page.send({
        type: 'mqtt',
        mqtt_request: { action: 'subscribe', topic: 'sentrova/relay/+/state' },
      });
      const published = await page.send({
        type: 'mqtt_message',
        mqtt_message_request: {
          topic: 'sentrova/relay/7/state',
          message: Buffer.from('{"channels":[{"channel":1,"state":true}]}'),
        },
      });
      assert.equal(published.type, 'mqtt_message');
      assert.ok(published.mqtt_message_response);
      const echoed = await page.nextUnsolicited();
      assert.equal(echoed.mqtt_message!.topic, 'sentrova/relay/7/state');

      const unknown = await page.send({ type: 'teleport' });
      assert.equal(unknown.type, 'error');
      assert.equal(typeof unknown.error!.description, 'string');
      const notStreaming = await page.send({
        type: 'stream_mode',
        stream_mode_request: { rtsp_url: 'rtsp://x', camera_id: 1 },
      });
      assert.equal(notStreaming.type, 'error');
    } finally {
      await page.viewer.close();
    }
  });

  test('a stalled channel holds requests until it resumes', async () => {
    const { page } = await connectPage();
    try {
      app.controls.stallDataChannel(true);
      let answered = false;
      const pending = page.http('GET', '/api/system/mode/').then((m) => {
        answered = true;
        return m;
      });
      await new Promise((r) => setTimeout(r, 400));
      assert.equal(answered, false);
      app.controls.stallDataChannel(false);
      assert.equal((await pending).api_response!.status, 200);
    } finally {
      app.controls.stallDataChannel(false);
      await page.viewer.close();
    }
  });

  test('offers refused with code 300, and dropped peers', async () => {
    app.controls.refuseOffers(true);
    const viewer = new TestViewer(['127.0.0.1'], { video: false, data: true });
    const sessionId = randomUUID();
    const refused = await relay.request({
      type: 'offer',
      sdp: await viewer.offer(),
      session_id: sessionId,
      device_uuid: app.uuid,
    });
    app.controls.refuseOffers(false);
    await viewer.close();
    assert.equal(refused['type'], 'error');
    assert.equal(refused['code'], 300);
    assert.equal((refused['data'] as Record<string, unknown>)['session_id'], sessionId);

    const { page } = await connectPage();
    const closed = new Promise<void>((resolve) => {
      page.viewer.channel!.stateChanged.subscribe((s) => {
        if (s === 'closed') resolve();
      });
      page.viewer.pc.connectionStateChange.subscribe((s) => {
        if (s === 'closed' || s === 'failed' || s === 'disconnected') resolve();
      });
    });
    app.controls.dropPeers();
    await closed;
    await page.viewer.close();
    assert.equal(app.appliance.cloudPeers.count, 0);
  });

  test('going offline closes the device socket; going online comes back', async () => {
    app.controls.goOffline();
    assert.equal(app.appliance.cloudConnected, false);
    app.controls.goOnline();
    assert.ok(await app.appliance.waitCloudConnected());
  });
});
