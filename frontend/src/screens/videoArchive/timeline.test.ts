import { describe, expect, it } from 'vitest';
import {
  classColour,
  classesPresent,
  clipOf,
  nearestRecorded,
  parseBuckets,
  recordedRuns,
} from './timeline';
import { dayBounds, shiftDay } from './calendar';

const raw = (
  from: string,
  to: string | undefined,
  recorded: boolean,
  detections: unknown[] = [],
) => ({
  from_dt_iso: from,
  ...(to ? { to_dt_iso: to } : {}),
  recorded,
  detections,
});

describe('day timeline', () => {
  it('keeps buckets with a start, in time order, and closes an open end at the next start', () => {
    const buckets = parseBuckets([
      raw('2024-05-01T10:05:00Z', '2024-05-01T10:10:00Z', true),
      { to_dt_iso: '2024-05-01T10:00:00Z', recorded: true },
      raw('2024-05-01T10:00:00Z', undefined, false, [
        { class_id: 0, events_count: 3 },
        { class_id: 2, events_count: 0 },
        { class_id: 'x', events_count: 1 },
      ]),
    ]);
    expect(buckets.map((b) => [b.from.toISOString(), b.to.toISOString(), b.recorded])).toEqual([
      ['2024-05-01T10:00:00.000Z', '2024-05-01T10:05:00.000Z', false],
      ['2024-05-01T10:05:00.000Z', '2024-05-01T10:10:00.000Z', true],
    ]);
    expect(buckets[0]!.detections).toEqual([{ classId: 0, count: 3 }]);
    expect(parseBuckets({ detail: 'x' })).toEqual([]);
  });

  it('orders classes by their total and colours them by that order', () => {
    const buckets = parseBuckets([
      raw('2024-05-01T10:00:00Z', '2024-05-01T10:05:00Z', true, [{ class_id: 2, events_count: 1 }]),
      raw('2024-05-01T10:05:00Z', '2024-05-01T10:10:00Z', true, [
        { class_id: 0, events_count: 4 },
        { class_id: 2, events_count: 1 },
      ]),
    ]);
    const present = classesPresent(buckets);
    expect(present).toEqual([0, 2]);
    expect(classColour(0, present)).toBe('#4368f5');
    expect(classColour(2, present)).toBe('#e0662c');
    expect(classColour(13, present)).toBe('#a24ddb');
  });

  it('steps to the nearest recorded bucket either way, or nowhere', () => {
    const buckets = [false, true, false, false, true].map((recorded, i) => ({
      from: new Date(i),
      to: new Date(i + 1),
      recorded,
      detections: [],
    }));
    expect(nearestRecorded(buckets, 1, 1)).toBe(4);
    expect(nearestRecorded(buckets, 4, -1)).toBe(1);
    expect(nearestRecorded(buckets, 4, 1)).toBeNull();
    expect(nearestRecorded(buckets, -1, 1)).toBe(1);
  });

  it('draws adjacent recorded buckets as one run and keeps gaps apart', () => {
    const at = (m: number) => new Date(Date.UTC(2024, 4, 1, 10, m));
    const runs = recordedRuns(
      [true, true, false, true].map((recorded, i) => ({
        from: at(i * 5),
        to: at(i * 5 + 5),
        recorded,
        detections: [],
      })),
    );
    expect(runs.map((r) => [r.from.getUTCMinutes(), r.to.getUTCMinutes()])).toEqual([
      [0, 10],
      [15, 20],
    ]);
  });

  it('makes a clip of whole seconds from two picks in either order', () => {
    const a = {
      from: new Date('2024-05-01T10:00:00.400Z'),
      to: new Date('2024-05-01T10:05:00.200Z'),
      recorded: true,
      detections: [],
    };
    const b = {
      from: new Date('2024-05-01T10:20:00.000Z'),
      to: new Date('2024-05-01T10:25:00.600Z'),
      recorded: true,
      detections: [],
    };
    const expected = {
      start: new Date('2024-05-01T10:00:00Z'),
      end: new Date('2024-05-01T10:25:01Z'),
    };
    expect(clipOf(a, b)).toEqual(expected);
    expect(clipOf(b, a)).toEqual(expected);
  });

  it('knows calendar days across month ends and refuses nonsense', () => {
    expect(shiftDay('2024-02-29', 1)).toBe('2024-03-01');
    expect(shiftDay('2024-03-01', -1)).toBe('2024-02-29');
    const b = dayBounds('2024-05-01')!;
    expect(b.end.getTime() - b.start.getTime()).toBeGreaterThanOrEqual(23 * 3600_000);
    expect(dayBounds('yesterday')).toBeNull();
  });
});
