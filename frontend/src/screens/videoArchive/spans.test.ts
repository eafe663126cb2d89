import { describe, expect, it } from 'vitest';
import { dayBounds, dayOf, monthGrid, readIntervals, recordedDays, shiftMonth } from './calendar';
import {
  bucketHours,
  groupByRule,
  monthsBack,
  noticePageLimit,
  spanBuckets,
  viewSpan,
} from './spans';

const iso = (d: Date) => d.toISOString();
const span = (from: string, to: string) => ({ start: new Date(from), end: new Date(to) });

describe('archive calendar', () => {
  it('reads recorded intervals: UTC without a zone, backwards ends, a second at least', () => {
    const list = readIntervals([
      { start: '20240501-100000', end: '20240501-110000' },
      { start: '2024-05-01 09:00:00', end: '2024-05-01T08:00:00Z' },
      { start: '2024-05-01T07:00:00+02:00', end: '2024-05-01T07:00:00+02:00' },
      { end: '20240501-100000' },
      'nonsense',
    ]);
    expect(list.map((i) => [iso(i.start), iso(i.end)])).toEqual([
      ['2024-05-01T05:00:00.000Z', '2024-05-01T05:00:01.000Z'],
      ['2024-05-01T09:00:00.000Z', '2024-05-01T09:00:01.000Z'],
      ['2024-05-01T10:00:00.000Z', '2024-05-01T11:00:00.000Z'],
    ]);
    expect(readIntervals({ detail: 'no' })).toEqual([]);
  });

  it.each([
    {
      name: 'an interval over midnight marks both days',
      zone: 'UTC',
      intervals: [span('2024-05-01T23:30:00Z', '2024-05-02T00:30:00Z')],
      days: ['2024-05-01', '2024-05-02'],
    },
    {
      name: 'an end exactly at midnight does not mark the next day',
      zone: 'UTC',
      intervals: [span('2024-05-01T22:00:00Z', '2024-05-02T00:00:00Z')],
      days: ['2024-05-01'],
    },
    {
      name: 'days are the zone’s own: 23:30 UTC is the next morning in Tokyo',
      zone: 'Asia/Tokyo',
      intervals: [span('2024-05-01T23:30:00Z', '2024-05-01T23:40:00Z')],
      days: ['2024-05-02'],
    },
    {
      name: 'a stretch of three days marks each, and a gap day stays empty',
      zone: 'Europe/Berlin',
      intervals: [
        span('2024-03-29T12:00:00Z', '2024-03-31T12:00:00Z'),
        span('2024-04-02T08:00:00Z', '2024-04-02T09:00:00Z'),
      ],
      days: ['2024-03-29', '2024-03-30', '2024-03-31', '2024-04-02'],
    },
  ])('$name', ({ zone, intervals, days }) => {
    expect([...recordedDays(intervals, zone)].sort()).toEqual(days);
  });

  it('knows a day across a clock change is 23 or 25 hours long', () => {
    const spring = dayBounds('2024-03-31', 'Europe/Berlin')!;
    const autumn = dayBounds('2024-10-27', 'Europe/Berlin')!;
    expect(iso(spring.start)).toBe('2024-03-30T23:00:00.000Z');
    expect((spring.end.getTime() - spring.start.getTime()) / 3600_000).toBe(23);
    expect((autumn.end.getTime() - autumn.start.getTime()) / 3600_000).toBe(25);
    expect(dayOf(new Date('2024-10-26T22:30:00Z'), 'Europe/Berlin')).toBe('2024-10-27');
    expect(dayBounds('2024-02-30', 'UTC')).toBeNull();
  });

  it('lays a month out in six Monday-first weeks', () => {
    const weeks = monthGrid('2024-09');
    expect(weeks).toHaveLength(6);
    // 1 September 2024 is a Sunday: the grid starts on the Monday before.
    expect(weeks[0]![0]).toEqual({ day: '2024-08-26', inMonth: false });
    expect(weeks[0]![6]).toEqual({ day: '2024-09-01', inMonth: true });
    expect(weeks.flat().filter((c) => c.inMonth)).toHaveLength(30);
    expect(shiftMonth('2024-01', -1)).toBe('2023-12');
    expect(monthGrid('2024-13')).toEqual([]);
  });
});

describe('archive span views', () => {
  const now = new Date('2024-05-15T10:20:00Z');

  it.each([
    ['day', true, '2024-05-10T00:00:00.000Z', '2024-05-11T00:00:00.000Z'],
    ['week', true, '2024-05-08T00:00:00.000Z', iso(now)],
    ['month', true, '2024-04-15T00:00:00.000Z', iso(now)],
    ['quarter', true, '2024-02-15T00:00:00.000Z', iso(now)],
    ['selection', true, '2024-04-15T00:00:00.000Z', iso(now)],
    ['week', false, '2024-05-10T00:00:00.000Z', '2024-05-11T00:00:00.000Z'],
  ] as const)('%s with a disk: %s', (view, hasDisk, start, end) => {
    const s = viewSpan(view, { day: '2024-05-10', now, zone: 'UTC', hasDisk })!;
    expect([s.view, iso(s.start), iso(s.end)]).toEqual([hasDisk ? view : 'day', start, end]);
  });

  it('starts a selection at its earliest day, and counts months back to the last day', () => {
    const s = viewSpan('selection', {
      day: '2024-05-10',
      now,
      zone: 'UTC',
      hasDisk: true,
      selected: ['2024-05-12', '2024-05-03'],
    })!;
    expect(iso(s.start)).toBe('2024-05-03T00:00:00.000Z');
    expect(monthsBack('2024-03-31', 1)).toBe('2024-02-29');
    expect(monthsBack('2024-05-31', 3)).toBe('2024-02-29');
    expect([noticePageLimit('day'), noticePageLimit('week'), noticePageLimit('month')]).toEqual([
      6, 20, 40,
    ]);
    expect(noticePageLimit('quarter')).toBe(120);
  });

  it.each([
    ['10 days', '2024-05-01T00:00:00Z', '2024-05-11T00:00:00Z', 1, 240],
    ['90 days', '2024-02-01T00:00:00Z', '2024-05-01T00:00:00Z', 3, 720],
    ['a short day', '2024-05-01T00:00:00Z', '2024-05-01T05:30:00Z', 1, 6],
  ])('%s gives buckets of %#', (_n, from, to, hours, count) => {
    const s = span(from, to);
    expect(bucketHours(s.start, s.end)).toBe(hours);
    const buckets = spanBuckets(s, [], []);
    expect(buckets).toHaveLength(count);
    expect(buckets.at(-1)!.to.getTime()).toBe(s.end.getTime());
  });

  it('marks buckets an interval overlaps and counts notices by class', () => {
    const s = span('2024-05-01T00:00:00Z', '2024-05-01T04:00:00Z');
    const buckets = spanBuckets(
      s,
      [
        span('2024-05-01T01:59:00Z', '2024-05-01T02:00:00Z'),
        span('2024-05-01T03:30:00Z', '2024-05-01T09:00:00Z'),
      ],
      [
        { datetime: '2024-05-01T00:10:00Z', data: { object_class_id: 0 } },
        { datetime: '2024-05-01T00:50:00Z', data: { object_class_id: 0 } },
        { datetime: '2024-05-01T00:55:00Z', object_class_id: '2' },
        { datetime: '2024-05-01T05:00:00Z', data: { object_class_id: 0 } },
        { datetime: 'garbage', data: { object_class_id: 0 } },
        { datetime: '2024-05-01T03:00:00Z' },
      ],
    );
    expect(buckets.map((b) => b.recorded)).toEqual([false, true, false, true]);
    expect(buckets[0]!.detections).toEqual([
      { classId: 0, count: 2 },
      { classId: 2, count: 1 },
    ]);
    expect(buckets.slice(1).every((b) => b.detections.length === 0)).toBe(true);
  });

  it('groups by rule into the appliance’s buckets, or five-minute ones without them', () => {
    const notices = [
      { datetime: '2024-05-01T10:01:00Z', data: { rule_id: 7 } },
      { datetime: '2024-05-01T10:02:00Z', data: { rule_id: 7 } },
      { datetime: '2024-05-01T10:12:00Z', data: { rule_id: 9 } },
      { datetime: '2024-05-01T10:13:00Z', data: {} },
    ];
    const s = span('2024-05-01T10:00:00Z', '2024-05-01T10:15:00Z');
    const uneven = [
      { from: s.start, to: new Date('2024-05-01T10:10:00Z'), recorded: true, detections: [] },
      {
        from: new Date('2024-05-01T10:10:00Z'),
        to: s.end,
        recorded: false,
        detections: [{ classId: 0, count: 4 }],
      },
    ];
    const byRule = groupByRule(uneven, notices, s);
    expect(byRule.map((b) => [b.recorded, b.detections])).toEqual([
      [true, [{ classId: 7, count: 2 }]],
      [false, [{ classId: 9, count: 1 }]],
    ]);
    expect(uneven[1]!.detections).toEqual([{ classId: 0, count: 4 }]);
    const grid = groupByRule([], notices, s);
    expect(grid.map((b) => b.detections.length)).toEqual([1, 0, 1]);
  });
});
