import { describe, expect, it } from 'vitest';
import { noticeRuns, sceneRuns, spanTicks } from './scenes';

const at = (s: number) => new Date(Date.UTC(2024, 4, 1, 10, 0, s));
const secs = (d: Date) => (d.getTime() - at(0).getTime()) / 1000;

describe('scenes strip', () => {
  it.each([
    ['10 seconds apart: one run', [0, 10], [[0, 10]]],
    [
      '20 seconds apart: two runs, each at least 2 s wide',
      [0, 20],
      [
        [0, 2],
        [20, 22],
      ],
    ],
    ['a chain of close scenes stays one run', [0, 14, 28, 42], [[0, 42]]],
  ])('%s', (_name, times, expected) => {
    const runs = sceneRuns(times.map((s) => ({ at: at(s), classIds: [0] })));
    expect(runs.map((r) => [secs(r.from), secs(r.to)])).toEqual(expected);
  });

  it('keeps classes apart and counts a class once per scene', () => {
    const runs = sceneRuns([
      { at: at(0), classIds: [0, 2, 2] },
      { at: at(5), classIds: [2] },
      { at: new Date('x'), classIds: [0] },
    ]);
    expect(runs.map((r) => [r.group, secs(r.from), secs(r.to)])).toEqual([
      [0, 0, 2],
      [2, 0, 5],
    ]);
  });

  it('draws notices of the chosen rule from first to last seen', () => {
    const notices = [
      {
        datetime: at(30).toISOString(),
        data: {
          rule_id: 7,
          object_first_seen: at(20).toISOString(),
          object_last_seen: at(30).toISOString(),
        },
      },
      { datetime: at(40).toISOString(), data: { rule_id: 8 } },
      { datetime: 'never' },
    ];
    expect(noticeRuns(notices, '7').map((r) => [secs(r.from), secs(r.to)])).toEqual([[20, 30]]);
    expect(noticeRuns(notices, '').map((r) => [secs(r.from), secs(r.to)])).toEqual([
      [20, 30],
      [40, 42],
    ]);
  });

  it('ticks every quarter hour up to three hours, else every hour', () => {
    const start = new Date('2024-05-01T10:07:00Z');
    expect(
      spanTicks(start, new Date('2024-05-01T11:00:00Z')).map((d) => d.getUTCMinutes()),
    ).toEqual([15, 30, 45, 0]);
    expect(spanTicks(start, new Date('2024-05-01T15:00:00Z'))).toHaveLength(5);
  });
});
