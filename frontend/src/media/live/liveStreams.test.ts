import { beforeEach, describe, expect, it } from 'vitest';
import { FakePc, flush, liveRig, memoryStore, reply, type Rig } from '../../testing/liveFakes';
import { canGoLive } from './camera';
import { LiveStreams } from './liveStreams';
import { SUBSTREAM_KEY, SubstreamMemory } from './substreamMemory';

const cam = (id: number, extra: Record<string, unknown> = {}) => ({
  id,
  name: `Cam ${id}`,
  online: true,
  stream_url: `rtsp://h/${id}`,
  stream_url_auth: `rtsp://u:p@h/${id}`,
  substream_url: `rtsp://h/${id}s`,
  substream_url_auth: `rtsp://u:p@h/${id}s`,
  ...extra,
});

const LAN_TEXT = 'Stream limit reached — up to 9 simultaneous cameras on a local connection.';
const CLOUD_TEXT =
  'Stream limit reached — up to 4 simultaneous cameras over the cloud. Stop one to start another.';
const NO_STREAM_TEXT =
  'This camera has no video stream URL (snapshot only), so Live is not available. Add an RTSP stream URL in the camera settings to stream it.';

describe('canGoLive: one rule for the card and both start paths', () => {
  it.each([
    ['main stream with credentials only', { stream_url_auth: 'rtsp://u:p@h/1' }, true],
    ['substream with credentials only', { substream_url_auth: 'rtsp://u:p@h/1s' }, true],
    [
      'snapshot source, no stream URLs',
      { source: 'snapshot', snapshot_url: 'http://h/s.jpg' },
      false,
    ],
    // The start would send an empty address: not live-capable, whatever the plain URL says.
    ['plain stream URL without the credentialed one', { stream_url: 'rtsp://h/1' }, false],
    ['an http address is not a stream', { stream_url_auth: 'http://h/1' }, false],
    ['RTSP in capitals', { stream_url_auth: 'RTSP://h/1' }, true],
  ])('%s', (_name, fields, expected) => {
    expect(canGoLive({ id: 1, ...fields })).toBe(expected);
  });
});

describe('liveStreams.start', () => {
  let rig: Rig;
  let live: LiveStreams;
  beforeEach(() => {
    rig = liveRig();
    live = new LiveStreams(rig.ports, new SubstreamMemory(memoryStore()));
  });

  it('checks in order: already live, no stream, limit; each refusal creates nothing', async () => {
    expect(await live.start(cam(1))).toBeNull();
    const made = FakePc.made.length;
    expect(await live.start(cam(1))).toBeNull();
    expect(FakePc.made.length).toBe(made);
    expect(await live.start({ id: 2, source: 'snapshot' })).toBe(NO_STREAM_TEXT);
    expect(live.count).toBe(1);
  });

  it('on the LAN refuses the tenth with the local text, error entries counting', async () => {
    rig.liveView = async (body) =>
      body.camera_id === 3
        ? reply(500, { message: '' })
        : reply(200, { answer: { type: 'answer', sdp: 'v=0' } });
    for (let id = 1; id <= 9; id++) await live.start(cam(id));
    expect(live.entry(3)?.status).toBe('error');
    expect(live.entry(3)?.error).toBe('live-view HTTP 500');
    expect(await live.start(cam(10))).toBe(LAN_TEXT);
    expect(live.isLive(10)).toBe(false);
    // The limit is checked before the no-stream test would matter: an already live camera still passes.
    expect(await live.start(cam(1))).toBeNull();
  });

  it('through the cloud refuses the fifth with the cloud text', async () => {
    rig.lanActive = false;
    for (let id = 1; id <= 4; id++) expect(await live.start(cam(id))).toBeNull();
    expect(live.limit).toBe(4);
    expect(await live.start(cam(5))).toBe(CLOUD_TEXT);
    expect(live.count).toBe(4);
  });

  it('a local start sends the offer, polls candidates each second until ICE connects', async () => {
    await live.start(cam(1));
    const post = rig.requests.find((r) => r.path === '/api/webrtc/live-view/')!;
    expect(post.body).toMatchObject({ rtspURL: 'rtsp://u:p@h/1', camera_id: 1, session_id: 's1' });
    expect((post.body as Record<string, unknown>).stream_type).toBeUndefined();
    const pc = FakePc.made[0]!;
    expect(pc.servers).toEqual([]);
    await rig.timers.advance(1000);
    await rig.timers.advance(1000);
    const polls = () =>
      rig.requests.filter((r) => r.path === '/api/webrtc/get-candidates/s1/').length;
    expect(polls()).toBe(2);
    expect(pc.candidates).toHaveLength(2);
    pc.setIce('connected');
    await rig.timers.advance(5000);
    expect(polls()).toBe(2);
    pc.track('video');
    expect(live.entry(1)?.status).toBe('live');
  });

  it('ICE failure on the LAN leaves an error entry with its reason', async () => {
    await live.start(cam(1));
    FakePc.made[0]!.setIce('failed');
    expect(live.entry(1)).toMatchObject({ status: 'error', error: 'Stream connection failed' });
  });

  it('stopping while the live-view request is in flight leaves no entry and no polling', async () => {
    let answer!: (r: ReturnType<typeof reply>) => void;
    rig.liveView = () => new Promise((resolve) => (answer = resolve));
    const started = live.start(cam(1));
    await flush();
    live.stop(1);
    answer(reply(200, { answer: { type: 'answer', sdp: 'v=0' } }));
    expect(await started).toBeNull();
    expect(live.isLive(1)).toBe(false);
    expect(rig.timers.pending).toBe(0);
    expect(FakePc.made[0]!.closed).toBe(true);
  });

  it('a failed substream request drops the camera from the stored substream set', async () => {
    const store = memoryStore();
    store.setItem(SUBSTREAM_KEY, JSON.stringify({ 'dev-1': [1] }));
    live = new LiveStreams(rig.ports, new SubstreamMemory(store));
    rig.liveView = async () => reply(400, { message: 'no substream here' });
    expect(await live.start(cam(1))).toBe('no substream here');
    expect(rig.requests[0]!.body).toMatchObject({
      stream_type: 'substream',
      rtspURL: 'rtsp://u:p@h/1s',
    });
    expect(JSON.parse(store.getItem(SUBSTREAM_KEY)!)).toEqual({ 'dev-1': [] });
  });

  it('a cloud start without a stored token is refused and frees its place', async () => {
    rig.lanActive = false;
    rig.token = null;
    expect(await live.start(cam(1))).toBe('Not signed in.');
    expect(live.count).toBe(0);
  });

  it('a cloud attempt is repeated once, then given up with a toast', async () => {
    rig.lanActive = false;
    rig.socketOpen = false;
    expect(await live.start(cam(1))).toBeNull();
    await flush();
    expect(live.isLive(1)).toBe(false);
    expect(rig.toasts).toEqual(['signaling WS not open']);
    expect(FakePc.made).toHaveLength(2);
  });

  it('an appliance refusal of a substream retries at once on the main stream', async () => {
    rig.lanActive = false;
    const store = memoryStore();
    store.setItem(SUBSTREAM_KEY, JSON.stringify({ 'dev-1': [1] }));
    live = new LiveStreams(rig.ports, new SubstreamMemory(store));
    await live.start(cam(1));
    await flush();
    FakePc.made[0]!.channels[0]!.onopen?.();
    await flush();
    const offers = rig.sent.filter((m) => m.type === 'offer');
    expect(offers[1]!.track_action).toMatchObject({ stream_type: 'substream' });
    rig.signal({ type: 'error', error: 'x', data: { session_id: 's1', description: 'busy' } });
    await flush();
    expect(live.isLive(1)).toBe(true);
    expect(rig.toasts).toEqual([]);
    FakePc.made[1]!.channels[0]!.onopen?.();
    await flush();
    const last = rig.sent.filter((m) => m.type === 'offer').at(-1)!;
    expect(last.session_id).toBe('s2');
    expect(last.track_action).toMatchObject({ rtsp_url: 'rtsp://u:p@h/1' });
    expect((last.track_action as Record<string, unknown>).stream_type).toBeUndefined();
    expect(JSON.parse(store.getItem(SUBSTREAM_KEY)!)).toEqual({ 'dev-1': [] });
  });

  it('a plain appliance refusal is not retried and names the reason', async () => {
    rig.lanActive = false;
    await live.start(cam(1));
    await flush();
    rig.signal({ type: 'error', session_id: 's1', error: 'camera busy' });
    await flush();
    expect(FakePc.made).toHaveLength(1);
    expect(rig.toasts).toEqual(["The appliance could not open this camera's stream: camera busy"]);
    expect(live.isLive(1)).toBe(false);
  });

  it('stopAll spares protected cameras', async () => {
    await live.start(cam(1));
    await live.start(cam(2));
    live.protect(2);
    live.stopAll();
    expect([...live.entries.keys()]).toEqual([2]);
  });

  it('retryWithSubstream remembers the camera for this appliance and restarts it', async () => {
    const store = memoryStore();
    live = new LiveStreams(rig.ports, new SubstreamMemory(store));
    await live.start(cam(1));
    expect(live.retryWithSubstream(cam(1))).toBe(true);
    expect(live.retryWithSubstream(cam(1))).toBe(false);
    expect(JSON.parse(store.getItem(SUBSTREAM_KEY)!)).toEqual({ 'dev-1': [1] });
    await rig.timers.advance(1000);
    const posts = rig.requests.filter((r) => r.path === '/api/webrtc/live-view/');
    expect(posts.at(-1)!.body).toMatchObject({ stream_type: 'substream' });
    expect(live.retryWithSubstream({ ...cam(2), substream_url_auth: '', substream_url: '' })).toBe(
      false,
    );
  });
});
