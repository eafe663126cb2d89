import { describe, expect, it } from 'vitest';
import { candidateFrame, offerFrame, parseSignal, type Signal } from './signalling';

const to = { token: 'T', sessionId: 's-1', deviceUuid: 'd-1', sourceType: 1 };

describe('frames the page sends', () => {
  it('addresses an offer, leaving out a negative source type', () => {
    expect(offerFrame(to, 'v=0')).toEqual({
      sdp: 'v=0',
      type: 'offer',
      token: 'T',
      session_id: 's-1',
      device_uuid: 'd-1',
      source_type: 1,
    });
    const action = { action: 'add' as const, rtsp_url: 'rtsp://cam/1', camera_id: 7 };
    const camera = offerFrame({ ...to, sourceType: -1 }, 'v=0', action);
    expect('source_type' in camera).toBe(false);
    expect(camera.track_action).toEqual(action);
    expect(offerFrame({ ...to, sourceType: 0 }, 'v=0').source_type).toBe(0);
  });

  it('sends the parsed candidate fields only for the main connection', () => {
    const c = {
      candidate: 'candidate:1 1 udp 2122260223 192.0.2.5 50000 typ host',
      sdpMid: '0',
      sdpMLineIndex: 0,
      usernameFragment: 'uf',
      address: '192.0.2.5',
      component: 'rtp',
      foundation: '1',
      port: 50000,
      priority: 2122260223,
      protocol: 'udp',
      tcpType: null,
    };
    const short = candidateFrame(to, c, false);
    expect(short).toEqual({
      candidate: c.candidate,
      sdpMid: '0',
      sdpMLineIndex: 0,
      usernameFragment: 'uf',
      type: 'candidate',
      token: 'T',
      session_id: 's-1',
      device_uuid: 'd-1',
      source_type: 1,
    });
    expect(candidateFrame(to, c, true)).toEqual({
      ...short,
      address: '192.0.2.5',
      component: 'rtp',
      foundation: '1',
      port: 50000,
      priority: 2122260223,
      protocol: 'udp',
      relatedAddress: null,
      relatedPort: null,
      tcpType: null,
    });
  });
});

describe('frames the cloud sends', () => {
  const cases: [string, Record<string, unknown>, Signal | null][] = [
    [
      'a typed answer with its track action',
      {
        type: 'answer',
        sdp: 'v=0\r\n',
        session_id: 's-1',
        device_uuid: 'd-1',
        track_action: { action: 'add', rtsp_url: 'rtsp://x', camera_id: 3 },
      },
      {
        kind: 'answer',
        sdp: 'v=0\r\n',
        sessionId: 's-1',
        deviceUuid: 'd-1',
        trackAction: { action: 'add', rtsp_url: 'rtsp://x', camera_id: 3 },
      },
    ],
    [
      'an untyped SDP that starts "v=0"',
      { sdp: 'v=0\r\no=-' },
      { kind: 'answer', sdp: 'v=0\r\no=-' },
    ],
    ['an untyped text that is no SDP', { sdp: 'hello' }, null],
    [
      'a typed candidate with missing fields',
      { type: 'candidate', candidate: 'candidate:1', session_id: 's-1' },
      {
        kind: 'candidate',
        sessionId: 's-1',
        candidate: {
          candidate: 'candidate:1',
          sdpMid: null,
          sdpMLineIndex: null,
          usernameFragment: null,
        },
      },
    ],
    [
      'an untyped candidate text',
      { candidate: 'candidate:2', sdpMid: '0', sdpMLineIndex: '1', usernameFragment: 'u' },
      {
        kind: 'candidate',
        candidate: {
          candidate: 'candidate:2',
          sdpMid: '0',
          sdpMLineIndex: 1,
          usernameFragment: 'u',
        },
      },
    ],
    [
      'a whole candidate object, handed on unchanged',
      { type: 'candidate', candidate: { candidate: 'candidate:3', sdpMid: '1', extra: 5 } },
      { kind: 'candidate', candidate: { candidate: 'candidate:3', sdpMid: '1', extra: 5 } },
    ],
    [
      'a typed error naming its session in data',
      {
        type: 'error',
        code: 300,
        error: 'not authorized',
        session_id: 's-1',
        data: { session_id: 's-0', description: 'authorize the offer' },
      },
      {
        kind: 'error',
        sessionId: 's-1',
        dataSessionId: 's-0',
        code: 300,
        error: 'not authorized',
        description: 'authorize the offer',
      },
    ],
    [
      'any frame carrying an error field',
      { type: 'answer', error: 'device offline', code: '503' },
      { kind: 'error', code: 503, error: 'device offline', description: '' },
    ],
    [
      'an appliance status push',
      { type: 'device_status', data: { uuid: 'd-1', is_online: true } },
      { kind: 'device_status', status: { uuid: 'd-1', is_online: true } },
    ],
    ['a status push without a uuid', { type: 'device_status', data: { name: 'x' } }, null],
    ['an unknown frame', { type: 'ping' }, null],
    ['a typed candidate without a candidate', { type: 'candidate' }, null],
  ];
  it.each(cases)('reads %s', (_, frame, signal) => {
    expect(parseSignal(frame)).toEqual(signal);
  });
});
