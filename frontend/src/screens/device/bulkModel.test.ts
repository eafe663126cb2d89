import { describe, expect, it } from 'vitest';
import type { ApplianceReply } from '../../link/applianceReply';
import type { CameraRecord } from '../../core/stores/currentDevice';
import {
  applyBulk,
  BULK_DEFAULTS,
  bulkTabs,
  cameraPatch,
  clampSetting,
  offeredFields,
  policyOf,
  recordingBody,
  type BulkField,
} from './bulkModel';

const reply = (status: number, data: unknown = {}): ApplianceReply => ({
  status,
  data,
  text: JSON.stringify(data),
  bytes: null,
  headers: {},
});

interface Call {
  method: string;
  path: string;
  body: unknown;
}

function fakeApi(answer: (c: Call) => ApplianceReply | Error = () => reply(200)) {
  const calls: Call[] = [];
  const api = (method: string, path: string, body?: unknown) => {
    const c = { method, path, body };
    calls.push(c);
    const r = answer(c);
    return r instanceof Error ? Promise.reject(r) : Promise.resolve(r);
  };
  return { api, calls };
}

const manual: CameraRecord = {
  id: 1,
  name: 'Gate',
  active: true,
  added_manually: true,
  substream_url: '',
  preferred_stream_type: 'substream',
  recording_source: 'rtsp',
};
const found: CameraRecord = {
  id: 2,
  name: 'Yard',
  active: false,
  added_manually: false,
  deep_sight_mode: false,
  substream_url: 'rtsp://10.0.0.2/sub',
  recording_source: 'main',
};
const bare: CameraRecord = { id: 3, name: '', active: true, added_manually: true };

describe('bulk settings', () => {
  it.each([
    ['motion', 0, 1],
    ['motion', 101, 100],
    ['motion', 42.6, 43],
    ['priority', -3, 1],
    ['priority', 11, 10],
    ['odAccuracy', 10, 25],
    ['odAccuracy', 95, 90],
    ['odAccuracy', Number.NaN, 25],
  ] as const)('%s %d is kept at %d', (field, value, expected) => {
    expect(clampSetting(field, value)).toBe(expected);
  });

  it('offers Deep Sight only for cameras that have it, time and reboot only for discovered ones', () => {
    const base = offeredFields([manual], false);
    expect(base.has('deepSight') || base.has('syncTime') || base.has('reboot')).toBe(false);
    expect(base.has('recording')).toBe(false);
    const withFound = offeredFields([manual, found], true);
    expect(
      ['deepSight', 'syncTime', 'reboot', 'recording'].every((f) => withFound.has(f as BulkField)),
    ).toBe(true);
  });

  it('sends each camera only the ticked settings that apply to it, clamped', () => {
    const ticks = new Set<BulkField>(['motion', 'deepSight', 'syncTime', 'reboot', 'notify']);
    const s = { ...BULK_DEFAULTS, motion: 500, deepSight: true, syncTime: true, notify: false };
    expect(cameraPatch(manual, ticks, s)).toEqual({
      motion_detection_sensitivity: 100,
      notify: false,
    });
    expect(cameraPatch(found, ticks, s)).toEqual({
      motion_detection_sensitivity: 100,
      notify: false,
      deep_sight_mode: true,
      sync_date_time: true,
      camera_reboot: false,
    });
    expect(cameraPatch(found, new Set(), s)).toEqual({});
  });

  it.each([
    ['substream asked, camera has none: its preferred type', manual, 'substream', 'substream'],
    ['substream asked, camera has none and no preference: main', bare, 'substream', 'main'],
    ['substream asked and present', found, 'substream', 'substream'],
    ['main asked', manual, 'main', 'main'],
  ] as const)('recording stream: %s', (_, camera, asked, sent) => {
    const body = recordingBody(camera, {
      ...BULK_DEFAULTS,
      recording: true,
      recordStream: asked,
      recordWhen: 1,
    });
    expect(body).toEqual({
      is_recording: true,
      recording_source: camera.recording_source,
      record_only_state: 1,
      preferred_stream_type: sent,
      record_only_events: true,
    });
  });

  it('tabs follow the rights, in their order', () => {
    const has =
      (...codes: string[]) =>
      (c: string) =>
        codes.includes(c);
    expect(bulkTabs(has('change_camera', 'recording', 'view_rule'))).toEqual([
      'apply',
      'recording',
      'policy',
    ]);
    expect(bulkTabs(has('change_rule'))).toEqual(['policy']);
    expect(bulkTabs(has())).toEqual([]);
  });

  it.each([
    [true, 'save'],
    [false, 'skip'],
    [null, 'mixed'],
  ] as const)('save policy %o reads as %s', (value, expected) => {
    expect(policyOf(value)).toBe(expected);
  });
});

describe('bulk apply', () => {
  it('runs settings, then one on/off request for cameras not yet in the state, then recording', async () => {
    const { api, calls } = fakeApi();
    const ticks = new Set<BulkField>(['priority', 'active', 'recording']);
    const r = await applyBulk(
      api,
      [manual, found],
      ticks,
      { ...BULK_DEFAULTS, active: true },
      true,
    );
    expect(calls.map((c) => `${c.method} ${c.path}`)).toEqual([
      'PATCH /api/camera/1/',
      'PATCH /api/camera/2/',
      'POST /api/camera/bulk-active/',
      'PATCH /api/camera/1/recording/',
      'PATCH /api/camera/2/recording/',
    ]);
    expect(calls[2]!.body).toEqual({ camera_ids: [2], active: true });
    expect(r).toEqual({ ok: 2, failed: [] });
  });

  it('sends no on/off request when every camera is already in the wanted state', async () => {
    const { api, calls } = fakeApi();
    await applyBulk(api, [manual, bare], new Set<BulkField>(['active']), BULK_DEFAULTS, true);
    expect(calls).toEqual([]);
  });

  it('leaves out recording without the right even when ticked', async () => {
    const { api, calls } = fakeApi();
    await applyBulk(api, [manual], new Set<BulkField>(['recording']), BULK_DEFAULTS, false);
    expect(calls).toEqual([]);
  });

  it('tries every camera and lists each failure once with the first error, cut to 160 characters', async () => {
    const long = 'x'.repeat(300);
    const { api } = fakeApi((c) => {
      if (c.path === '/api/camera/1/') return reply(400, { priority: [long] });
      if (c.path === '/api/camera/bulk-active/')
        return reply(200, {
          switched: [],
          refused: { '2': 'Camera limit of 1 active cameras reached' },
        });
      if (c.path === '/api/camera/3/recording/') return new Error('DataChannel not open');
      if (c.path === '/api/camera/2/recording/')
        return reply(400, { error: 'This camera has no substream.' });
      return reply(200);
    });
    const ticks = new Set<BulkField>(['priority', 'active', 'recording']);
    const r = await applyBulk(
      api,
      [manual, found, bare],
      ticks,
      { ...BULK_DEFAULTS, active: true },
      true,
    );
    expect(r.ok).toBe(0);
    expect(r.failed.map((f) => [f.name, f.error.length <= 160, f.error.slice(0, 40)])).toEqual([
      ['Gate', true, `PATCH /api/camera/1/ → HTTP 400: {"prior`],
      ['Yard', true, 'Camera limit of 1 active cameras reached'],
      ['#3', true, 'DataChannel not open'],
    ]);
  });

  it('marks every camera of a refused on/off request with the reason of the body', async () => {
    const { api } = fakeApi((c) =>
      c.path === '/api/camera/bulk-active/' ? reply(403, { detail: 'Not allowed.' }) : reply(200),
    );
    const off = { ...BULK_DEFAULTS, active: false };
    const r = await applyBulk(
      api,
      [manual, bare, found],
      new Set<BulkField>(['active']),
      off,
      true,
    );
    expect(r.failed).toEqual([
      { id: '1', name: 'Gate', error: 'Not allowed.' },
      { id: '3', name: '#3', error: 'Not allowed.' },
    ]);
    expect(r.ok).toBe(1);
  });
});
