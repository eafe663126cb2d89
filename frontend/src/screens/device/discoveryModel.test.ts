import { describe, expect, it } from 'vitest';
import { progressSuffix, readDiscovery, searchBody, startError } from './discoveryModel';

describe('camera search state', () => {
  it('reads rows with their address, model and outcome', () => {
    const v = readDiscovery({
      in_progress: true,
      completed: 3,
      hosts_to_scan: ['a', 'b', 'c', 'd'],
      error: '',
      result: {
        k1: { ip: '10.0.0.3', manufacturer: 'Lumen', camera_model: 'LX', error: '', updated: '0' },
        k2: {
          ip: '',
          manufacturer: 'Harbor',
          camera_model: '',
          updated: '1',
          stream_error: 'No RTSP',
        },
        k3: { ip: '10.0.0.9', error: 'Wrong password' },
      },
    });
    expect(v.inProgress).toBe(true);
    expect(progressSuffix(v)).toBe(' 3/4');
    expect(v.rows).toEqual([
      {
        key: 'k1',
        address: '10.0.0.3',
        label: 'Lumen LX',
        error: null,
        updated: false,
        streamError: null,
      },
      {
        key: 'k2',
        address: 'k2',
        label: 'Harbor',
        error: null,
        updated: true,
        streamError: 'No RTSP',
      },
      {
        key: 'k3',
        address: '10.0.0.9',
        label: '',
        error: 'Wrong password',
        updated: false,
        streamError: null,
      },
    ]);
  });

  it.each([null, 'text', [], { result: 'x', hosts_to_scan: 5 }])(
    'survives a malformed state %o',
    (data) => {
      const v = readDiscovery(data);
      expect(v).toMatchObject({ inProgress: false, rows: [], hosts: 0 });
      expect(progressSuffix(v)).toBe('');
    },
  );

  it('sends the address only when one is typed, trimmed', () => {
    const f = { username: 'admin', password: 'p', ip: '  ', searchOwn: false };
    expect(searchBody(f)).toEqual({ username: 'admin', password: 'p', search_sentrova: false });
    expect(searchBody({ ...f, ip: ' 10.0.0.4 ' }).ip).toBe('10.0.0.4');
  });

  it.each([
    [400, { detail: 'Enter the camera user name.' }, 'Enter the camera user name.'],
    [400, { username: ['This field is required.'] }, '{"username":["This field is required."]}'],
    [502, '', 'HTTP 502'],
    [500, null, 'HTTP 500'],
  ])('a refused start (%d) says %s', (status, data, expected) => {
    expect(startError(status, data)).toBe(expected);
  });
});
