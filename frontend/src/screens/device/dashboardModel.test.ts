import { describe, expect, it } from 'vitest';
import { toggleMute, setLevel } from '../../media/live/VolumeControl';
import {
  applianceDisplayName,
  clampSplit,
  manualBody,
  manualReplyErrors,
  moveCamera,
  orderCameras,
  type ManualFields,
} from './dashboardModel';

describe('appliance display name', () => {
  it.each([
    [{ uuid: 'abcdef0123', name: ' Front office ', serial_number: 'SV1' }, 'Front office'],
    [{ uuid: 'abcdef0123', name: 'SV1', serial_number: 'SV1' }, 'SV1'],
    [{ uuid: 'abcdef0123', name: '', serial_number: 'SV1' }, 'SV1'],
    [{ uuid: 'abcdef0123', name: '  ' }, 'abcdef01'],
  ])('%o → %s', (device, expected) => {
    expect(applianceDisplayName(device)).toBe(expected);
  });
});

describe('camera order', () => {
  const cams = [{ id: 1 }, { id: 2, hardware_id: 'intercom:9' }, { id: 3 }, { id: 4 }];
  it('puts intercom cameras first without a stored order', () => {
    expect(orderCameras(cams, null).map((c) => c.id)).toEqual([2, 1, 3, 4]);
  });
  it('follows the stored order, ignores missing ids and appends new cameras', () => {
    expect(orderCameras(cams, [4, 99, 1]).map((c) => c.id)).toEqual([4, 1, 2, 3]);
  });
  it('moves one camera to the target position', () => {
    expect(moveCamera([1, 2, 3, 4], 0, 2)).toEqual([2, 3, 1, 4]);
    expect(moveCamera([1, 2, 3, 4], 3, 0)).toEqual([4, 1, 2, 3]);
  });
  it('keeps the split between 22 % and 65 %', () => {
    expect([clampSplit(0.1), clampSplit(0.9), clampSplit(0.4), clampSplit(NaN)]).toEqual([
      0.22, 0.65, 0.4, 0.54,
    ]);
  });
});

describe('manual camera form', () => {
  const f = (over: Partial<ManualFields>): ManualFields => ({
    name: ' Gate ',
    stream_url: '',
    substream_url: '',
    snapshot_url: '',
    login: '',
    password: '',
    ...over,
  });
  it('sends the stream host as ip only when it is an address', () => {
    expect(manualBody(f({ stream_url: 'rtsp://u:p@192.168.1.20:554/a' }), false)).toEqual({
      name: 'Gate',
      stream_url: 'rtsp://u:p@192.168.1.20:554/a',
      ip: '192.168.1.20',
    });
    expect(manualBody(f({ stream_url: 'rtsp://[fe80::1]/a' }), false).ip).toBe('fe80::1');
    expect(manualBody(f({ stream_url: 'rtsp://gate.local/a' }), false).ip).toBeUndefined();
    expect(manualBody(f({ snapshot_url: 'http://10.0.0.9/s.jpg' }), false).ip).toBe('10.0.0.9');
  });
  it('on update clears emptied fields but never sends an empty password', () => {
    const body = manualBody(f({ stream_url: 'rtsp://h/a' }), true);
    expect(body).toMatchObject({ substream_url: '', snapshot_url: '', login: '' });
    expect('password' in body).toBe(false);
  });
  it('puts field messages under their fields and the rest into the form', () => {
    expect(
      manualReplyErrors(400, { name: ['taken', 'too long'], non_field_errors: ['limit'] }),
    ).toEqual({
      name: 'taken too long',
      form: 'limit',
    });
    expect(manualReplyErrors(502, null)).toEqual({ form: 'HTTP 502' });
  });
});

describe('volume', () => {
  it('unmuting at zero comes back at half volume; the slider at zero mutes', () => {
    expect(toggleMute({ muted: true, volume: 0 })).toEqual({ muted: false, volume: 0.5 });
    expect(toggleMute({ muted: true, volume: 0.8 })).toEqual({ muted: false, volume: 0.8 });
    expect(toggleMute({ muted: false, volume: 0.8 })).toEqual({ muted: true, volume: 0.8 });
    expect(setLevel(0)).toEqual({ muted: true, volume: 0 });
    expect(setLevel(0.35)).toEqual({ muted: false, volume: 0.35 });
  });
});
