import { describe, expect, it, vi } from 'vitest';
import { EventsStore } from '../../core/stores/events';
import type { FeedEntry } from '../../core/stores/feedEntry';
import type { Timers } from '../../link/timers';
import {
  ALL_DETECTIONS,
  SERVICE_ALERTS,
  defaultFilters,
  keepForType,
  notificationsPath,
  orderedRange,
  readScene,
  type ArchiveFilters,
} from './archiveQuery';
import { clipQuery } from './clipSpan';
import { EventImages, RefusedImageError } from './eventImage';
import { FeedExports, stageProgress } from './feedExports';
import { FeedService, pagePath, readPage, type FeedReply } from './feedService';
import { clipSpan, exportBaseName, reportSpan, rowActions } from './rowActions';
import { SpeakerCache, speakerIdOf } from './speakers';
import { LiveActionStore } from '../../core/stores/liveAction';
import { imagePathOf, isServiceMessage, noticeText, objectLabel, typeLabel } from './noticeText';
import { filterRows, ruleNameIn, scopedRows, type RowSources } from './panelRows';

// Timers the test fires by hand, so nothing waits on the clock.
function manualTimers() {
  let pending: { fn: () => void; ms: number }[] = [];
  const timers: Timers = {
    now: () => 0,
    setTimeout: (fn, ms) => {
      const job = { fn, ms };
      pending.push(job);
      return job as unknown as ReturnType<typeof setTimeout>;
    },
    clearTimeout: (h) => {
      pending = pending.filter((j) => j !== (h as unknown));
    },
  };
  const fire = () => {
    const jobs = pending;
    pending = [];
    for (const j of jobs) j.fn();
  };
  return { timers, fire, count: () => pending.length };
}

type Handler = (method: string, path: string, body?: object) => FeedReply | Promise<FeedReply>;

function setup(handler: Handler) {
  const events = new EventsStore();
  const clock = manualTimers();
  let session = 's1';
  const toast = vi.fn();
  const calls: string[] = [];
  const feed = new FeedService({
    request: async (method, path, body) => {
      calls.push(`${method} ${path}`);
      return handler(method, path, body);
    },
    events,
    timers: clock.timers,
    session: () => session,
    toast,
  });
  return { feed, events, clock, toast, calls, setSession: (s: string) => (session = s) };
}

const flush = () => new Promise((r) => setTimeout(r, 0));
const notice = (id: number, extra: Record<string, unknown> = {}) => ({
  id,
  notice_type: 'OBJECT_DETECTED',
  camera: 1,
  is_seen: false,
  ...extra,
});

describe('feed history and paging', () => {
  it('lists the first page newest on top and follows next pages without duplicates', async () => {
    const { feed, events, calls } = setup((_m, path) =>
      path.includes('page=2')
        ? { status: 200, data: { results: [notice(2), notice(1)], next: null } }
        : {
            status: 200,
            data: { results: [notice(3), notice(2)], next: 'http://10.0.0.5/api/feed/?page=2' },
          },
    );
    await feed.fetchRecentEvents();
    expect(events.events.map((e) => e.payload.id)).toEqual([3, 2]);
    await feed.loadMoreEvents();
    expect(calls.at(-1)).toBe('GET /api/feed/?page=2');
    expect(events.events.map((e) => e.payload.id)).toEqual([3, 2, 1]);
    expect(events.nextUrl).toBeNull();
    expect(events.loadingMore).toBe(false);
  });

  it.each([
    ['a non-2xx answer', { status: 500, data: {} }],
    ['a body that is no page', { status: 200, data: 'oops' }],
  ])('%s leaves the list empty and the next page unset', async (_name, reply) => {
    const { feed, events } = setup(() => reply);
    await feed.fetchRecentEvents();
    expect(events.events).toEqual([]);
    expect(events.nextUrl).toBeNull();
  });

  it('accepts a bare list as a page', () => {
    expect(readPage([notice(1)])).toEqual({ notices: [notice(1)], next: null });
  });

  it.each([
    ['http://192.168.1.5:8000/api/feed/?page=3&page_size=30', '/api/feed/?page=3&page_size=30'],
    ['/api/feed/?page=2', '/api/feed/?page=2'],
  ])('pages %s through the request path as %s', (url, path) => {
    expect(pagePath(url)).toBe(path);
  });
});

describe('live notices and seen marks', () => {
  it('a live notice without id is listed at once and later merged with its id, not added', async () => {
    const live = { notice_type: 'OBJECT_DETECTED', camera: 2, datetime: '2026-01-01T10:00:00Z' };
    const { feed, events, clock } = setup(() => ({
      status: 200,
      data: { results: [{ ...live, id: 77, image: '/app/media/77_bb.jpeg' }], next: null },
    }));
    feed.onNotice('sentrova/notification', live);
    feed.onNotice('sentrova/notification', { ...live, camera: 3 });
    expect(events.events).toHaveLength(2);
    expect(clock.count()).toBe(1);
    clock.fire();
    await flush();
    expect(events.events).toHaveLength(2);
    expect(events.events.find((e) => e.payload.camera === 2)?.payload.id).toBe(77);
  });

  it('drops the post-push refresh when the connection session changed', async () => {
    const { feed, calls, clock, setSession } = setup(() => ({ status: 200, data: [] }));
    feed.onNotice('sentrova/notification', notice(1));
    setSession('s2');
    clock.fire();
    await flush();
    expect(calls).toEqual([]);
  });

  it('counts unseen live notices with an id only', () => {
    const { feed, events } = setup(() => ({ status: 200, data: [] }));
    feed.onNotice('t', notice(1));
    feed.onNotice('t', { notice_type: 'X' });
    feed.onNotice('t', notice(2, { is_seen: true }));
    expect(events.unseenCount).toBe(1);
  });

  it('a seen mark moves the count by the rows it changed; unknown ids change nothing', () => {
    const { feed, events } = setup(() => ({ status: 200, data: [] }));
    events.appendPage('history', [notice(1), notice(2), notice(3, { is_seen: true })]);
    events.setUnseenCount(2);
    feed.onSeenMessage([404], true);
    expect(events.unseenCount).toBe(2);
    feed.onSeenMessage([1, 3], true);
    expect(events.unseenCount).toBe(1);
    feed.onSeenMessage([1, 3], false);
    expect(events.unseenCount).toBe(3);
  });

  it.each([
    ['a refusal', () => ({ status: 403, data: {} })],
    [
      'a transport error',
      () => {
        throw new Error('DataChannel not open');
      },
    ],
  ])('marking one seen is undone after %s, with the toast', async (_name, handler) => {
    const { feed, events, toast } = setup(handler);
    events.appendPage('history', [notice(1)]);
    events.setUnseenCount(1);
    await feed.markSeen(1, true);
    expect(events.events[0].payload.is_seen).toBe(false);
    expect(events.unseenCount).toBe(1);
    expect(toast).toHaveBeenCalledWith('Could not update the seen state', 'danger', 3000);
  });

  it('marking all seen offline restores exactly the rows it changed and the count', async () => {
    const { feed, events } = setup(() => {
      throw new Error('offline');
    });
    events.appendPage('history', [notice(1), notice(2, { is_seen: true }), notice(3)]);
    events.setUnseenCount(7);
    await feed.markAllSeen();
    expect(events.events.map((e) => e.payload.is_seen)).toEqual([false, true, false]);
    expect(events.unseenCount).toBe(7);
  });

  it('marking all seen sends the filter and zeroes the count', async () => {
    const bodies: unknown[] = [];
    const { feed, events } = setup((_m, _p, body) => {
      bodies.push(body);
      return { status: 200, data: { updated: 2 } };
    });
    events.appendPage('history', [notice(1), notice(2)]);
    events.setUnseenCount(2);
    await feed.markAllSeen();
    expect(bodies).toEqual([{ filter: { is_seen: false }, is_seen: true, source: 'ui' }]);
    expect(events.unseenCount).toBe(0);
    expect(events.events.every((e) => e.payload.is_seen === true)).toBe(true);
  });
});

describe('notice texts', () => {
  const plain = { showsCamera: false };
  it.each([
    [
      { notice_type: 'object_detected', object: 'person', camera_name: 'Gate' },
      'Object detected · Object: Person · Camera: Gate',
    ],
    [
      { notice_type: 'OBJECT_DISAPPEARED', rule: 5, camera: 2 },
      'Object disappeared · Rule 5 · Camera #2',
    ],
    [{ notice_type: 'BRAND_NEW_THING' }, 'Brand New Thing'],
    [{ notice_type: 'LINK_UP/DOWN-STATE' }, 'Link Up/Down-State'],
    [
      {
        notice_type: 'RELAY_SWITCH',
        relay_name: 'Door',
        channels: [
          { name: 'channel 2', state: true },
          { name: '', state: false },
        ],
      },
      'Door: Channel 2: turned on, Channel 2: turned off',
    ],
    [{ notice_type: 'RELAY_ONLINE' }, 'Relay is online'],
    [
      {
        notice_type: 'INTERCOM_ACCESS_GRANTED',
        device_name: 'Front',
        data: { key_name: 'K1', answered_by: 'ann' },
      },
      'Front: Access granted · Key: K1 · By: ann',
    ],
    [{}, 'The appliance sent an empty notice.'],
    [{ foo: 'x'.repeat(300) }, JSON.stringify({ foo: 'x'.repeat(300) }).slice(0, 200)],
  ])('%j reads %s', (n, text) => {
    expect(noticeText(n, plain)).toBe(text);
  });

  it('names the rule from the camera list when it knows it', () => {
    const text = noticeText(
      { notice_type: 'OBJECT_DETECTED', rule_id: 7, camera: 1 },
      {
        showsCamera: true,
        ruleName: (cam, rule) => (cam === '1' && rule === '7' ? 'Fence' : undefined),
      },
    );
    expect(text).toBe('Object detected · Fence');
  });

  it.each([
    [{ notice_type: 'OBJECT_DETECTED', importance_level: 0, object: 'car' }, true],
    [{ notice_type: 'CAMERA_OFFLINE', importance_level: 5 }, true],
    [{ notice_type: 'RTSP_STREAM_LOST' }, true],
    [{ notice_type: 'SYSTEM_UPDATED', importance_level: 10 }, true],
    [{ notice_type: 'SYSTEM_ARMED', importance_level: 0 }, false],
    [{ notice_type: 'INTERCOM_MISSED_CALL', importance_level: 0 }, false],
    [{ notice_type: 'OBJECT_DETECTED', importance_level: 10, object: 'car' }, false],
    [{ notice_type: 'OBJECT_DETECTED', importance_level: null }, false],
    [{ importance_level: 5 }, true],
    [{ importance_level: 5, data: { object: 'dog' } }, false],
  ])('%j is a service message: %s', (n, service) => {
    expect(isServiceMessage(n)).toBe(service);
  });

  it.each([
    ['person', 'Person'],
    ['wine glass', 'Wine Glass'],
    ['Person (SITTING)', 'Person (sitting)'],
  ])('object label %s reads %s', (raw, label) => {
    expect(objectLabel(raw)).toBe(label);
  });

  it('takes the first non-empty image field, from data too, without the /app prefix', () => {
    expect(imagePathOf({ image: '', data: { snapshot: '/app/media/1_bb.jpeg' } })).toBe(
      '/media/1_bb.jpeg',
    );
    expect(imagePathOf({ notice_type: 'X' })).toBeNull();
    expect(typeLabel('SYSTEM_DISARMED')).toBe('System disarmed');
    expect(typeLabel('system_started')).toBe('System started');
    expect(typeLabel('CAMERA_WRONG_TOTAL_RESOLUTION')).toBe('Total camera resolution exceeded');
  });
});

describe('panel rows', () => {
  const entry = (id: number, extra: Record<string, unknown>, deviceUuid?: string): FeedEntry => ({
    id: `e${id}-${deviceUuid ?? ''}`,
    receivedAt: 0,
    topic: 'history',
    payload: { id, ...extra },
    deviceUuid,
  });
  const sources = (over: Partial<RowSources>): RowSources => ({
    scope: 'device',
    currentUuid: 'cur',
    events: [],
    allEvents: [],
    cameraName: () => undefined,
    ...over,
  });

  it('all scope merges both lists by event time; device scope falls back to the pool', () => {
    const own = [entry(1, { datetime: '2026-01-01T10:00:00Z' })];
    const pool = [
      entry(2, { datetime: '2026-01-01T11:00:00Z' }, 'other'),
      entry(3, { datetime: '2026-01-01T09:00:00Z' }, 'cur'),
    ];
    expect(
      scopedRows(sources({ scope: 'all', events: own, allEvents: pool })).map((e) => e.payload.id),
    ).toEqual([2, 1, 3]);
    expect(scopedRows(sources({ allEvents: pool })).map((e) => e.payload.id)).toEqual([3]);
  });

  it('hides service messages and reports how many, filters by camera and intercom', () => {
    const rows = [
      entry(1, { importance_level: 0, camera_name: 'A' }),
      entry(2, { importance_level: 3, camera_name: 'B', notice_type: 'INCOMING_CALL' }),
      entry(3, { importance_level: 0, camera_name: 'B' }),
    ];
    const s = sources({});
    expect(filterRows(rows, { camera: '', type: '', hideService: true }, s)).toMatchObject({
      hiddenService: 2,
    });
    expect(filterRows(rows, { camera: 'B', type: '', hideService: false }, s).rows).toHaveLength(2);
    expect(
      filterRows(rows, { camera: '', type: 'INTERCOM', hideService: false }, s).rows.map(
        (r) => r.payload.id,
      ),
    ).toEqual([2]);
  });

  it('a clip spans first seen − 5 s to last seen + 5 s on the notice camera', () => {
    const q = clipQuery(
      entry(1, {
        camera: 4,
        datetime: '2026-01-01T10:00:00Z',
        data: {
          object_first_seen: '2026-01-01T10:00:00Z',
          object_last_seen: '2026-01-01T10:00:30Z',
        },
      }),
    );
    expect(Object.fromEntries(new URLSearchParams(q ?? ''))).toEqual({
      camera: '4',
      from: '2026-01-01T09:59:55.000Z',
      to: '2026-01-01T10:00:35.000Z',
    });
    expect(clipQuery(entry(2, { datetime: '2026-01-01T10:00:00Z' }))).toBeNull();
  });
});

describe('event images', () => {
  const deps = (fetch: (p: string) => Promise<string | null>) => {
    const sleeps: number[] = [];
    return {
      sleeps,
      images: new EventImages({
        fetch,
        sleep: async (ms) => void sleeps.push(ms),
        now: () => 1000,
      }),
    };
  };

  it('retries a failed picture once with the cache breaker, then gives up', async () => {
    const asked: string[] = [];
    const { images, sleeps } = deps(async (p) => {
      asked.push(p);
      throw new Error('net');
    });
    expect(await images.get('/media/1_bb.jpeg')).toBeNull();
    expect(asked).toEqual(['/media/1_bb.jpeg', '/media/1_bb.jpeg?_r=1']);
    expect(sleeps).toEqual([1500]);
  });

  it('serves a stored picture without fetching, and fetches again once the engine refused it', async () => {
    const stored = new Map<string, string>([['/a_bb.jpeg', 'data:image/jpeg;base64,AAAA']]);
    let fetched = 0;
    const images = new EventImages({
      fetch: async () => {
        fetched++;
        return 'data:image/jpeg;base64,BBBB';
      },
      sleep: async () => undefined,
      now: () => 0,
      stored: {
        get: (k) => stored.get(k) ?? null,
        set: (k, v) => void stored.set(k, v),
        remove: (k) => void stored.delete(k),
      },
    });
    expect(await images.get('/a_bb.jpeg')).toBe('data:image/jpeg;base64,AAAA');
    expect(fetched).toBe(0);
    images.forget('/a_bb.jpeg');
    expect(stored.has('/a_bb.jpeg')).toBe(false);
    expect(await images.get('/a_bb.jpeg')).toBe('data:image/jpeg;base64,BBBB');
    expect(await images.get('/a_bb.jpeg')).toBe('data:image/jpeg;base64,BBBB');
    expect(fetched).toBe(1);
    expect(stored.get('/a_bb.jpeg')).toBe('data:image/jpeg;base64,BBBB');
  });

  it('does not ask again for a refused picture, and shares one load between callers', async () => {
    let n = 0;
    const { images } = deps(async () => {
      n++;
      throw new RefusedImageError('404');
    });
    await Promise.all([images.get('/a.jpeg'), images.get('/a.jpeg')]);
    await images.get('/a.jpeg');
    expect(n).toBe(1);
  });
});

describe('snapshot archive queries', () => {
  const filters = (over: Partial<ArchiveFilters> = {}): ArchiveFilters => ({
    camera: '3',
    type: ALL_DETECTIONS,
    seen: 'unseen',
    from: new Date('2026-01-01T00:00:00Z'),
    to: new Date('2026-01-08T00:00:00Z'),
    ...over,
  });
  const query = (path: string) => new URL(path, 'http://x').searchParams;

  it('asks for every detection type, the seen state and the range', () => {
    const q = query(notificationsPath(filters(), true));
    expect(q.getAll('notice_type')).toContain('UNKNOWN_EVENT_STOPPED');
    expect(q.getAll('notice_type')).toHaveLength(13);
    expect([q.get('camera_id'), q.get('is_seen'), q.get('time_min')]).toEqual([
      '3',
      'false',
      '2026-01-01T00:00:00.000Z',
    ]);
    expect(query(notificationsPath(filters(), false)).getAll('notice_type')).toHaveLength(11);
  });

  it('service alerts send no type and keep only non-detections without a picture', () => {
    const q = query(notificationsPath(filters({ type: SERVICE_ALERTS, seen: 'any' }), false));
    expect(q.getAll('notice_type')).toEqual([]);
    expect(q.has('is_seen')).toBe(false);
    const keep = keepForType(SERVICE_ALERTS);
    expect(
      [
        { notice_type: 'CAMERA_OFFLINE' },
        { notice_type: 'CAMERA_OFFLINE', data: { image: '/x.jpeg' } },
        { notice_type: 'object_detected' },
      ].map(keep),
    ).toEqual([true, false, false]);
  });

  it('swaps a from-time after the to-time and says so', () => {
    const f = filters({ from: new Date('2026-02-01'), to: new Date('2026-01-01') });
    const { filters: fixed, swapped } = orderedRange(f);
    expect(swapped).toBe(true);
    expect(fixed.from.getTime()).toBeLessThan(fixed.to.getTime());
    expect(orderedRange(filters()).swapped).toBe(false);
  });

  it('defaults from to midnight seven days back', () => {
    const d = defaultFilters(new Date(2026, 0, 10, 15, 30));
    expect([d.from.getDate(), d.from.getHours(), d.from.getMinutes()]).toEqual([3, 0, 0]);
  });

  it.each([
    [
      {
        id: 1,
        time: 't',
        camera: { id: 2, name: 'Gate' },
        detections: [{ object: 'car', confidence: 0.87 }],
      },
      ['Car 87%'],
      'Gate',
    ],
    [
      { id: 2, time: 't', camera: 5, detections: [{ object: 'dog', confidence: 64 }] },
      ['Dog 64%'],
      '',
    ],
  ])('reads scene %j', (raw, detections, name) => {
    expect(readScene(raw)).toMatchObject({ detections, cameraName: name });
  });

  it('drops a scene without time', () => {
    expect(readScene({ id: 3 })).toBeNull();
  });
});

describe('rule names', () => {
  it('come from the camera list, matched by camera and rule id', () => {
    const name = ruleNameIn([
      { id: 1, rules: [{ id: 7, name: 'Fence' }, { id: 8 }] },
      { id: 2, rules: 'broken' },
    ]);
    expect([name('1', '7'), name('1', '8'), name('2', '7'), name('9', '7')]).toEqual([
      'Fence',
      undefined,
      undefined,
      undefined,
    ]);
  });
});

describe('row actions', () => {
  const at = '2024-05-01T13:45:09Z';
  const detection = {
    notice_type: 'OBJECT_DISAPPEARED',
    camera: 4,
    datetime: at,
    data: {
      recorded: true,
      object_first_seen: '2024-05-01T13:45:01Z',
      object_last_seen: at,
    },
  };
  it.each([
    ['a recorded end of a detection', detection, 'report play video live talk'],
    [
      'the same, first and last seen alike',
      { ...detection, data: { ...detection.data, object_first_seen: at } },
      'play video live talk',
    ],
    [
      'a recorded start of a detection',
      { ...detection, notice_type: 'OBJECT_DETECTED' },
      'play video live talk',
    ],
    [
      'motion stopped, not recorded',
      {
        ...detection,
        notice_type: 'OBJECT_MOTION_STOPPED',
        data: { ...detection.data, recorded: false },
      },
      'report live talk',
    ],
    ['recorded but without a time', { ...detection, datetime: undefined }, 'report live talk'],
    ['recorded but without a camera', { ...detection, camera: undefined }, ''],
    ['a service message', { notice_type: 'CAMERA_OFFLINE', importance_level: 0 }, ''],
    [
      'camera id inside data',
      { notice_type: 'OBJECT_DETECTED', data: { camera_id: 2 } },
      'live talk',
    ],
  ])('%s offers: %s', (_name, notice, expected) => {
    const shown = Object.entries(rowActions(notice as Record<string, unknown>))
      .filter(([, on]) => on)
      .map(([k]) => k)
      .join(' ');
    expect(shown).toBe(expected);
  });

  it('plays five seconds either side of a detection, ten after a single moment', () => {
    expect(clipSpan(detection)).toEqual({
      start: new Date('2024-05-01T13:44:56Z'),
      end: new Date('2024-05-01T13:45:14Z'),
    });
    expect(clipSpan({ datetime: at })).toEqual({
      start: new Date('2024-05-01T13:45:04Z'),
      end: new Date('2024-05-01T13:45:19Z'),
    });
    expect(reportSpan(detection)).toEqual(clipSpan(detection));
    expect(clipSpan({ notice_type: 'X' })).toBeNull();
  });

  it('names saved files by camera and event time', () => {
    expect(exportBaseName('video', detection)).toBe('Desktop_camera4_2024-05-01_13-45-09');
    expect(exportBaseName('report', detection)).toBe('Desktop_report_camera4_2024-05-01_13-45-09');
  });

  it('keeps one export per row and says how far it got', () => {
    const runs = new FeedExports();
    const signal = runs.begin('r1', 'video');
    expect(signal?.aborted).toBe(false);
    expect(runs.begin('r1', 'report')).toBeNull();
    runs.update('r1', { stage: 'downloading', progress: { pct: -1, received: 3 * 1048576 } });
    expect(stageProgress(runs.running.get('r1')!.stage)).toBe('3.0 MB');
    runs.update('r1', { stage: 'watermarking', pct: 40 });
    expect(runs.running.get('r1')).toMatchObject({
      kind: 'video',
      stage: { stage: 'watermarking', pct: 40 },
    });
    runs.cancel('r1');
    expect(signal?.aborted).toBe(true);
    // a stopped export's late progress is not shown
    runs.update('r1', { stage: 'saving', pct: 90 });
    expect(runs.running.get('r1')?.stage).toEqual({ stage: 'watermarking', pct: 40 });
    runs.end('r1');
    expect(runs.isRunning('r1')).toBe(false);
  });
});

describe('speaker lookup and live requests', () => {
  it.each([
    [{ ip_speaker: 7 }, '7'],
    [{ ip_speaker: { id: 'sp-2' } }, 'sp-2'],
    [{ ip_speaker: null }, null],
    [{ ip_speaker: '' }, null],
    [{}, null],
    [null, null],
  ])('%j talks through %s', (camera, id) => {
    expect(speakerIdOf(camera)).toBe(id);
  });

  it('reads the listed camera first, shares one lookup, and does not keep a failure', async () => {
    let asked = 0;
    let fail = true;
    const cache = new SpeakerCache({
      listedCamera: (uuid, id) =>
        uuid === 'cur' && id === '1' ? { id: 1, ip_speaker: 5 } : undefined,
      get: async (_uuid, path) => {
        asked++;
        expect(path).toBe('/api/camera/2/');
        if (fail) return null;
        return { status: 200, data: { id: 2, ip_speaker: { id: 9 } } };
      },
    });
    expect(await cache.lookup('cur', '1')).toBe('5');
    expect(asked).toBe(0);
    expect(await Promise.all([cache.lookup('other', '2'), cache.lookup('other', '2')])).toEqual([
      null,
      null,
    ]);
    expect(asked).toBe(1);
    fail = false;
    expect(await cache.lookup('other', '2')).toBe('9');
    expect(await cache.lookup('other', '2')).toBe('9');
    expect(asked).toBe(2);
  });

  it('hands a pending live request only to its own appliance', () => {
    const store = new LiveActionStore();
    store.request('a', '3', true, true);
    expect(store.take('b')).toBeNull();
    expect(store.take('a')).toEqual({
      deviceUuid: 'a',
      cameraId: '3',
      enlarge: true,
      autoTalk: true,
    });
    expect(store.take('a')).toBeNull();
  });
});
