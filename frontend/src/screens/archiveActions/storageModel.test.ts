import { describe, expect, it } from 'vitest';
import {
  clampShare,
  copyProgress,
  diskState,
  disksOf,
  drivesOf,
  formatResults,
  formatSize,
  parseRetention,
  percentText,
  shareChange,
  sharedEnclosure,
  shownDisks,
  tableOpensItself,
  type Disk,
} from './storageModel';

const disk = (name: string, status: string, extra: Partial<Disk> = {}): Disk => ({
  name,
  hotplug: true,
  status,
  size: 100,
  used: 10,
  enclosure: null,
  ...extra,
});

describe('disks', () => {
  it.each([
    ['volume_member', 'active', 'st_hint_member'],
    ['rejected_foreign', 'not_active', 'st_hint_foreign'],
    ['format_required', 'not_active', 'st_hint_format'],
    ['formatting', 'not_active', 'st_hint_formatting'],
    ['usb2_blocked', 'not_active', 'st_hint_usb2'],
    ['capacity_invalid', 'not_active', 'st_hint_capacity'],
    ['unavailable', 'unavailable', 'st_hint_unavailable'],
    ['something_new', 'not_active', 'st_hint_other'],
  ])('%s reads as %s with %s', (status, kind, hint) => {
    expect(diskState(status)).toEqual({ kind, hint });
  });

  it('shows hot-plugged /dev/sd disks and unavailable ones, in answer order', () => {
    const list = [
      disk('/dev/sdb', 'volume_member'),
      disk('/dev/mmcblk0', 'volume_member'),
      disk('/dev/sda', 'format_required', { hotplug: false }),
      disk('/dev/sdA', 'volume_member'),
      disk('', 'unavailable', { hotplug: false }),
      disk('/dev/sdaa', 'formatting'),
    ];
    expect(shownDisks(list).map((d) => d.name)).toEqual(['/dev/sdb', '', '/dev/sdaa']);
  });

  it('warns about an enclosure holding two disks, not about one', () => {
    expect(sharedEnclosure([disk('/dev/sda', 'x', { enclosure: 'E1' })])).toBe(false);
    expect(
      sharedEnclosure([
        disk('/dev/sda', 'x', { enclosure: 'E1' }),
        disk('/dev/sdb', 'x', { enclosure: 'E2' }),
      ]),
    ).toBe(false);
    expect(
      sharedEnclosure([
        disk('/dev/sda', 'x', { enclosure: 'E1' }),
        disk('/dev/sdb', 'x', { enclosure: 'E1' }),
      ]),
    ).toBe(true);
  });

  it('reports a format that ended, joined or failed', () => {
    const before = [
      disk('/dev/sda', 'formatting'),
      disk('/dev/sdb', 'formatting'),
      disk('/dev/sdc', 'formatting'),
    ];
    const now = [
      disk('/dev/sda', 'volume_member'),
      disk('/dev/sdb', 'format_required'),
      disk('/dev/sdc', 'formatting'),
    ];
    expect(formatResults(before, now)).toEqual([
      { name: '/dev/sda', joined: true },
      { name: '/dev/sdb', joined: false },
    ]);
    expect(formatResults([], now)).toEqual([]);
  });

  it('opens the table by itself only while a disk needs attention', () => {
    expect(tableOpensItself([disk('/dev/sda', 'volume_member')])).toBe(false);
    expect(
      tableOpensItself([disk('/dev/sda', 'volume_member'), disk('/dev/sdb', 'usb2_blocked')]),
    ).toBe(true);
  });

  it('reads answers with missing and extra members', () => {
    expect(
      disksOf({
        volume: null,
        disks: [{ name: '/dev/sda', licence: { orico_id: 7 }, x: 1 }, 'junk'],
      }),
    ).toEqual({
      volume: null,
      disks: [
        { name: '/dev/sda', hotplug: false, status: '', size: null, used: null, enclosure: '7' },
      ],
    });
    expect(disksOf(null)).toEqual({ volume: null, disks: [] });
    expect(disksOf({ volume: { size: 10 } }).volume).toEqual({ size: 10, used: 0 });
  });
});

describe('sizes and percentages', () => {
  it.each([
    [0, '0 B'],
    [-5, '0 B'],
    [null, '0 B'],
    [1023, '1023.0 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1024 ** 3 * 2.25, '2.3 GB'],
    [1024 ** 4 * 3, '3.0 TB'],
    [1024 ** 5, '1024.0 TB'],
  ])('%s bytes → %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });

  it.each([
    [9.94, '9.9'],
    [0, '0.0'],
    [10, '10'],
    [55.6, '56'],
  ])('%s%% → %s', (p, text) => {
    expect(percentText(p)).toBe(text);
  });
});

describe('forms', () => {
  it.each([
    ['', { ok: true, days: null }],
    ['  ', { ok: true, days: null }],
    ['0', { ok: true, days: 0 }],
    ['30', { ok: true, days: 30 }],
    ['-1', { ok: false }],
    ['1.5', { ok: false }],
    ['ten', { ok: false }],
  ])('retention %j', (text, result) => {
    expect(parseRetention(text)).toEqual(result);
  });

  it.each([
    ['10', 10],
    ['9', 10],
    ['90', 90],
    ['91', 90],
    ['50.6', 51],
    ['', 80],
    ['abc', 80],
  ])('video share %j with range 10..90 and stored 80 → %i', (text, value) => {
    expect(clampShare(text, 80, 10, 90)).toBe(value);
  });

  it('sends only what changed', () => {
    const stored = { video: 80, mode: 'linked' };
    expect(shareChange(stored, { video: 80, mode: 'independent' })).toEqual({
      cleanup_mode: 'independent',
    });
    expect(shareChange(stored, { video: 70, mode: 'linked' })).toEqual({ video_percent: 70 });
    expect(shareChange(stored, stored)).toEqual({});
  });
});

describe('copying the archive', () => {
  it('lists drives by mount point, or the error', () => {
    expect(
      drivesOf({ '/media/a/': { mount_point: '/media/a/', size: 5 }, '/media/b/': { size: 'x' } }),
    ).toEqual({
      drives: [
        { mountPoint: '/media/a/', size: 5 },
        { mountPoint: '/media/b/', size: null },
      ],
      error: null,
    });
    expect(drivesOf({ error: 'busy' })).toEqual({ drives: [], error: 'busy' });
    expect(drivesOf({})).toEqual({ drives: [], error: null });
  });

  it('shows progress as task… [current/total]', () => {
    expect(copyProgress({ task: 'Copying video', current: 30, total: 120 })).toEqual({
      text: 'Copying video… [30/120]',
      percent: 25,
    });
    expect(copyProgress(null)).toEqual({ text: '', percent: null });
  });
});
