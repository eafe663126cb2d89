import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { utf8 } from './bytes';
import type { FeedReply, FeedState } from './feedConnection';
import { FeedPool, type FeedLink, type PoolDevice } from './feedPool';
import { realTimers } from './timers';

class FakeLink implements FeedLink {
  state: FeedState = 'idle';
  hasMore = false;
  readonly calls: string[] = [];
  reply: FeedReply | null = { status: 200, body: utf8('{"ok":1}') };
  constructor(readonly deviceUuid: string) {}
  connect(token: string) {
    this.calls.push(`connect ${token}`);
    this.state = 'connecting';
    return Promise.resolve();
  }
  reoffer(token: string) {
    this.calls.push(`reoffer ${token}`);
    this.state = 'connecting';
    return Promise.resolve();
  }
  close() {
    this.calls.push('close');
    this.state = 'closed';
  }
  apiRequest() {
    return Promise.resolve(this.reply);
  }
  fetchImage(url: string) {
    return Promise.resolve(`img:${this.deviceUuid}:${url}`);
  }
  loadMore() {
    this.calls.push('loadMore');
    return Promise.resolve();
  }
}

function rig(devices: PoolDevice[], muted: string[] = []) {
  const state = { devices, muted: new Set(muted), token: 'tok' as string | null };
  const made: FakeLink[] = [];
  const startedAt: Record<string, number> = {};
  let devicesChanged = () => undefined as void;
  let socketReopened = () => undefined as void;
  const sink = { push: vi.fn(), addHistory: vi.fn(), clear: vi.fn(), clearDevice: vi.fn() };
  const main = {
    currentUuid: () => 'cur' as string | null,
    apiRequest: vi.fn(() => Promise.resolve({ status: 200, bytes: utf8('[1]') })),
    fetchImage: vi.fn((url: string) => Promise.resolve(`main:${url}`)),
  };
  const pool = new FeedPool({
    timers: realTimers,
    readToken: () => Promise.resolve(state.token),
    devices: () => state.devices,
    isMuted: (uuid) => state.muted.has(uuid),
    onDevicesChange: (l) => {
      devicesChanged = l;
      return () => undefined;
    },
    onSocketReopen: (l) => {
      socketReopened = l;
      return () => undefined;
    },
    makeConnection: (uuid) => {
      const link = new FakeLink(uuid);
      const connect = link.connect.bind(link);
      link.connect = (token) => {
        startedAt[`${uuid}#${link.calls.length}`] = Date.now();
        return connect(token);
      };
      made.push(link);
      return link;
    },
    main,
    sink,
  });
  return {
    pool,
    state,
    made,
    startedAt,
    sink,
    main,
    devicesChanged: () => devicesChanged(),
    socketReopened: () => socketReopened(),
  };
}

const online = (...uuids: string[]): PoolDevice[] =>
  uuids.map((uuid) => ({ uuid, name: uuid.toUpperCase(), is_online: true }));

// Lets a start finish spacing out its connections.
async function start(r: ReturnType<typeof rig>, uuid = 'cur') {
  const started = r.pool.start(uuid);
  await vi.advanceTimersByTimeAsync(1000);
  await started;
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('feed pool', () => {
  it('links every other online appliance that is not muted, 100 ms apart', async () => {
    const r = rig(
      [...online('cur', 'a', 'b', 'c', 'm'), { uuid: 'off', name: 'OFF', is_online: false }],
      ['m'],
    );
    const t0 = Date.now();
    void r.pool.start('cur');
    await vi.advanceTimersByTimeAsync(1000);
    expect(r.pool.entries.map((c) => c.deviceUuid)).toEqual(['a', 'b', 'c']);
    expect(Object.values(r.startedAt).map((t) => t - t0)).toEqual([0, 100, 200]);
    expect(r.made.every((c) => c.calls[0] === 'connect tok')).toBe(true);
  });

  it('does nothing without an access token', async () => {
    const r = rig(online('cur', 'a'));
    r.state.token = null;
    await start(r);
    expect(r.pool.entries).toEqual([]);
    expect(r.pool.active).toBe(true);
  });

  it('abandons an older start still spacing out its connections', async () => {
    const r = rig(online('cur', 'a', 'b', 'c'));
    void r.pool.start('cur');
    await vi.advanceTimersByTimeAsync(50);
    void r.pool.start('a');
    await vi.advanceTimersByTimeAsync(1000);
    const first = r.made.slice(0, 3);
    expect(first.map((c) => c.calls)).toEqual([['connect tok', 'close'], ['close'], ['close']]);
    expect(r.pool.entries.map((c) => c.deviceUuid)).toEqual(['cur', 'b', 'c']);
  });

  it('revives only broken connections when started again for the same appliance', async () => {
    const r = rig(online('cur', 'a', 'b'));
    await start(r);
    await vi.advanceTimersByTimeAsync(200);
    const [a, b] = r.made;
    a!.state = 'open';
    b!.state = 'failed';
    await start(r);
    expect(a!.calls).toEqual(['connect tok']);
    expect(b!.calls).toEqual(['connect tok', 'connect tok']);
    expect(r.made).toHaveLength(2);
  });

  it('adds appliances coming online and revives ones back online, 150 ms apart', async () => {
    const r = rig(online('cur', 'a'));
    await start(r);
    await vi.advanceTimersByTimeAsync(200);
    r.made[0]!.state = 'failed';
    r.state.devices = online('cur', 'a', 'n1', 'n2');
    const t0 = Date.now();
    r.devicesChanged();
    await vi.advanceTimersByTimeAsync(1000);
    expect(r.pool.entries.map((c) => [c.deviceUuid, c.state])).toEqual([
      ['a', 'connecting'],
      ['n1', 'connecting'],
      ['n2', 'connecting'],
    ]);
    const times = Object.entries(r.startedAt)
      .filter(([k]) => k !== 'a#0')
      .map(([, t]) => t - t0);
    expect(times).toEqual([0, 150, 300]);
  });

  it('keeps the connection of an appliance muted after start', async () => {
    const r = rig(online('cur', 'a'));
    await start(r);
    r.state.muted.add('a');
    r.devicesChanged();
    await vi.advanceTimersByTimeAsync(500);
    expect(r.made[0]!.calls).toEqual(['connect tok']);
  });

  it('re-offers every connection that is not open when the cloud socket reopens', async () => {
    const r = rig(online('cur', 'a', 'b', 'c'));
    await start(r);
    await vi.advanceTimersByTimeAsync(500);
    r.made[0]!.state = 'open';
    r.made[1]!.state = 'failed';
    r.state.token = 'tok2';
    r.socketReopened();
    await vi.advanceTimersByTimeAsync(500);
    expect(r.made.map((c) => c.calls.at(-1))).toEqual([
      'connect tok',
      'reoffer tok2',
      'reoffer tok2',
    ]);
  });

  it('closes everything and empties the all-appliance feed on stop', async () => {
    const r = rig(online('cur', 'a'));
    await start(r);
    r.pool.stop();
    expect(r.made[0]!.calls.at(-1)).toBe('close');
    expect(r.pool.entries).toEqual([]);
    expect(r.sink.clear).toHaveBeenCalledTimes(1);
    r.state.devices = online('cur', 'a', 'z');
    r.devicesChanged();
    await vi.advanceTimersByTimeAsync(500);
    expect(r.made).toHaveLength(1);
  });

  it('answers requests for the current appliance on its road, others on their link', async () => {
    const r = rig(online('cur', 'a'));
    expect(await r.pool.apiRequestFor('nobody', 'GET', '/api/x/')).toBeNull();
    expect(await r.pool.apiRequestFor('cur', 'GET', '/api/x/')).toMatchObject({
      status: 200,
      data: [1],
    });
    expect(r.main.apiRequest).toHaveBeenCalledWith('GET', '/api/x/', undefined, undefined, 60000);
    await start(r);
    expect(await r.pool.apiRequestFor('a', 'GET', '/api/x/')).toMatchObject({
      status: 200,
      data: { ok: 1 },
    });
    r.made[0]!.reply = { status: 200, body: utf8('not json') };
    expect((await r.pool.apiRequestFor('a', 'GET', '/api/x/'))?.data).toBeNull();
    r.made[0]!.reply = null;
    expect(await r.pool.apiRequestFor('a', 'GET', '/api/x/')).toBeNull();
    expect(await r.pool.fetchImage('a', '/i.jpeg')).toBe('img:a:/i.jpeg');
    expect(await r.pool.fetchImage('cur', '/i.jpeg')).toBe('main:/i.jpeg');
    expect(await r.pool.fetchImage('zz', '/i.jpeg')).toBeNull();
  });

  it('loads more only from connections that have more, one combined load at a time', async () => {
    const r = rig(online('cur', 'a', 'b'));
    await start(r);
    r.made[1]!.hasMore = true;
    expect(r.pool.hasMore).toBe(true);
    await Promise.all([r.pool.loadMoreAll(), r.pool.loadMoreAll()]);
    expect(r.made.map((c) => c.calls.filter((x) => x === 'loadMore').length)).toEqual([0, 1]);
  });
});
