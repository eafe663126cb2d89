import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakePeer, FakeSignalling } from '../testing/managerFakes';
import { fromUtf8, utf8 } from './bytes';
import {
  FEED_HISTORY_URL,
  FeedConnection,
  feedUrl,
  thumbnailPath,
  type FeedConnectionDeps,
} from './feedConnection';
import type { FeedSink } from './feedSink';
import { SlotGate } from './slotGate';
import { realTimers } from './timers';

const UUID = 'dev-b';

function rig(opts: { muted?: boolean } = {}) {
  const socket = new FakeSignalling();
  const peers: FakePeer[] = [];
  const sink = {
    push: vi.fn<FeedSink['push']>(),
    addHistory: vi.fn<FeedSink['addHistory']>(),
    clear: vi.fn(),
    clearDevice: vi.fn(),
  };
  const stored = new Map<string, string>();
  const intercom = vi.fn();
  const diagnostics: string[] = [];
  let sessions = 0;
  const state = { token: 'tok-now' as string | null, muted: opts.muted ?? false };
  const imageGate = new SlotGate(3);
  const deps: FeedConnectionDeps = {
    timers: realTimers,
    socket,
    iceServers: () => Promise.resolve([]),
    createPeer: () => {
      const p = new FakePeer();
      peers.push(p);
      return p;
    },
    sourceType: () => 2,
    readToken: () => Promise.resolve(state.token),
    sink,
    isMuted: () => state.muted,
    intercomNotice: intercom,
    imageCache: {
      get: (ns, key) => stored.get(`${ns}|${key}`) ?? null,
      set: (ns, key, v) => {
        stored.set(`${ns}|${key}`, v);
        return true;
      },
    },
    imageGate,
    iceDiagnostics: (_pc, label) => diagnostics.push(label),
    trace: vi.fn(),
    newSessionId: () => `s${++sessions}`,
  };
  const conn = new FeedConnection(UUID, deps);
  const peer = () => peers.at(-1)!;
  const channel = () => peer().channel!;
  return { socket, peers, peer, channel, sink, stored, intercom, diagnostics, state, deps, conn };
}
type Rig = ReturnType<typeof rig>;

const flush = () => vi.advanceTimersByTimeAsync(0);

async function openConnection(r: Rig, history: unknown = []) {
  const connecting = r.conn.connect('tok-1');
  await flush();
  await connecting;
  r.channel().reply = (req) =>
    req.api_request?.url === FEED_HISTORY_URL ? { status: 200, body: history } : null;
  r.socket.push({ type: 'answer', sdp: 'v=0 answer', session_id: r.conn.sessionId });
  await flush();
  r.channel().open();
  await flush();
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('feed connection signalling', () => {
  it('offers a data channel only, addressed to its appliance, and applies one answer per offer', async () => {
    const r = rig();
    await r.conn.connect('tok-1');
    expect(r.conn.state).toBe('connecting');
    const offer = r.socket.lastOffer();
    expect(offer).toMatchObject({
      type: 'offer',
      token: 'tok-1',
      session_id: 's1',
      device_uuid: UUID,
      source_type: 2,
    });
    expect(String(offer.sdp)).toContain('a=group:BUNDLE 0');

    r.socket.push({ type: 'answer', sdp: 'v=0 other', session_id: 'someone-else' });
    r.socket.push({ sdp: 'v=0 wrong appliance', device_uuid: 'dev-x' });
    r.socket.push({ sdp: 'v=0 by uuid', device_uuid: UUID });
    r.socket.push({ type: 'answer', sdp: 'v=0 duplicate', session_id: 's1' });
    await flush();
    expect(r.peer().remoteDescriptions).toEqual(['v=0 by uuid']);
  });

  it('holds candidates that overtake the answer until it is applied', async () => {
    const r = rig();
    await r.conn.connect('tok-1');
    r.socket.push({ type: 'candidate', candidate: 'candidate:1', session_id: 's1' });
    expect(r.peer().candidates).toEqual([]);
    r.socket.push({ type: 'answer', sdp: 'v=0', session_id: 's1' });
    await flush();
    r.socket.push({ type: 'candidate', candidate: 'candidate:2', session_id: 's1' });
    expect(r.peer().candidates.map((c) => (c as { candidate: string }).candidate)).toEqual([
      'candidate:1',
      'candidate:2',
    ]);
  });

  it('sends each local candidate with the whole address', async () => {
    const r = rig();
    await r.conn.connect('tok-1');
    r.peer().onicecandidate?.({
      candidate: { candidate: 'candidate:9', sdpMid: '0', sdpMLineIndex: 0, usernameFragment: 'u' },
    });
    expect(r.socket.sent.find((m) => m.type === 'candidate')).toEqual({
      candidate: 'candidate:9',
      sdpMid: '0',
      sdpMLineIndex: 0,
      usernameFragment: 'u',
      type: 'candidate',
      token: 'tok-1',
      session_id: 's1',
      device_uuid: UUID,
      source_type: 2,
    });
  });

  it('fails the attempt when the cloud socket refuses the offer', async () => {
    const r = rig();
    r.socket.state = 'closed';
    await r.conn.connect('tok-1');
    expect(r.conn.state).toBe('failed');
  });

  it('fails quietly where the engine cannot make a peer connection', async () => {
    const r = rig();
    r.deps.createPeer = () => {
      throw new TypeError('Ctor is not a constructor');
    };
    await expect(r.conn.connect('tok-1')).resolves.toBeUndefined();
    expect(r.conn.state).toBe('failed');
    await vi.advanceTimersByTimeAsync(60_000);
    expect(r.socket.sent).toEqual([]);
  });

  it('retries an attempt whose ICE never completes twice, 20 s each, with the stored token', async () => {
    const r = rig();
    await r.conn.connect('tok-1');
    r.state.token = 'tok-rotated';
    await vi.advanceTimersByTimeAsync(20_000);
    expect(r.conn.state).toBe('connecting');
    expect(r.peers[0]!.closed).toBe(true);
    expect(r.socket.offers().map((o) => [o.token, o.session_id])).toEqual([
      ['tok-1', 's1'],
      ['tok-rotated', 's2'],
    ]);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(r.socket.offers()).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(r.conn.state).toBe('failed');
    expect(r.socket.offers()).toHaveLength(3);
    expect(r.diagnostics).toEqual(['feed retry', 'feed retry', 'feed gave up']);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(r.socket.offers()).toHaveLength(3);
  });

  it('gets one retry after an explicit re-offer', async () => {
    const r = rig();
    await r.conn.connect('tok-1');
    await r.conn.reoffer('tok-2');
    await vi.advanceTimersByTimeAsync(20_000);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(r.conn.state).toBe('failed');
    expect(r.socket.offers()).toHaveLength(3);
  });

  it.each([
    ['the channel closes', (r: Rig) => r.channel().onclose?.()],
    ['the peer fails', (r: Rig) => r.peer().setState('failed')],
    ['the peer disconnects', (r: Rig) => r.peer().setState('disconnected')],
  ])('an open connection fails when %s, but not after the page closed it', async (_, drop) => {
    const r = rig();
    await openConnection(r);
    expect(r.conn.state).toBe('open');
    const channel = r.channel();
    const peer = r.peer();
    drop(r);
    expect(r.conn.state).toBe('failed');

    const r2 = rig();
    await openConnection(r2);
    const dropLater = { channel: r2.channel(), peer: r2.peer() };
    r2.conn.close();
    dropLater.channel.onclose?.();
    dropLater.peer.onconnectionstatechange?.();
    expect(r2.conn.state).toBe('closed');
    expect([channel.readyState, peer.closed]).toEqual(['open', false]);
  });
});

describe('feed connection once open', () => {
  it('loads the history, subscribes to important notices and prefetches thumbnails', async () => {
    const r = rig();
    const items = Array.from({ length: 14 }, (_, i) => ({
      id: i,
      image: `/media/ev${i}_BB.jpeg`,
    }));
    await openConnection(r, { results: items, next: '/api/feed/?page=2' });
    expect(r.sink.addHistory).toHaveBeenCalledWith(UUID, items);
    expect(r.conn.hasMore).toBe(true);
    const sub = r.channel().sent.find((m) => m.type === 'mqtt');
    expect(sub?.mqtt_request).toEqual({
      action: 'subscribe',
      topic: 'sentrova/notification',
      events_filter: { importance_level: 5, include_upper_level: true },
    });
    r.channel().reply = () => ({ status: 200, body: 'aGVsbG8=' });
    await vi.advanceTimersByTimeAsync(2999);
    expect(r.channel().requests()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    await vi.advanceTimersByTimeAsync(50);
    const images = r.channel().requests().slice(1);
    expect(images).toHaveLength(12);
    expect(images[0]!.url).toBe('http://localhost/media/ev0_thumb.jpeg');
    expect(r.stored.get(`event|${UUID}:http://localhost/media/ev11_thumb.jpeg`)).toBe(
      'data:image/jpeg;base64,aGVsbG8=',
    );
  });

  it('loads the next page once at a time, only while open', async () => {
    const r = rig();
    await openConnection(r, { results: [{ id: 1 }], next: 'http://localhost/api/feed/?page=2' });
    r.channel().reply = null;
    const first = r.conn.loadMore();
    const second = r.conn.loadMore();
    const sent = r.channel().sent.filter((m) => m.type === 'http_request');
    expect(sent.at(-1)!.api_request!.url).toBe('http://localhost/api/feed/?page=2');
    r.channel().deliver({
      type: 'http_response',
      message_id: sent.at(-1)!.message_id,
      api_response: { status: 200, body: utf8('[{"id":2}]') },
    });
    await Promise.all([first, second]);
    expect(r.channel().requests()).toHaveLength(2);
    expect(r.sink.addHistory).toHaveBeenLastCalledWith(UUID, [{ id: 2 }]);
    expect(r.conn.hasMore).toBe(false);
  });

  it('leaves the feed alone when the history answer is not a success', async () => {
    const r = rig();
    const connecting = r.conn.connect('tok-1');
    await connecting;
    r.channel().reply = () => ({ status: 500, body: { detail: 'boom' } });
    r.socket.push({ type: 'answer', sdp: 'v=0', session_id: 's1' });
    await flush();
    r.channel().open();
    await flush();
    expect(r.sink.addHistory).not.toHaveBeenCalled();
    expect(r.conn.state).toBe('open');
  });

  it.each([
    ['a notice', 'sentrova/notification', { id: 7 }, true, 'sentrova/notification'],
    ['a notice without a topic', '', { id: 8 }, true, 'sentrova/notification'],
    ['text that is not JSON', 'sentrova/notification', 'not json', false, null],
  ])('routes %s', async (_, topic, payload, toIntercom, feedTopic) => {
    const r = rig();
    await openConnection(r);
    r.channel().mqtt(topic, payload);
    expect(r.intercom).toHaveBeenCalledTimes(toIntercom ? 1 : 0);
    if (feedTopic) expect(r.sink.push).toHaveBeenCalledWith(UUID, feedTopic, payload);
    else expect(r.sink.push).not.toHaveBeenCalled();
    expect(r.conn.state).toBe('open');
  });

  it('keeps a muted appliance out of the feed but still tells the intercom', async () => {
    const r = rig({ muted: true });
    await openConnection(r);
    r.channel().mqtt('sentrova/notification', { id: 1, notice_type: 'DOORBELL' });
    expect(r.intercom).toHaveBeenCalledWith(UUID, { id: 1, notice_type: 'DOORBELL' });
    expect(r.sink.push).not.toHaveBeenCalled();
  });
});

describe('feed connection requests', () => {
  it.each([
    ['/api/x/', 'http://localhost/api/x/'],
    ['api/x/', 'http://localhost/api/x/'],
    ['/app/api/x/', 'http://localhost/api/x/'],
    ['/application/x', 'http://localhost/application/x'],
    ['http://10.0.0.5/api/x/', 'http://10.0.0.5/api/x/'],
  ])('sends %s as %s', (given, sent) => expect(feedUrl(given)).toBe(sent));

  it.each([
    [{ image: '/m/a_bb.jpeg' }, '/m/a_thumb.jpeg'],
    [{ image_url: '/m/b_BB.JPEG' }, '/m/b_thumb.JPEG'],
    [{ data: { image: '/m/c_bb.jpeg.bak' } }, '/m/c_bb.jpeg.bak'],
    [{ data: { image_path: '/m/d_bb.png' } }, '/m/d_bb.png'],
    [{ id: 1 }, null],
  ])('thumbnail of %j is %s', (item, path) => expect(thumbnailPath(item)).toBe(path));

  it('sends a body as JSON bytes with a JSON content type unless the caller named one', async () => {
    const r = rig();
    await openConnection(r);
    r.channel().reply = () => ({ status: 201, body: { ok: true } });
    const made = await r.conn.apiRequest('POST', '/api/relay/1/', 5000, { on: true });
    expect(made?.status).toBe(201);
    expect(JSON.parse(fromUtf8(made!.body))).toEqual({ ok: true });
    await r.conn.apiRequest('PUT', '/api/x/', 5000, 'raw', { 'content-type': 'text/plain' });
    const [post, put] = r
      .channel()
      .sent.filter((m) => m.type === 'http_request' && m.api_request?.method !== 'GET');
    expect(post!.api_request).toMatchObject({
      method: 'POST',
      url: 'http://localhost/api/relay/1/',
      headers: { 'Content-Type': 'application/json' },
      accept_parts: true,
    });
    expect(fromUtf8(post!.api_request!.body!)).toBe('{"on":true}');
    expect(put!.api_request!.headers).toEqual({ 'content-type': 'text/plain' });
  });

  it('resolves null on time-out and when not open, and rejects an appliance error frame', async () => {
    const r = rig();
    expect(await r.conn.request('GET', '/api/x/')).toBeNull();
    await openConnection(r);
    r.channel().reply = null;
    const slow = r.conn.apiRequest('GET', '/api/slow/');
    await vi.advanceTimersByTimeAsync(14_999);
    let settled = false;
    void slow.then(() => (settled = true));
    await flush();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await slow).toBeNull();

    const refused = r.conn.request('GET', '/api/secret/');
    const id = r.channel().sent.at(-1)!.message_id;
    r.channel().deliver({ type: 'error', message_id: id, error: { code: 403, description: 'no' } });
    await expect(refused).rejects.toThrow('Device error 403: no');
  });

  it('re-offers after a failed send, at most once every 20 seconds', async () => {
    const r = rig();
    await openConnection(r);
    const broken = r.channel();
    broken.send = () => {
      throw new Error('send queue full');
    };
    expect(await r.conn.request('GET', '/api/a/')).toBeNull();
    await flush();
    expect(r.socket.offers()).toHaveLength(2);
    expect(r.conn.retriesLeft).toBe(1);

    const reopenBroken = async () => {
      r.socket.push({ type: 'answer', sdp: 'v=0', session_id: r.conn.sessionId });
      await flush();
      r.channel().open();
      await flush();
      r.channel().send = () => {
        throw new Error('send queue full');
      };
      expect(await r.conn.request('GET', '/api/b/')).toBeNull();
      await flush();
    };
    await vi.advanceTimersByTimeAsync(10_000);
    await reopenBroken();
    expect(r.socket.offers()).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(10_000);
    await reopenBroken();
    expect(r.socket.offers()).toHaveLength(3);
  });
});

describe('feed connection images', () => {
  async function pendingImages(r: Rig, count: number) {
    r.channel().reply = null;
    const results = Array.from({ length: count }, (_, i) => r.conn.fetchImage(`/img/${i}.jpeg`));
    await flush();
    return results;
  }

  const answerAll = (r: Rig, body = 'aW1n') => {
    const answered = new Set<string>();
    for (const m of r.channel().sent) {
      if (m.type !== 'http_request' || answered.has(m.message_id)) continue;
      answered.add(m.message_id);
      r.channel().deliver({
        type: 'http_response',
        message_id: m.message_id,
        api_response: { status: 200, body: utf8(body) },
      });
    }
  };

  it('has at most two of its own image requests in flight', async () => {
    const r = rig();
    await openConnection(r);
    const before = r.channel().requests().length;
    const results = await pendingImages(r, 4);
    expect(r.channel().requests().length - before).toBe(2);
    answerAll(r);
    await flush();
    expect(r.channel().requests().length - before).toBe(4);
    answerAll(r);
    expect(await Promise.all(results)).toEqual(Array(4).fill('data:image/jpeg;base64,aW1n'));
  });

  it('shares three slots across connections of the page', async () => {
    const a = rig();
    await openConnection(a);
    const b = new FeedConnection('dev-c', a.deps);
    await openConnection({
      ...a,
      conn: b,
      peer: () => a.peers.at(-1)!,
      channel: () => a.peers.at(-1)!.channel!,
    });
    const chA = a.peers[0]!.channel!;
    const chB = a.peers[1]!.channel!;
    chA.reply = chB.reply = null;
    const before = chA.requests().length + chB.requests().length;
    void a.conn.fetchImage('/x/1.jpeg');
    void a.conn.fetchImage('/x/2.jpeg');
    void b.fetchImage('/y/1.jpeg');
    void b.fetchImage('/y/2.jpeg');
    await flush();
    expect(chA.requests().length + chB.requests().length - before).toBe(3);
    expect(a.deps.imageGate.waiting).toBe(1);
  });

  it('serves repeats from memory, the persistent cache, or the fetch already running', async () => {
    const r = rig();
    await openConnection(r);
    r.stored.set(`event|${UUID}:http://localhost/img/cached.jpeg`, 'data:cached');
    expect(await r.conn.fetchImage('/img/cached.jpeg')).toBe('data:cached');
    const before = r.channel().requests().length;
    const [one, two] = [r.conn.fetchImage('/img/a.jpeg'), r.conn.fetchImage('/img/a.jpeg')];
    await flush();
    answerAll(r);
    expect(await one).toBe(await two);
    expect(await r.conn.fetchImage('/img/a.jpeg')).toBe(await one);
    expect(r.channel().requests().length - before).toBe(1);
  });

  it('returns null for a failed image and frees its slots', async () => {
    const r = rig();
    await openConnection(r);
    r.channel().reply = () => ({ status: 404 });
    expect(await r.conn.fetchImage('/img/gone.jpeg')).toBeNull();
    r.channel().reply = null;
    const timing = r.conn.fetchImage('/img/slow.jpeg');
    await vi.advanceTimersByTimeAsync(30_000);
    expect(await timing).toBeNull();
    expect(r.deps.imageGate.busy).toBe(0);
  });

  it('releases every queued image waiter when closed', async () => {
    const r = rig();
    await openConnection(r);
    const results = await pendingImages(r, 4);
    r.conn.close();
    expect(await results[2]).toBeNull();
    expect(await results[3]).toBeNull();
    expect(r.conn.state).toBe('closed');
  });
});
