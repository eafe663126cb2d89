import { describe, expect, it } from 'vitest';
import {
  classOptions,
  defaultFilters,
  keepForClassAndRule,
  readScene,
  scenesPath,
  withDayHeadings,
} from './archiveQuery';

describe('snapshot archive grouping and page-side filters', () => {
  it('puts a heading with its count before each day, and none for an empty list', () => {
    const rows = withDayHeadings(
      ['2024-05-02 10:00', '2024-05-02 09:00', '2024-05-01 23:59', '2024-04-30 01:00'],
      (s) => s.slice(0, 10),
    );
    expect(rows.map((r) => (r.kind === 'day' ? `${r.day}:${r.count}` : r.item))).toEqual([
      '2024-05-02:2',
      '2024-05-02 10:00',
      '2024-05-02 09:00',
      '2024-05-01:1',
      '2024-05-01 23:59',
      '2024-04-30:1',
      '2024-04-30 01:00',
    ]);
    expect(withDayHeadings([], () => 'x')).toEqual([]);
  });

  it('offers classes present first, then the rest, by name, never the internal ones', () => {
    const present = [
      { id: 2, name: 'car' },
      { id: 0, name: 'person' },
      { id: 120, name: 'face' },
      { id: 2, name: 'car' },
    ];
    const known = [
      { id: 16, name: 'dog' },
      { id: 0, name: 'person' },
      { id: 1, name: 'bicycle' },
      { id: 101, name: 'plate' },
    ];
    expect(classOptions(present, known).map((o) => o.label)).toEqual([
      'Car',
      'Person',
      'Bicycle',
      'Dog',
    ]);
  });

  it('keeps notices of the class (by id, or by name when only the name is sent) and rule', () => {
    const f = { ...defaultFilters(new Date()), objectClass: '2', rule: '7' };
    const keep = keepForClassAndRule(f, [{ id: 2, name: 'Car' }]);
    expect(
      [
        { data: { object_class_id: 2, rule_id: 7 } },
        { data: { object: 'car', rule_id: '7' } },
        { data: { object_class_id: 0, object: 'car', rule_id: 7 } },
        { data: { object_class_id: 2, rule_id: 8 } },
        { data: { object_class_id: 2 } },
      ].map(keep),
    ).toEqual([true, true, false, false, false]);
    const any = keepForClassAndRule(defaultFilters(new Date()), []);
    expect(any({})).toBe(true);
  });

  it('asks the scene reports for the class and reads the classes a scene holds', () => {
    const f = { ...defaultFilters(new Date('2024-05-08T00:00:00Z')), objectClass: '16' };
    expect(new URL(scenesPath(f), 'http://x').searchParams.get('objects')).toBe('16');
    expect(
      readScene({
        id: 1,
        time: '2024-05-01T00:00:00Z',
        detections: [{ class_id: 16, object: 'dog' }, { object: 'no id' }],
      })?.classes,
    ).toEqual([{ id: 16, name: 'dog' }]);
  });
});
