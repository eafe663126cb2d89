import { describe, expect, it } from 'vitest';
import { ALL_FEED_CAP, AllFeedStore } from './allFeed';
import { EVENTS_CAP, EventsStore } from './events';
import { EventsViewStore } from './eventsView';
import { eventTime, noticeId } from './feedEntry';

const at = (minute: number) => new Date(Date.UTC(2026, 0, 1, 0, minute)).toISOString();
const ids = (s: { events: { payload: Record<string, unknown> }[] }) =>
  s.events.map((e) => e.payload.id);

describe('eventsStore', () => {
  it('puts live pushes in front and cuts the list to 1000', () => {
    const s = new EventsStore();
    for (let i = 1; i <= EVENTS_CAP + 5; i++) s.push('sentrova/notification', { id: i });
    expect(s.events).toHaveLength(EVENTS_CAP);
    expect(s.events[0].payload.id).toBe(EVENTS_CAP + 5);
    expect(s.events.at(-1)?.payload.id).toBe(6);
  });

  it('appends a page skipping ids already listed, duplicates within the page, and text ids', () => {
    const s = new EventsStore();
    s.push('sentrova/notification', { id: 3 });
    s.appendPage('history', [{ id: '3' }, { id: 2 }, { id: 2 }, { id: 1 }, { notice_type: 'X' }]);
    expect(ids(s)).toEqual([3, 2, 1, undefined]);
  });

  it('merges a REST page by id, else by camera + type + time, else adds history in front', () => {
    const s = new EventsStore();
    const live = { camera: 4, notice_type: 'OBJECT_DETECTED', datetime: at(1) };
    s.push('sentrova/notification', live);
    s.push('sentrova/notification', { id: 9, notice_type: 'OBJECT_DETECTED', is_seen: false });
    s.mergeFromFeed([
      { id: 9, image: '/media/9_bb.jpeg' },
      // the same live notice, now with its id; camera given inside data
      { id: 10, data: { camera_id: 4 }, notice_type: 'OBJECT_DETECTED', datetime: at(1) },
      { id: 11, camera: 4, notice_type: 'OBJECT_DETECTED', datetime: at(2) },
    ]);
    expect(s.events).toHaveLength(3);
    expect(s.events[0].payload).toMatchObject({ id: 11 });
    expect(s.events[0].topic).toBe('history');
    expect(s.events[1].payload).toMatchObject({ id: 9, image: '/media/9_bb.jpeg', is_seen: false });
    expect(s.events[2].payload).toMatchObject({ id: 10, camera: 4 });
    expect(s.events[2].topic).toBe('sentrova/notification');
  });

  it('changes seen flags only where they differ and on numeric ids, reporting what changed', () => {
    const s = new EventsStore();
    s.appendPage('history', [
      { id: 1, is_seen: false },
      { id: 2, is_seen: true },
      { id: '3', is_seen: false },
      { id: 'abc', is_seen: false },
    ]);
    expect(s.setSeen([1, 2, 3, 99], true)).toEqual([1, 3]);
    expect(s.setSeen([1], true)).toEqual([]);
    expect(s.setSeen('all', false)).toEqual([1, 2, 3]);
    expect(s.events[3].payload.is_seen).toBe(false);
  });

  it.each([
    [5.7, 5],
    [-3, 0],
    [Number.NaN, 0],
  ])('stores unseen count %s as %s', (n, expected) => {
    const s = new EventsStore();
    s.setUnseenCount(n);
    expect(s.unseenCount).toBe(expected);
  });

  it('keeps non-object notices as empty rows and clears everything', () => {
    const s = new EventsStore();
    s.push('t', 'just text');
    s.push('t', null);
    expect(s.events.map((e) => e.payload)).toEqual([{}, {}]);
    s.setNextUrl('/api/feed/?page=2');
    s.setUnseenCount(4);
    s.clear();
    expect([s.events.length, s.nextUrl, s.unseenCount]).toEqual([0, null, 0]);
  });
});

describe('allFeedStore', () => {
  it('reads newest first by event time, falling back to the receive time', () => {
    let now = Date.UTC(2026, 0, 1, 0, 30);
    const s = new AllFeedStore(() => now);
    s.addHistory('a', [
      { id: 1, datetime: at(10) },
      { id: 2, datetime: 'not a date' },
    ]);
    now = Date.UTC(2026, 0, 1, 0, 5);
    s.push('b', 'sentrova/notification', { id: 1, datetime: at(20) });
    expect(s.events.map((e) => [e.deviceUuid, e.payload.id])).toEqual([
      ['a', 2],
      ['b', 1],
      ['a', 1],
    ]);
  });

  it('skips history ids already held for that appliance only', () => {
    const s = new AllFeedStore();
    s.addHistory('a', [{ id: 1 }, { id: 2 }]);
    s.addHistory('a', [{ id: 2 }, { id: '3' }]);
    s.addHistory('b', [{ id: 1 }]);
    expect(
      s
        .eventsOf('a')
        .map((e) => noticeId(e.payload))
        .sort(),
    ).toEqual([1, 2, 3]);
    expect(s.eventsOf('b')).toHaveLength(1);
  });

  it('keeps the newest 5000 by event time, not by arrival', () => {
    const s = new AllFeedStore();
    const base = Date.UTC(2026, 0, 1);
    const page = (from: number, n: number) =>
      Array.from({ length: n }, (_, i) => ({
        id: from + i,
        datetime: new Date(base + (from + i) * 1000).toISOString(),
      }));
    s.addHistory('a', page(1000, 3000));
    s.addHistory('b', page(4000, 3000));
    // late, old history must not push out newer notices
    s.addHistory('c', page(0, 500));
    const list = s.events;
    expect(list).toHaveLength(ALL_FEED_CAP);
    const times = list.map(eventTime);
    expect(times).toEqual([...times].sort((x, y) => y - x));
    expect(Math.min(...times)).toBe(base + 2000 * 1000);
    expect(s.eventsOf('c')).toHaveLength(0);
  });

  it('a live push never drops the appliance notices and files them by event time', () => {
    const s = new AllFeedStore();
    const base = Date.UTC(2026, 0, 1);
    for (let i = 0; i < 70; i++)
      s.push('a', 't', { id: i, datetime: new Date(base + (i + 1) * 1000).toISOString() });
    s.push('a', 't', { id: 'late', datetime: new Date(base).toISOString() });
    const mine = s.eventsOf('a');
    expect(mine).toHaveLength(71);
    expect(mine[0].payload.id).toBe(69);
    expect(mine.at(-1)?.payload.id).toBe('late');
  });

  it('clears one appliance or everything', () => {
    const s = new AllFeedStore();
    s.addHistory('a', [{ id: 1 }]);
    s.addHistory('b', [{ id: 1 }]);
    s.clearDevice('a');
    expect(s.events.map((e) => e.deviceUuid)).toEqual(['b']);
    s.clear();
    expect(s.events).toEqual([]);
  });
});

describe('eventsViewStore', () => {
  it('starts on this appliance, drops the old scope key and persists hide-service', () => {
    localStorage.setItem('eventsPanel:scope', 'all');
    localStorage.setItem('eventsPanel:hideService', '1');
    const v = new EventsViewStore();
    expect(v.scope).toBe('device');
    expect(localStorage.getItem('eventsPanel:scope')).toBeNull();
    expect(v.hideService).toBe(true);
    v.toggleHideService();
    expect(localStorage.getItem('eventsPanel:hideService')).toBe('0');
  });
});
