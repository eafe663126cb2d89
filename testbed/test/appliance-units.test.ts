import assert from 'node:assert/strict';
import { test } from 'node:test';
import { splitBody } from '../src/appliance/link/protocol.js';
import { keyframeMark } from '../src/appliance/media/h264.js';
import { passesEventsFilter, topicMatches } from '../src/appliance/mqtt/topics.js';
import {
  candidatesOf,
  keepInactiveSectionsBundled,
  narrowVideoToH264,
} from '../src/appliance/webrtc/sdp.js';

const BROWSER_OFFER = [
  'v=0',
  'o=- 1 2 IN IP4 127.0.0.1',
  's=-',
  't=0 0',
  'a=group:BUNDLE 0 1',
  'm=audio 9 UDP/TLS/RTP/SAVPF 111',
  'a=mid:0',
  'a=rtpmap:111 opus/48000/2',
  'm=video 9 UDP/TLS/RTP/SAVPF 96 97 102 103 106 107 112 113',
  'a=mid:1',
  'a=ice-ufrag:abcd',
  'a=candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host',
  'a=rtpmap:96 VP8/90000',
  'a=rtcp-fb:96 nack',
  'a=rtpmap:97 rtx/90000',
  'a=fmtp:97 apt=96',
  'a=rtpmap:102 H264/90000',
  'a=rtcp-fb:102 nack',
  'a=fmtp:102 level-asymmetry-allowed=1;packetization-mode=0;profile-level-id=42e01f',
  'a=rtpmap:103 rtx/90000',
  'a=fmtp:103 apt=102',
  'a=rtpmap:106 H264/90000',
  'a=rtcp-fb:106 nack pli',
  'a=fmtp:106 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f',
  'a=rtpmap:107 rtx/90000',
  'a=fmtp:107 apt=106',
  'a=rtpmap:112 H264/90000',
  'a=fmtp:112 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=640c1f',
  'a=rtpmap:113 rtx/90000',
  'a=fmtp:113 apt=112',
  '',
].join('\r\n');

test('offers are narrowed to the one H.264 payload the cameras send, with its retransmission', () => {
  const narrowed = narrowVideoToH264(BROWSER_OFFER);
  const video = narrowed.slice(narrowed.indexOf('m=video'));
  assert.match(video, /^m=video 9 UDP\/TLS\/RTP\/SAVPF 106 107\r\n/);
  assert.doesNotMatch(video, /:(96|97|102|103|112|113) /);
  assert.match(video, /a=rtcp-fb:106 nack pli/);
  assert.match(video, /a=fmtp:107 apt=106/);
  assert.match(
    narrowed,
    /m=audio 9 UDP\/TLS\/RTP\/SAVPF 111\r\na=mid:0\r\na=rtpmap:111 opus/,
    'audio untouched',
  );
  assert.ok(narrowed.endsWith('\r\n'));

  const highProfileOnly = BROWSER_OFFER.replace(
    /profile-level-id=42e01f/g,
    'profile-level-id=4d001f',
  );
  assert.match(
    narrowVideoToH264(highProfileOnly),
    /m=video 9 UDP\/TLS\/RTP\/SAVPF 106 107\r\n/,
    'packetization mode 1 wins',
  );
  const vp8Only = BROWSER_OFFER.replace(/H264/g, 'AV1');
  assert.equal(narrowVideoToH264(vp8Only), vp8Only, 'nothing to narrow to: left as offered');
});

test('candidates of a description carry their section', () => {
  assert.deepEqual(candidatesOf(BROWSER_OFFER), [
    {
      candidate: 'candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host',
      sdpMid: '1',
      sdpMLineIndex: 1,
      usernameFragment: 'abcd',
    },
  ]);
});

test('bodies are cut into parts only when large or asked for', () => {
  const body = Buffer.from('0123456789');
  const cases: { size: number; force: boolean; parts: string[] }[] = [
    { size: 10, force: false, parts: [] },
    { size: 4, force: false, parts: ['0123', '4567', '89'] },
    { size: 100, force: true, parts: ['01234', '56789'] },
    { size: 3, force: true, parts: ['012', '345', '678', '9'] },
  ];
  for (const c of cases)
    assert.deepEqual(splitBody(body, c.size, c.force).map(String), c.parts, JSON.stringify(c));
  assert.deepEqual(
    splitBody(Buffer.alloc(0), 4, true).map((b) => b.length),
    [0],
    'an empty body forced into parts is one empty part',
  );
});

test('keyframe marks in H.264 payloads', () => {
  const stapA = (...nals: number[]) => Buffer.from([24, ...nals.flatMap((t) => [0, 2, t, 0xaa])]);
  const cases: [string, Buffer, ReturnType<typeof keyframeMark>][] = [
    ['single SPS', Buffer.from([0x67, 0x42]), 'sps'],
    ['single IDR', Buffer.from([0x65, 0x88]), 'idr'],
    ['single non-IDR slice', Buffer.from([0x41, 0x9a]), null],
    ['STAP-A with SPS and PPS', stapA(0x67, 0x68), 'sps'],
    ['STAP-A with PPS then IDR', stapA(0x68, 0x65), 'idr'],
    ['FU-A start of IDR', Buffer.from([0x7c, 0x85]), 'idr'],
    ['FU-A middle of IDR', Buffer.from([0x7c, 0x05]), null],
    ['too short', Buffer.from([0x67]), null],
  ];
  for (const [name, payload, mark] of cases) assert.equal(keyframeMark(payload), mark, name);
});

test('topic filters and the events filter', () => {
  const topics: [string, string, boolean][] = [
    ['sentrova/relay/+/state', 'sentrova/relay/3/state', true],
    ['sentrova/relay/+/state', 'sentrova/relay/3/4/state', false],
    ['intercom/call/+', 'intercom/call', false],
    ['intercom/#', 'intercom/call/7', true],
    ['sentrova/notification', 'sentrova/notification', true],
  ];
  for (const [filter, topic, expected] of topics)
    assert.equal(topicMatches(filter, topic), expected, `${filter} ${topic}`);
  const notice = (level: number) => Buffer.from(JSON.stringify({ importance_level: level }));
  const levels: [number, boolean, number, boolean][] = [
    [10, true, 10, true],
    [10, true, 15, true],
    [10, true, 5, false],
    [10, false, 15, false],
    [0, true, 0, true],
  ];
  for (const [wanted, upper, level, expected] of levels) {
    assert.equal(
      passesEventsFilter({ importance_level: wanted, include_upper_level: upper }, notice(level)),
      expected,
      `${wanted} ${upper} ${level}`,
    );
  }
  assert.equal(
    passesEventsFilter(
      { importance_level: 15, include_upper_level: true },
      Buffer.from('not json'),
    ),
    true,
  );
});

test('unused sections of an answer stay in the bundle instead of being rejected', () => {
  const answer = (group: string, audioPort: number, direction: string) =>
    [
      'v=0',
      group,
      'm=video 9 UDP/TLS/RTP/SAVPF 98',
      'a=sendonly',
      'a=mid:0',
      `m=audio ${audioPort} UDP/TLS/RTP/SAVPF 96`,
      `a=${direction}`,
      'a=mid:1',
      '',
    ].join('\r\n');
  const cases: { name: string; input: string; audioLine: string }[] = [
    {
      name: 'inactive and bundled',
      input: answer('a=group:BUNDLE 0 1', 0, 'inactive'),
      audioLine: 'm=audio 9 UDP/TLS/RTP/SAVPF 96',
    },
    {
      name: 'inactive, not bundled',
      input: answer('a=group:BUNDLE 0', 0, 'inactive'),
      audioLine: 'm=audio 0 UDP/TLS/RTP/SAVPF 96',
    },
    {
      name: 'rejected for another reason',
      input: answer('a=group:BUNDLE 0 1', 0, 'recvonly'),
      audioLine: 'm=audio 0 UDP/TLS/RTP/SAVPF 96',
    },
    {
      name: 'already on the discard port',
      input: answer('a=group:BUNDLE 0 1', 9, 'recvonly'),
      audioLine: 'm=audio 9 UDP/TLS/RTP/SAVPF 96',
    },
  ];
  for (const c of cases) {
    const out = keepInactiveSectionsBundled(c.input);
    assert.ok(out.split('\r\n').includes(c.audioLine), c.name);
    assert.ok(out.includes('m=video 9 UDP/TLS/RTP/SAVPF 98\r\na=sendonly'), c.name);
  }
});
