import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, test } from 'node:test';
import WebSocket from 'ws';
import { startCloud, type CloudServer } from '../src/cloud/index.ts';
import { startAppliance, type RunningAppliance } from '../src/appliance/index.js';
import { LinkProtocol } from '../src/appliance/link/protocol.js';
import { TestViewer } from '../src/appliance/tools/viewer.js';

// The appliance against the stand-in cloud itself, so the device side of the socket stays in step with it.
const OWNER = 'owner-1';
let cloud: CloudServer;
let app: RunningAppliance;
let uuid: string;

before(async () => {
  cloud = await startCloud({
    verifyToken: async (token) => {
      if (!token.startsWith('tok-')) throw new Error('bad token');
      return { sub: token.slice(4), jti: 'j'.repeat(40) };
    },
  });
  const created = cloud.registry.create({
    ownerId: OWNER,
    name: 'Cloud only',
    serialNumber: 'SV77',
  });
  uuid = created.record.uuid;
  app = await startAppliance({
    uuid,
    serial: 'SV77',
    host: null,
    cloud: { socketBase: cloud.socketUrl, secret: created.secret },
  });
  assert.ok(await app.appliance.waitCloudConnected());
});

after(async () => {
  await app.stop();
  await cloud.stop();
});

function userSocket(): Promise<{
  ws: WebSocket;
  next: (pred: (m: Record<string, unknown>) => boolean) => Promise<Record<string, unknown>>;
}> {
  const ws = new WebSocket(`${cloud.socketUrl}app_user/?token=tok-${OWNER}`);
  const seen: Record<string, unknown>[] = [];
  const waiters: {
    pred: (m: Record<string, unknown>) => boolean;
    resolve: (m: Record<string, unknown>) => void;
  }[] = [];
  ws.on('message', (data) => {
    const m = JSON.parse(data.toString()) as Record<string, unknown>;
    const i = waiters.findIndex((w) => w.pred(m));
    if (i >= 0) waiters.splice(i, 1)[0]!.resolve(m);
    else seen.push(m);
  });
  const next = (pred: (m: Record<string, unknown>) => boolean) =>
    new Promise<Record<string, unknown>>((resolve, reject) => {
      const i = seen.findIndex(pred);
      if (i >= 0) return resolve(seen.splice(i, 1)[0]!);
      const timer = setTimeout(() => reject(new Error('no such message')), 10_000);
      waiters.push({ pred, resolve: (m) => (clearTimeout(timer), resolve(m)) });
    });
  return new Promise((resolve, reject) => {
    ws.once('open', () => resolve({ ws, next }));
    ws.once('error', reject);
  });
}

test(
  'through the stand-in cloud: offer, answer, data channel, REST call; offline and online are pushed',
  { timeout: 60_000 },
  async () => {
    const { ws, next } = await userSocket();
    const viewer = new TestViewer(['127.0.0.1'], { video: false, data: true });
    try {
      const sessionId = randomUUID();
      ws.send(
        JSON.stringify({
          type: 'offer',
          sdp: await viewer.offer(),
          token: `tok-${OWNER}`,
          session_id: sessionId,
          device_uuid: uuid,
          source_type: 1,
        }),
      );
      const answer = await next((m) => m['session_id'] === sessionId);
      assert.equal(answer['type'], 'answer', JSON.stringify(answer));
      assert.equal(answer['device_uuid'], uuid);
      await viewer.answer(String(answer['sdp']));
      const dc = await viewer.waitChannelOpen();

      const protocol = new LinkProtocol();
      const reply = new Promise<ReturnType<LinkProtocol['decodeFromDevice']>>((resolve) => {
        dc.onMessage.subscribe((data) => {
          if (typeof data !== 'string') resolve(protocol.decodeFromDevice(data));
        });
      });
      dc.send(
        Buffer.from(
          protocol.encodeToDevice({
            type: 'http_request',
            message_id: 'm-1',
            api_request: {
              method: 'GET',
              url: 'http://localhost/api/system/info/',
              headers: {},
              accept_parts: true,
            },
          }),
        ),
      );
      const info = await reply;
      assert.equal(info.message_id, 'm-1');
      assert.equal(
        JSON.parse(Buffer.from(info.api_response!.body!).toString())['serial_number'],
        'SV77',
      );

      app.controls.refuseOffers(true);
      const refusedId = randomUUID();
      const second = new TestViewer(['127.0.0.1'], { video: false, data: true });
      const secondOffer = await second.offer();
      await second.close();
      ws.send(
        JSON.stringify({
          type: 'offer',
          sdp: secondOffer,
          token: `tok-${OWNER}`,
          session_id: refusedId,
          device_uuid: uuid,
        }),
      );
      const refused = await next((m) => m['session_id'] === refusedId);
      app.controls.refuseOffers(false);
      assert.equal(refused['type'], 'error');
      assert.equal(refused['code'], 300);

      app.controls.goOffline();
      const offline = await next(
        (m) =>
          m['type'] === 'device_status' &&
          (m['data'] as Record<string, unknown>)['is_online'] === false,
      );
      assert.equal((offline['data'] as Record<string, unknown>)['uuid'], uuid);
      app.controls.goOnline();
      await next(
        (m) =>
          m['type'] === 'device_status' &&
          (m['data'] as Record<string, unknown>)['is_online'] === true,
      );
    } finally {
      await viewer.close();
      ws.terminate();
    }
  },
);
