import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loggedSince, logMark } from '../testing/linkFakes';
import { answerAndOpen, managerRig, type Rig } from '../testing/managerFakes';
import { newPageSlot, type PageSlot } from './pageSlot';
import { utf8 } from './bytes';
import { DROPPED_TEXT, NOT_AUTHORIZED_TEXT, OFFLINE_TEXT } from './connectionManager';

let rig: Rig;
let pageSlot: PageSlot;

beforeEach(() => {
  vi.useFakeTimers();
  pageSlot = newPageSlot();
  rig = managerRig(pageSlot);
});

afterEach(() => {
  rig.manager.teardown();
  vi.useRealTimers();
});

const settle = () => vi.advanceTimersByTimeAsync(0);

async function connected() {
  await rig.manager.connect('tok-1', 'dev-1');
  return answerAndOpen(rig);
}

describe('handshake', () => {
  it('walks offering → answered → pc-connected and loads the appliance once the channel opens', async () => {
    await rig.manager.connect('tok-1', 'dev-1');
    expect(rig.manager.state).toBe('offering');
    expect(rig.socket.lastOffer()).toMatchObject({
      type: 'offer',
      token: 'tok-1',
      device_uuid: 'dev-1',
      session_id: rig.manager.sessionId,
      source_type: 1,
    });
    const { channel } = await answerAndOpen(rig);
    expect(rig.manager.state).toBe('pc-connected');
    expect(channel.binaryType).toBe('arraybuffer');
    expect(channel.subscriptions()).toEqual([
      'sentrova/event/seen',
      'intercom/call/+',
      'sentrova/notification',
      'sentrova/relay/+/state',
    ]);
    expect(channel.requests().map((r) => r.url)).toEqual(
      expect.arrayContaining([
        'http://localhost/api/camera/',
        'http://localhost/api/auth/user/permissions/codenames/',
        'http://localhost/api/recorder/recording_status/',
        'http://localhost/api/system/config/',
        'http://localhost/api/system/mode/',
      ]),
    );
    expect(rig.hooks.loadFeed).toHaveBeenCalledTimes(1);
    expect(rig.devices.loading.get('dev-1')).toBe(false);
  });

  it.each([
    ['camera metadata', 15_000, 'http://localhost/api/camera/', 1],
    ['arming mode', 20_000, 'http://localhost/api/system/mode/', 1],
  ])('refreshes %s every %i ms', async (_name, every, url, perTick) => {
    const { channel } = await connected();
    const count = () => channel.requests().filter((r) => r.url === url).length;
    const before = count();
    await vi.advanceTimersByTimeAsync(every - 1);
    expect(count()).toBe(before);
    await vi.advanceTimersByTimeAsync(1);
    expect(count()).toBe(before + perTick);
  });

  it('refreshes stale previews every 30 s through the injected hook', async () => {
    await connected();
    await vi.advanceTimersByTimeAsync(29_999);
    expect(rig.hooks.refreshStalePreviews).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(rig.hooks.refreshStalePreviews).toHaveBeenCalledTimes(1);
  });
});

describe('answers', () => {
  it('a second answer for the same offer is ignored without error', async () => {
    await rig.manager.connect('tok-1', 'dev-1');
    const offer = rig.socket.lastOffer();
    const frame = { type: 'answer', sdp: 'v=0\r\nx', session_id: offer.session_id };
    rig.socket.push(frame);
    rig.socket.push(frame);
    await settle();
    expect(rig.peer().remoteDescriptions).toHaveLength(1);
    expect(rig.manager.state).toBe('answered');
    expect(rig.manager.lastError).toBe('');
  });

  it('an engine refusing a racing answer as "wrong state" is logged, not an error', async () => {
    await rig.manager.connect('tok-1', 'dev-1');
    rig.peer().rejectNextAnswer = true;
    const mark = logMark();
    rig.socket.push({ type: 'answer', sdp: 'v=0', session_id: rig.manager.sessionId });
    await settle();
    expect(loggedSince(mark, 'Duplicate SDP answer ignored (race / re-send)')).toHaveLength(1);
    expect(rig.manager.state).toBe('offering');
    expect(rig.devices.failed.get('dev-1')).toBe(false);
  });

  it('an answer for an old session id is dropped before it is counted', async () => {
    await rig.manager.connect('tok-1', 'dev-1');
    const old = rig.manager.sessionId;
    await rig.manager.reconnect('tok-1', 'dev-1');
    rig.socket.push({ type: 'answer', sdp: 'v=0', session_id: old, device_uuid: 'dev-1' });
    await settle();
    expect(rig.peer().remoteDescriptions).toHaveLength(0);
    expect(rig.manager.signalingMessagesIn).toBe(0);
    expect(rig.manager.state).toBe('offering');
  });

  it('a frame for another appliance without a session id is dropped', async () => {
    await rig.manager.connect('tok-1', 'dev-1');
    rig.socket.push({ type: 'answer', sdp: 'v=0', device_uuid: 'dev-2' });
    await settle();
    expect(rig.manager.signalingMessagesIn).toBe(0);
    expect(rig.peer().remoteDescriptions).toHaveLength(0);
  });
});

describe('offer refused with code 300', () => {
  const refuse = () =>
    rig.socket.push({ type: 'error', code: 300, error: 'x', session_id: rig.manager.sessionId });

  it('flips the source type once, then shows the not-authorised text', async () => {
    rig.refreshOutcome = 'failed';
    await rig.manager.connect('tok-1', 'dev-1');
    refuse();
    await vi.advanceTimersByTimeAsync(50);
    expect(rig.sourceType).toBe(2);
    expect(rig.socket.offers()).toHaveLength(2);
    expect(rig.socket.lastOffer().source_type).toBe(2);

    refuse();
    await vi.advanceTimersByTimeAsync(5000);
    expect(rig.manager.state).toBe('error');
    expect(rig.manager.lastError).toBe(NOT_AUTHORIZED_TEXT);
    expect(rig.devices.failed.get('dev-1')).toBe(true);
    expect(rig.sourceType).toBe(2);
    expect(rig.socket.offers()).toHaveLength(2);
  });

  it('first spends one shared token refresh and retries with the renewed token', async () => {
    rig.refreshOutcome = 'ok';
    await rig.manager.connect('tok-1', 'dev-1');
    refuse();
    await vi.advanceTimersByTimeAsync(50);
    expect(rig.refreshes).toBe(1);
    expect(rig.sourceType).toBe(1);
    expect(rig.socket.lastOffer().token).toBe('tok-refreshed-1');

    refuse();
    await vi.advanceTimersByTimeAsync(50);
    expect(rig.refreshes).toBe(1);
    expect(rig.sourceType).toBe(2);

    refuse();
    await vi.advanceTimersByTimeAsync(50);
    expect(rig.manager.lastError).toBe(NOT_AUTHORIZED_TEXT);
    expect(rig.socket.offers()).toHaveLength(3);
  });

  it('an error naming another session in its data changes nothing', async () => {
    await rig.manager.connect('tok-1', 'dev-1');
    rig.socket.push({ type: 'error', code: 300, error: 'x', data: { session_id: 'other' } });
    await vi.advanceTimersByTimeAsync(1000);
    expect(rig.sourceType).toBe(1);
    expect(rig.socket.offers()).toHaveLength(1);
  });
});

describe('retry budget', () => {
  const failOnce = async () => {
    rig.peer().setState('failed');
    await settle();
  };

  it('four retries follow failures (1.5 s, then 3 s); the next failure surfaces the error', async () => {
    await rig.manager.connect('tok-1', 'dev-1');
    const delays = [1500, 3000, 3000, 3000];
    for (const delay of delays) {
      const offers = rig.socket.offers().length;
      await failOnce();
      expect(rig.manager.state).toBe('pc-failed');
      await vi.advanceTimersByTimeAsync(delay - 1);
      expect(rig.socket.offers()).toHaveLength(offers);
      await vi.advanceTimersByTimeAsync(1);
      expect(rig.socket.offers()).toHaveLength(offers + 1);
    }
    const mark = logMark();
    await failOnce();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(loggedSince(mark, 'pc auto-retry exhausted, surfacing error')).toHaveLength(1);
    expect(rig.socket.offers()).toHaveLength(5);
    expect(rig.devices.failed.get('dev-1')).toBe(true);
  });

  it.each([
    ['30 s of stable connection restores the budget', 30_000, 5],
    ['29.9 s of connection does not', 29_900, 1],
  ])('%s', async (_name, stableMs, retriesAfter) => {
    await rig.manager.connect('tok-1', 'dev-1');
    for (let i = 0; i < 4; i++) {
      await failOnce();
      await vi.advanceTimersByTimeAsync(3000);
    }
    rig.peer().setState('connected');
    await vi.advanceTimersByTimeAsync(stableMs);
    const offers = rig.socket.offers().length;
    for (let i = 0; i < 5; i++) {
      await failOnce();
      await vi.advanceTimersByTimeAsync(3000);
    }
    expect(rig.socket.offers().length - offers).toBe(retriesAfter - 1);
  });

  it('retries read the stored token afresh', async () => {
    await rig.manager.connect('tok-1', 'dev-1');
    rig.storedToken = 'tok-2';
    await failOnce();
    await vi.advanceTimersByTimeAsync(1500);
    expect(rig.socket.lastOffer().token).toBe('tok-2');
  });

  it('a retry timer that fires after a switch to another appliance does nothing for the old one', async () => {
    await rig.manager.connect('tok-1', 'dev-1');
    await failOnce();
    await rig.manager.connect('tok-1', 'dev-2');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(rig.socket.offers().map((o) => o.device_uuid)).toEqual(['dev-1', 'dev-2']);
  });
});

describe('grace window and watchdog', () => {
  it.each([
    ['peer state', (p: ReturnType<Rig['peer']>) => p.setState('connected')],
    ['ICE state only', (p: ReturnType<Rig['peer']>) => p.setIce('connected')],
  ])(
    'a drop that heals within 8 s (%s) keeps the session without a new offer',
    async (_n, heal) => {
      const { peer } = await connected();
      peer.setState('disconnected');
      await vi.advanceTimersByTimeAsync(7000);
      heal(peer);
      await vi.advanceTimersByTimeAsync(20_000);
      expect(rig.manager.state).toBe('pc-connected');
      expect(rig.socket.offers()).toHaveLength(1);
      expect(peer.closed).toBe(false);
    },
  );

  it('a drop still down after 8 s fails the peer and retries', async () => {
    const { peer } = await connected();
    peer.setState('disconnected');
    await vi.advanceTimersByTimeAsync(7999);
    expect(rig.manager.state).toBe('pc-connected');
    await vi.advanceTimersByTimeAsync(1);
    expect(rig.manager.state).toBe('pc-failed');
    expect(rig.manager.lastError).toBe(DROPPED_TEXT);
    expect(peer.closed).toBe(true);
    await vi.advanceTimersByTimeAsync(1500);
    expect(rig.socket.offers()).toHaveLength(2);
  });

  it('the grace window stops the periodic refreshes', async () => {
    const { peer, channel } = await connected();
    peer.setState('disconnected');
    const before = channel.requests().length;
    await vi.advanceTimersByTimeAsync(7000);
    expect(channel.requests()).toHaveLength(before);
  });

  it('a peer still connecting after 25 s is recycled', async () => {
    await rig.manager.connect('tok-1', 'dev-1');
    const peer = rig.peer();
    peer.setState('connecting');
    await vi.advanceTimersByTimeAsync(24_999);
    expect(rig.manager.state).toBe('pc-connecting');
    await vi.advanceTimersByTimeAsync(1);
    expect(rig.manager.state).toBe('pc-failed');
    expect(peer.closed).toBe(true);
    await vi.advanceTimersByTimeAsync(1500);
    expect(rig.socket.offers()).toHaveLength(2);
  });
});

describe('wake', () => {
  it.each([
    ['within 35 s of the offer leaves the handshake alone', 34_000, 1],
    ['after 35 s rebuilds it', 36_000, 2],
  ])('a wake %s', async (_n, at, offers) => {
    await rig.manager.connect('tok-1', 'dev-1');
    rig.peer().setState('connecting');
    // keep the watchdog out of the picture
    rig.peer().setState('new');
    rig.manager.state = 'offering';
    await vi.advanceTimersByTimeAsync(at);
    const wake = rig.manager.handleWake('timer-gap ~40s');
    await vi.advanceTimersByTimeAsync(1000);
    expect(rig.socket.offers()).toHaveLength(offers);
    await vi.advanceTimersByTimeAsync(15_000);
    await wake;
  });

  it('a channel that answers the probe survives the wake', async () => {
    await connected();
    const mark = logMark();
    await rig.manager.handleWake('online');
    expect(loggedSince(mark, 'handleWake: DC survived, keeping session')).toHaveLength(1);
    expect(rig.socket.offers()).toHaveLength(1);
  });

  it('wakes closer than 10 s apart are handled once', async () => {
    const { channel } = await connected();
    channel.reply = null;
    const mark = logMark();
    void rig.manager.handleWake('a');
    void rig.manager.handleWake('b');
    await vi.advanceTimersByTimeAsync(5000);
    expect(loggedSince(mark, 'WebRTC handleWake')).toEqual(['a']);
  });
});

describe('switching appliance during the socket wait', () => {
  it('abandons the first attempt when the socket opens', async () => {
    rig.socket.state = 'connecting';
    const first = rig.manager.connect('tok-1', 'dev-1');
    expect(rig.manager.state).toBe('no-signaling');
    expect(rig.socket.kick).toHaveBeenCalledWith('WebRTC.connect waiting');
    await vi.advanceTimersByTimeAsync(1000);
    const second = rig.manager.connect('tok-1', 'dev-2');
    await vi.advanceTimersByTimeAsync(1000);
    rig.socket.state = 'open';
    await vi.advanceTimersByTimeAsync(500);
    await Promise.all([first, second]);
    expect(rig.socket.offers().map((o) => o.device_uuid)).toEqual(['dev-2']);
    expect(rig.peers).toHaveLength(1);
    expect(rig.manager.deviceUuid).toBe('dev-2');
  });

  it('a socket that never opens ends in no-signaling with its last state', async () => {
    rig.socket.state = 'closed';
    const attempt = rig.manager.connect('tok-1', 'dev-1');
    await vi.advanceTimersByTimeAsync(30_000);
    await attempt;
    expect(rig.manager.state).toBe('no-signaling');
    expect(rig.manager.lastError).toBe('User-app WebSocket never opened (last state: closed).');
    expect(rig.devices.failed.get('dev-1')).toBe(true);
  });
});

describe('MQTT routing', () => {
  it('relay state of relay 3 reaches relay listeners, late ones too, and is no unseen event', async () => {
    const { channel } = await connected();
    const early = vi.fn();
    rig.manager.addRelayStateListener(early);
    channel.mqtt('sentrova/relay/3/state', { state: 'on' });
    const late = vi.fn();
    rig.manager.addRelayStateListener(late);
    expect(early).toHaveBeenCalledWith('sentrova/relay/3/state', { state: 'on' });
    expect(late).toHaveBeenCalledWith('sentrova/relay/3/state', { state: 'on' });
    expect(rig.hooks.pushNotice).not.toHaveBeenCalled();
    expect(rig.hooks.markEventsSeen).not.toHaveBeenCalled();
  });

  it('a throwing relay listener does not keep the state from the others', async () => {
    const { channel } = await connected();
    const other = vi.fn();
    rig.manager.addRelayStateListener(() => {
      throw new Error('boom');
    });
    rig.manager.addRelayStateListener(other);
    channel.mqtt('sentrova/relay/1/state', { state: 'off' });
    expect(other).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['intercom call state', 'intercom/call/7', { state: 'ringing' }, 'intercomCallState'],
    ['seen marks', 'sentrova/event/seen', { event_ids: [1, 2], is_seen: true }, 'markEventsSeen'],
    ['notices', 'sentrova/notification', { id: 5, notice_type: 'MOTION' }, 'pushNotice'],
  ] as const)('%s go to their reader', async (_n, topic, payload, hook) => {
    const { channel } = await connected();
    channel.mqtt(topic, payload);
    expect(rig.hooks[hook]).toHaveBeenCalledTimes(1);
  });

  it('a muted appliance still feeds the intercom handler but not the events list', async () => {
    rig.devices.muted.add('dev-1');
    const { channel } = await connected();
    channel.mqtt('sentrova/notification', { id: 9, notice_type: 'DOORBELL' });
    expect(rig.hooks.intercomNotice).toHaveBeenCalledWith('dev-1', {
      id: 9,
      notice_type: 'DOORBELL',
    });
    expect(rig.hooks.pushNotice).not.toHaveBeenCalled();
  });

  it('a payload that is not JSON is logged and goes nowhere', async () => {
    const { channel } = await connected();
    const mark = logMark();
    channel.mqtt('sentrova/notification', 'not {json');
    expect(loggedSince(mark, 'MQTT message not JSON — ignored')).toHaveLength(1);
    for (const hook of ['pushNotice', 'intercomNotice', 'intercomCallState'] as const)
      expect(rig.hooks[hook]).not.toHaveBeenCalled();
  });

  it('a raw listener receives the bytes of its topic, JSON or not', async () => {
    const { channel } = await connected();
    const raw = vi.fn();
    expect(rig.manager.subscribeRawTopic('conference/tunnel/1', raw)).toBe(true);
    channel.mqtt('conference/tunnel/1', '\u0001binary');
    expect(new TextDecoder().decode(raw.mock.calls[0]![0] as Uint8Array)).toBe('\u0001binary');
  });

  it('a camera notice refreshes the camera metadata; an arm notice the arming mode', async () => {
    const { channel } = await connected();
    const count = (url: string) => channel.requests().filter((r) => r.url === url).length;
    const cams = count('http://localhost/api/camera/');
    const mode = count('http://localhost/api/system/mode/');
    channel.mqtt('sentrova/notification', { notice_type: 'camera_disconnected' });
    channel.mqtt('sentrova/notification', { notice_type: 'SYSTEM_ARM' });
    expect(count('http://localhost/api/camera/')).toBe(cams + 1);
    expect(count('http://localhost/api/system/mode/')).toBe(mode + 1);
  });

  it('a rejected wildcard relay subscription falls back to per-relay topics', async () => {
    const { channel } = await connected();
    const wildcard = channel.sent.find((m) => m.mqtt_request?.topic === 'sentrova/relay/+/state')!;
    channel.deliver({ type: 'error', message_id: wildcard.message_id, error: { code: 405 } });
    rig.manager.registerRelayStateTopics(['sentrova/relay/2/']);
    rig.manager.addRelayStateListener(vi.fn());
    const relayTopics = channel.subscriptions().filter((t) => t.startsWith('sentrova/relay/'));
    expect(relayTopics).toEqual([
      'sentrova/relay/+/state',
      'sentrova/relay/2/state',
      'sentrova/relay/2/state',
    ]);
  });
});

describe('a data channel that stalls mid-request', () => {
  it('rebuilds once, repeats the reads on the new channel and rejects the timed-out write', async () => {
    const { channel } = await connected();
    channel.reply = null; // the appliance stops answering
    await vi.advanceTimersByTimeAsync(61_000);
    const offers = rig.socket.offers().length;
    // the write times out first: it alone starts the rebuild, the reads are cut off by it
    const write = rig.manager.apiRequest('POST', '/api/door/open/', {}, {}, 5000);
    const writeResult = write.catch((e: unknown) => e);
    const reads = [1, 2, 3].map((n) =>
      rig.manager.apiRequest('GET', `/api/read/${n}/`, undefined, {}, 5000),
    );
    await vi.advanceTimersByTimeAsync(5000);
    expect(rig.socket.offers()).toHaveLength(offers + 1);

    const next = await answerAndOpen(rig);
    await vi.advanceTimersByTimeAsync(200);
    const results = await Promise.all(reads);
    expect(results.map((r) => r.status)).toEqual([200, 200, 200]);
    expect((await writeResult) as Error).toMatchObject({
      message: 'APIRequest timed out: POST http://localhost/api/door/open/',
    });
    expect(next.channel.requests().filter((r) => r.method === 'POST')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(rig.socket.offers()).toHaveLength(offers + 1);
  });
});

describe('disconnect', () => {
  it('leaves nothing pending: requests reject, a socket wait ends, timers stop', async () => {
    const { channel } = await connected();
    channel.reply = null;
    const pending = rig.manager.apiRequest('GET', '/api/slow/').catch((e: unknown) => e);
    rig.manager.disconnect();
    expect(((await pending) as Error).message).toBe('Device error 0: disconnected');
    expect(rig.manager.state).toBe('idle');
    expect(rig.devices.currentDeviceUuid).toBeNull();

    rig.socket.state = 'connecting';
    let settled = false;
    void rig.manager.connect('tok-1', 'dev-1').then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(1000);
    rig.manager.disconnect();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(settled).toBe(true);
    rig.socket.state = 'open';
    await vi.advanceTimersByTimeAsync(120_000);
    expect(rig.socket.offers()).toHaveLength(1);
    expect(rig.manager.state).toBe('idle');
  });

  it('a replaced instance refuses to connect', async () => {
    rig.manager.teardown();
    const mark = logMark();
    await rig.manager.connect('tok-1', 'dev-1');
    expect(loggedSince(mark, 'WebRTC.connect refused — this instance was replaced')).toHaveLength(
      1,
    );
    expect(rig.socket.offers()).toHaveLength(0);
  });
});

describe('local-only mode', () => {
  it.each([['offline in the cloud', () => rig.devices.offline.add('dev-1')]])(
    '%s and found on the LAN: connected with requests on the LAN road',
    async (_n, arrange) => {
      arrange();
      rig.lan.reachable = true;
      await rig.manager.connect('tok-1', 'dev-1');
      expect(rig.manager.state).toBe('pc-connected');
      expect(rig.peers).toHaveLength(0);
      expect(rig.lan.apiRequest).toHaveBeenCalledWith(
        'GET',
        'http://localhost/api/system/config/',
        undefined,
        {},
        10000,
      );
    },
  );

  it('offline in the cloud and not on the LAN: error with the offline text', async () => {
    rig.devices.offline.add('dev-1');
    await rig.manager.connect('tok-1', 'dev-1');
    expect(rig.manager.state).toBe('error');
    expect(rig.manager.lastError).toBe(OFFLINE_TEXT);
  });

  it('concurrent local-only attempts for one appliance share one try', async () => {
    await Promise.all([
      rig.manager.tryLocalOnlyConnect('dev-1'),
      rig.manager.tryLocalOnlyConnect('dev-1'),
    ]);
    expect(rig.lan.tryConnect).toHaveBeenCalledTimes(1);
  });

  it('publishes take the LAN MQTT client while the LAN session serves the appliance', async () => {
    rig.devices.offline.add('dev-1');
    rig.lan.reachable = true;
    await rig.manager.connect('tok-1', 'dev-1');
    expect(rig.manager.publishMqtt('sentrova/relay/1/set', { on: true })).toBe(true);
    rig.manager.registerRelayStateTopics(['sentrova/relay/4']);
    expect(rig.lanPublished).toEqual(['sentrova/relay/1/set']);
    expect(rig.lanSubscribed).toEqual(['sentrova/relay/4/state']);
  });

  it('publishes take the channel while the LAN broker is not connected yet', async () => {
    const { channel } = await connected();
    rig.lan.active = true;
    rig.lan.deviceUuid = 'dev-1';
    rig.lanMqttConnected = false;
    expect(rig.manager.publishMqtt('sentrova/relay/1/set', { on: true })).toBe(true);
    expect(rig.lanPublished).toEqual([]);
    expect(channel.sent.at(-1)?.mqtt_message_request?.topic).toBe('sentrova/relay/1/set');
  });
});

describe('LAN tokens minted over the channel', () => {
  it.each([
    [
      'a 2xx answer with tokens',
      { status: 200, body: { access: 'a1', refresh: 'r1', username: 'owner' } },
      { access: 'a1', refresh: 'r1', username: 'owner' },
    ],
    ['a 2xx answer without an access token', { status: 200, body: { detail: 'x' } }, null],
    ['a refusal', { status: 403, body: { detail: 'not yours' } }, null],
    ['a body that is not JSON', { status: 200, body: '<html>' }, null],
  ])('%s', async (_n, reply, expected) => {
    await rig.manager.connect('tok-1', 'dev-1');
    const { channel } = await answerAndOpen(rig, (req) =>
      req.api_request?.url.includes('to_jwt') ? reply : { status: 200, body: {} },
    );
    expect(await rig.manager.mintLanTokens('dev-1')).toEqual(expected);
    const req = channel.sent.find((m) => m.api_request?.url.includes('to_jwt'))!.api_request!;
    expect([req.method, req.url, req.headers]).toEqual([
      'POST',
      'http://127.0.0.1/api/token/to_jwt/',
      { 'Content-Type': 'application/json' },
    ]);
  });

  it('mints nothing for another appliance or without an open channel', async () => {
    await rig.manager.connect('tok-1', 'dev-1');
    expect(await rig.manager.mintLanTokens('dev-1')).toBeNull();
    await answerAndOpen(rig);
    expect(await rig.manager.mintLanTokens('dev-2')).toBeNull();
  });
});

describe('replacement guard', () => {
  it('a second manager in the page tears the first down', async () => {
    const { peer } = await connected();
    const first = rig;
    rig = managerRig(pageSlot);
    expect(peer.closed).toBe(true);
    expect(first.manager.state).toBe('idle');
    expect(first.wake).toBeNull();
    await first.manager.connect('tok-1', 'dev-1');
    expect(first.socket.offers()).toHaveLength(1);
  });
});

describe('useDevice', () => {
  it.each([
    ['another appliance', 'dev-2', 'pc-connected', 2],
    ['a dead session of this appliance', 'dev-1', 'pc-failed', 2],
    ['a live session of this appliance', 'dev-1', 'pc-connected', 1],
  ] as const)('on mount with %s', async (_n, uuid, state, offers) => {
    await connected();
    rig.manager.state = state;
    rig.manager.useDevice(uuid);
    await settle();
    expect(rig.socket.offers()).toHaveLength(offers);
    expect(rig.devices.lastConnected).toBe(uuid);
  });

  it('reconnect uses the stored token, and without one only logs', async () => {
    const device = rig.manager.useDevice('dev-1');
    await settle();
    rig.storedToken = 'tok-9';
    await device.reconnect();
    expect(rig.socket.lastOffer().token).toBe('tok-9');

    rig.storedToken = null;
    const fresh = managerRig();
    fresh.storedToken = null;
    const mark = logMark();
    const none = fresh.manager.useDevice('dev-1');
    await settle();
    await none.reconnect();
    expect(loggedSince(mark, 'reconnect: no access token available')).toHaveLength(1);
    expect(fresh.socket.offers()).toHaveLength(0);
    rig = fresh;
  });

  it('an appliance coming back online reconnects; one going offline is marked failed', async () => {
    const device = rig.manager.useDevice('dev-1');
    await settle();
    await device.onlineChanged(false, true);
    expect(rig.socket.offers()).toHaveLength(2);
    rig.manager.state = 'pc-failed';
    rig.devices.offline.add('dev-1');
    device.listChanged();
    expect(rig.devices.failed.get('dev-1')).toBe(true);
  });
});

describe('wake signals', () => {
  it('a page wake after a long-lived session probes the channel', async () => {
    await connected();
    await vi.advanceTimersByTimeAsync(40_000);
    const mark = logMark();
    rig.wake?.('timer-gap ~90s');
    await vi.advanceTimersByTimeAsync(100);
    expect(loggedSince(mark, 'WebRTC handleWake')).toEqual(['timer-gap ~90s']);
    expect(loggedSince(mark, 'handleWake: DC survived, keeping session')).toHaveLength(1);
  });
});

describe('camera list', () => {
  const camera = (id: number, extra: Record<string, unknown> = {}) => ({
    id,
    name: `c${id}`,
    ...extra,
  });

  it('loads the list once the channel opens, dropping inline images', async () => {
    await rig.manager.connect('tok-1', 'dev-1');
    await answerAndOpen(rig, (req) =>
      req.api_request?.url === 'http://localhost/api/camera/'
        ? { status: 200, body: [camera(1, { image: 'data:image/jpeg;base64,AA' }), camera(2)] }
        : { status: 200, body: {} },
    );
    expect(rig.devices.cameras).toEqual([camera(1), camera(2)]);
    expect(rig.hooks.startPreviewChains).toHaveBeenCalledWith(3);
  });

  it('applies a changed camera set only when two refreshes agree', async () => {
    let list = [camera(1), camera(2)];
    await rig.manager.connect('tok-1', 'dev-1');
    await answerAndOpen(rig, (req) =>
      req.api_request?.url === 'http://localhost/api/camera/'
        ? { status: 200, body: list }
        : { status: 200, body: {} },
    );
    list = [camera(1, { name: 'renamed' }), camera(3)];
    await vi.advanceTimersByTimeAsync(15_000);
    expect(rig.devices.cameras.map((c) => c.id)).toEqual([1, 2]);
    expect(rig.devices.cameras[0]!.name).toBe('renamed');
    await vi.advanceTimersByTimeAsync(15_000);
    expect(rig.devices.cameras.map((c) => c.id)).toEqual([1, 3]);
    expect(rig.hooks.stopLiveSessions).toHaveBeenCalledWith([2]);
  });

  it('a 403 on the list sets the camera-list error', async () => {
    await rig.manager.connect('tok-1', 'dev-1');
    await answerAndOpen(rig, () => ({ status: 403, body: { detail: 'no' } }));
    expect(rig.devices.cameraListError).toBe('403');
  });
});

describe('LAN fallback', () => {
  it.each([
    ['found on the LAN again: local-only once more', true, 0],
    ['gone from the LAN: back to the cloud', false, 1],
  ])('%s', async (_n, reachable, offers) => {
    rig.devices.offline.add('dev-1');
    rig.lan.reachable = true;
    await rig.manager.connect('tok-1', 'dev-1');
    expect(rig.manager.state).toBe('pc-connected');
    rig.devices.offline.delete('dev-1');
    rig.lan.active = false;
    rig.lan.reachable = reachable;
    rig.lan.fallback?.('192.168.1.20');
    expect(rig.hooks.toast).toHaveBeenCalledWith(
      'Lost the local network connection to 192.168.1.20 — switched to the cloud.',
      'danger',
      4000,
    );
    await vi.advanceTimersByTimeAsync(1499);
    expect(rig.lan.tryConnect).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(rig.lan.tryConnect).toHaveBeenCalledTimes(2);
    expect(rig.socket.offers()).toHaveLength(offers);
    expect(rig.manager.state).toBe(reachable ? 'pc-connected' : 'offering');
  });
});

describe('the camera list across drops while the LAN session serves the appliance', () => {
  const cameraUrl = /\/api\/camera\/$/;
  const cameraList = [{ id: 1 }, { id: 2 }];
  type LanCall = [string, string, ...unknown[]];
  let lanCameraGets: Array<{ fail: boolean }>;
  // While set, camera-list reads wait for this promise.
  let held: Promise<void> | null;
  let failNext: number;

  const ok = (data: unknown) => {
    const text = JSON.stringify(data);
    return { status: 200, data, text, bytes: utf8(text), headers: {} };
  };

  beforeEach(() => {
    lanCameraGets = [];
    held = null;
    failNext = 0;
    rig.lan.active = true;
    rig.lan.deviceUuid = 'dev-1';
    rig.lan.ip = '192.168.1.20';
    rig.lan.apiRequest.mockImplementation(async (...args: unknown[]) => {
      const [, url] = args as LanCall;
      if (!cameraUrl.test(url)) return ok({});
      const call = { fail: false };
      lanCameraGets.push(call);
      if (held) await held;
      if (failNext > 0) {
        failNext--;
        call.fail = true;
        throw new Error('Device error 0: timed out');
      }
      return ok(cameraList);
    });
  });

  const shown = () => rig.devices.cameras.map((c) => c.id);
  const dropPeer = async (peer: ReturnType<Rig['peer']>) => {
    peer.channel!.close();
    peer.setState('disconnected');
    await settle();
  };
  // Long enough for the grace window, a retry and a camera-list retry or two.
  const afterDrop = () => vi.advanceTimersByTimeAsync(20_000);

  it('a socket drop then a peer drop: the list stays and is read again over the LAN', async () => {
    const { peer } = await connected();
    expect(shown()).toEqual([1, 2]);
    rig.socket.state = 'closed';
    await settle();
    rig.socket.reopened();
    await dropPeer(peer);
    await afterDrop();
    expect(shown()).toEqual([1, 2]);
    expect(rig.devices.camerasFetched).toBe(true);
    expect(rig.devices.failed.get('dev-1')).toBe(false);
  });

  it('a peer drop during the camera-list read: the list is read again', async () => {
    let release: () => void = () => undefined;
    held = new Promise<void>((r) => (release = r));
    const { peer } = await connected();
    const heldReads = lanCameraGets.length;
    expect(heldReads).toBeGreaterThan(0);
    await dropPeer(peer);
    held = null;
    await afterDrop();
    release();
    await afterDrop();
    expect(lanCameraGets.length).toBeGreaterThan(heldReads);
    expect(shown()).toEqual([1, 2]);
    expect(rig.devices.camerasFetched).toBe(true);
  });

  it('the socket reopening while the LAN road carries the appliance keeps the list', async () => {
    rig.socket.state = 'connecting';
    rig.lan.reachable = true;
    void rig.manager.connect('tok-1', 'dev-1');
    await vi.advanceTimersByTimeAsync(31_000);
    expect(rig.manager.state).toBe('pc-connected');
    expect(shown()).toEqual([1, 2]);
    rig.socket.reopened();
    await afterDrop();
    expect(shown()).toEqual([1, 2]);
    expect(rig.devices.camerasFetched).toBe(true);
  });

  it.each([
    [
      'the socket closing while the offer is made',
      async () => {
        const connecting = rig.manager.connect('tok-1', 'dev-1');
        rig.socket.state = 'closed';
        await connecting;
        expect(rig.manager.state).toBe('error');
      },
    ],
    [
      'every automatic retry failing',
      async () => {
        await rig.manager.connect('tok-1', 'dev-1');
        for (let i = 0; i <= 4; i++) {
          rig.peer().setState('failed');
          await vi.advanceTimersByTimeAsync(3000);
        }
        expect(rig.manager.state).toBe('pc-failed');
      },
    ],
  ])('%s leaves the dashboard with its cameras, not an error', async (_n, fail) => {
    await fail();
    await vi.advanceTimersByTimeAsync(5000);
    expect(rig.devices.failed.get('dev-1')).not.toBe(true);
    expect(shown()).toEqual([1, 2]);
    expect(rig.devices.camerasFetched).toBe(true);
  });

  it('after an offer lost with the socket, the reopened socket brings the cloud road back', async () => {
    const connecting = rig.manager.connect('tok-1', 'dev-1');
    rig.socket.state = 'closed';
    await connecting;
    rig.socket.reopened();
    await settle();
    await answerAndOpen(rig);
    expect(rig.manager.state).toBe('pc-connected');
    expect(rig.manager.channelOpen).toBe(true);
  });

  it.each([
    // the read at connect time fails; the one after the channel opens and its retry succeed
    ['with the cloud road open too', true, [true, false, false]],
    ['on the LAN road alone', false, [true, false]],
  ])('a camera-list read that fails once is repeated (%s)', async (_n, cloud, reads) => {
    failNext = 1;
    if (cloud) {
      await connected();
    } else {
      rig.devices.offline.add('dev-1');
      rig.lan.reachable = true;
      await rig.manager.connect('tok-1', 'dev-1');
      expect(rig.manager.state).toBe('pc-connected');
    }
    await vi.advanceTimersByTimeAsync(5000);
    expect(lanCameraGets.map((g) => g.fail)).toEqual(reads);
    expect(shown()).toEqual([1, 2]);
    expect(rig.devices.camerasFetched).toBe(true);
  });
});
