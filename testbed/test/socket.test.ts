import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startStandIns, type StandIns } from '../src/index.ts';
import { jwtPayload } from './support/aes-cbc-decrypt.ts';
import { postForm } from './support/browser-login.ts';
import { TestSocket } from './support/socket-client.ts';
import { until } from './support/until.ts';

async function accessToken(s: StandIns, email: string, password: string): Promise<string> {
  const { body } = await postForm(`${s.identity.realmBase}/protocol/openid-connect/token`, {
    grant_type: 'password',
    client_id: s.identity.clientId,
    username: email,
    password,
  });
  return body.access_token as string;
}

describe('cloud socket', () => {
  let s: StandIns;
  let annToken: string;
  let bobToken: string;
  let device: { uuid: string; secret: string };
  let bobDevice: { uuid: string; secret: string };
  const open: TestSocket[] = [];

  const userSocket = async (token: string) => {
    const socket = new TestSocket(
      `${s.cloud.socketUrl}app_user/?token=${encodeURIComponent(token)}`,
    );
    open.push(socket);
    await socket.opened();
    return socket;
  };
  const deviceSocket = async (uuid: string, secret: string) => {
    const query = new URLSearchParams({ uuid, token: secret });
    const socket = new TestSocket(`${s.cloud.socketUrl}${s.cloud.devicePath}?${query}`);
    open.push(socket);
    await socket.opened();
    return socket;
  };

  before(async () => {
    s = await startStandIns({ turn: false });
    const ann = s.createUser({ email: 'ann@example.test', password: 'ann-pass' });
    const bob = s.createUser({ email: 'bob@example.test', password: 'bob-pass' });
    device = s.createAppliance(ann.id, { name: 'Warehouse', serialNumber: 'SV100' });
    bobDevice = s.createAppliance(bob.id, { name: 'Home', serialNumber: 'SV200' });
    annToken = await accessToken(s, 'ann@example.test', 'ann-pass');
    bobToken = await accessToken(s, 'bob@example.test', 'bob-pass');
  });
  after(async () => {
    for (const socket of open) socket.close();
    await s.stop();
  });

  it('closes user sockets with a rejected token with 4001, or 4401 when asked', async () => {
    const expired = await accessToken(s, 'bob@example.test', 'bob-pass');
    s.identity.expireAccessTokens(jwtPayload(expired).sub as string);
    for (const token of ['', 'garbage', expired]) {
      const socket = new TestSocket(
        `${s.cloud.socketUrl}app_user/?token=${encodeURIComponent(token)}`,
      );
      open.push(socket);
      assert.equal((await socket.closedWith()).code, 4001, token.slice(0, 10));
    }
    s.cloud.setRejectCode(4401);
    const socket = new TestSocket(`${s.cloud.socketUrl}app_user/?token=garbage`);
    open.push(socket);
    assert.equal((await socket.closedWith()).code, 4401);
    s.cloud.setRejectCode(4001);
    bobToken = await accessToken(s, 'bob@example.test', 'bob-pass');
  });

  it('closes device sockets with a wrong secret or uuid with 4001', async () => {
    for (const [uuid, secret] of [
      [device.uuid, 'wrong'],
      [device.uuid, bobDevice.secret],
      ['unknown', device.secret],
      [device.uuid, ''],
    ] as const) {
      const query = new URLSearchParams({ uuid, token: secret });
      const socket = new TestSocket(`${s.cloud.socketUrl}device/?${query}`);
      open.push(socket);
      assert.equal((await socket.closedWith()).code, 4001);
    }
    assert.equal(s.cloud.registry.get(device.uuid)?.is_online, false);
  });

  it('pushes device status to the owner only when the appliance connects and disconnects', async () => {
    const ann = await userSocket(annToken);
    const bob = await userSocket(bobToken);
    const appliance = await deviceSocket(device.uuid, device.secret);
    const online = await ann.next((m) => m.type === 'device_status');
    assert.deepEqual(online.data, {
      uuid: device.uuid,
      name: 'Warehouse',
      serial_number: 'SV100',
      is_online: true,
      mode: 2,
    });
    const pushes = s.cloud.hub.handled.statusPushes;
    appliance.close();
    const offline = await ann.next((m) => m.type === 'device_status');
    assert.equal((offline.data as { is_online: boolean }).is_online, false);
    await until('the offline push', () => s.cloud.hub.handled.statusPushes > pushes);
    await bob.flush();
    assert.deepEqual(
      bob.pending().filter((m) => m.type === 'device_status'),
      [],
    );
  });

  it('relays offers to the appliance and routes answers and candidates back by session', async () => {
    const ann = await userSocket(annToken);
    const annSecondWindow = await userSocket(annToken);
    const appliance = await deviceSocket(device.uuid, device.secret);
    await ann.next((m) => m.type === 'device_status');

    const offer = (session: string) => ({
      type: 'offer',
      sdp: `v=0 offer ${session}`,
      token: annToken,
      session_id: session,
      device_uuid: device.uuid,
      source_type: 1,
    });
    ann.send(offer('s-1'));
    annSecondWindow.send(offer('s-2'));
    const first = await appliance.next((m) => m.session_id === 's-1');
    const second = await appliance.next((m) => m.session_id === 's-2');
    assert.equal(first.sdp, 'v=0 offer s-1');
    assert.equal(typeof first.user_channel, 'string');
    assert.notEqual(first.user_channel, second.user_channel);

    const fromDevices = s.cloud.hub.handled.fromDevices;
    appliance.send({
      type: 'answer',
      sdp: 'v=0 answer s-2',
      session_id: 's-2',
      user_channel: second.user_channel,
    });
    appliance.send({
      type: 'candidate',
      candidate: 'candidate:1 1 udp 1 127.0.0.1 5000 typ host',
      sdpMid: '0',
      sdpMLineIndex: 0,
      session_id: 's-1',
      user_channel: first.user_channel,
    });
    appliance.send({
      type: 'answer',
      sdp: 'v=0 answer s-1',
      session_id: 's-1',
      user_channel: first.user_channel,
    });

    const answerTwo = await annSecondWindow.next((m) => m.type === 'answer');
    assert.deepEqual(answerTwo, {
      type: 'answer',
      sdp: 'v=0 answer s-2',
      session_id: 's-2',
      device_uuid: device.uuid,
    });
    const candidate = await ann.next((m) => m.type === 'candidate');
    assert.equal(candidate.session_id, 's-1');
    assert.equal(candidate.user_channel, undefined);
    const answerOne = await ann.next((m) => m.type === 'answer');
    assert.equal(answerOne.session_id, 's-1');
    await until('the three replies', () => s.cloud.hub.handled.fromDevices >= fromDevices + 3);
    await ann.flush();
    await annSecondWindow.flush();
    const signalling = (m: Record<string, unknown>) => m.type !== 'device_status';
    assert.deepEqual(ann.pending().filter(signalling), []);
    assert.deepEqual(annSecondWindow.pending().filter(signalling), []);

    ann.send(offer('s-5'));
    for (const n of [1, 2, 3]) {
      ann.send({
        type: 'candidate',
        candidate: `candidate:${n}`,
        session_id: 's-5',
        device_uuid: device.uuid,
        token: annToken,
      });
    }
    const arrived = [
      await appliance.next(),
      await appliance.next(),
      await appliance.next(),
      await appliance.next(),
    ];
    assert.deepEqual(
      arrived.map((m) => (m.type === 'offer' ? 'offer' : m.candidate)),
      ['offer', 'candidate:1', 'candidate:2', 'candidate:3'],
      'candidates never overtake their offer',
    );
    assert.ok(arrived.every((m) => m.user_channel === first.user_channel));
    appliance.close();
    await ann.next((m) => m.type === 'device_status');
  });

  it('keeps appliances from reaching users of other accounts', async () => {
    const ann = await userSocket(annToken);
    const bob = await userSocket(bobToken);
    const foreign = await deviceSocket(bobDevice.uuid, bobDevice.secret);
    const own = await deviceSocket(device.uuid, device.secret);
    ann.send({
      type: 'offer',
      sdp: 'v=0',
      token: annToken,
      session_id: 's-3',
      device_uuid: device.uuid,
    });
    const relayed = await own.next();
    const dropped = s.cloud.hub.handled.devicesDropped;
    foreign.send({
      type: 'answer',
      sdp: 'v=0 spoofed',
      session_id: 's-3',
      user_channel: relayed.user_channel,
    });
    bob.send({
      type: 'offer',
      sdp: 'v=0',
      token: bobToken,
      session_id: 's-4',
      device_uuid: bobDevice.uuid,
    });
    await foreign.next((m) => m.session_id === 's-4');
    await until(
      'the spoofed answer to be dropped',
      () => s.cloud.hub.handled.devicesDropped > dropped,
    );
    await ann.flush();
    assert.deepEqual(
      ann.pending().filter((m) => m.type === 'answer'),
      [],
    );
    own.close();
    foreign.close();
  });

  it('answers offers it cannot deliver with an error carrying the session', async () => {
    const ann = await userSocket(annToken);
    const cases: [Record<string, unknown>, number][] = [
      [
        { type: 'offer', sdp: 'v=0', token: annToken, session_id: 'e-1', device_uuid: device.uuid },
        503,
      ],
      [
        {
          type: 'offer',
          sdp: 'v=0',
          token: annToken,
          session_id: 'e-2',
          device_uuid: bobDevice.uuid,
        },
        404,
      ],
      [
        { type: 'offer', sdp: 'v=0', token: 'stale', session_id: 'e-3', device_uuid: device.uuid },
        300,
      ],
      [
        { type: 'offer', sdp: 'v=0', token: bobToken, session_id: 'e-4', device_uuid: device.uuid },
        300,
      ],
      [{ type: 'offer', sdp: 'v=0', token: annToken, session_id: 'e-5' }, 400],
    ];
    for (const [message, code] of cases) {
      ann.send(message);
      const error = await ann.next(
        (m) => m.type === 'error' && m.session_id === message.session_id,
      );
      assert.equal(error.code, code, String(message.session_id));
      assert.equal(typeof error.error, 'string');
      assert.equal((error.data as { session_id: string }).session_id, message.session_id);
    }
  });

  it('lets the control API drop sockets and set an appliance online', async () => {
    const annSub = jwtPayload(annToken).sub as string;
    const before = s.cloud.hub.userSocketCount(annSub);
    const ann = await userSocket(annToken);
    assert.equal(s.cloud.hub.userSocketCount(annSub), before + 1);
    const appliance = await deviceSocket(device.uuid, device.secret);
    await ann.next((m) => m.type === 'device_status');
    assert.equal(s.cloud.hub.isDeviceConnected(device.uuid), true);
    const control = (path: string, body: unknown, token = s.control!.token) =>
      fetch(`${s.control!.url}${path}`, {
        method: 'POST',
        headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
        body: JSON.stringify(body),
      });
    assert.equal((await control('/sockets/drop', {}, 'wrong')).status, 401);
    assert.equal(ann.closed, undefined);

    const dropped = await control('/sockets/drop', {
      kind: 'device',
      device_uuid: device.uuid,
      code: 1001,
    });
    assert.deepEqual(await dropped.json(), { dropped: 1 });
    assert.equal((await appliance.closedWith()).code, 1001);
    assert.equal(s.cloud.hub.isDeviceConnected(device.uuid), false);
    assert.equal(
      ((await ann.next((m) => m.type === 'device_status')).data as { is_online: boolean })
        .is_online,
      false,
    );

    const online = await control(`/appliances/${device.uuid}/online`, { online: true });
    assert.equal(online.status, 200);
    assert.equal(
      ((await ann.next((m) => m.type === 'device_status')).data as { is_online: boolean })
        .is_online,
      true,
    );

    await control('/sockets/drop', { kind: 'user' });
    assert.equal((await ann.closedWith()).code, 1006);
    // The hub forgets the socket when its side of the close has run.
    await until('the hub to forget the socket', () => s.cloud.hub.userSocketCount() === 0);
  });
});
