import { describe, expect, it } from 'vitest';
import { logMark, tracedSince } from '../testing/linkFakes';
import { ensureBundleGroup } from './bundleGroup';

const crlf = (...lines: string[]) => lines.map((l) => l + '\r\n').join('');
const head = ['v=0', 'o=- 1 2 IN IP4 127.0.0.1', 's=-'];
const media = [
  'm=application 9 UDP/DTLS/SCTP webrtc-datachannel',
  'a=mid:0',
  'm=video 9 UDP/TLS/RTP/SAVPF 96',
  'a=mid:1',
];

describe('BUNDLE group', () => {
  it('adds the group of every mid after the timing line', () => {
    const mark = logMark();
    const offer = { type: 'offer' as const, sdp: crlf(...head, 't=0 0', ...media) };
    expect(ensureBundleGroup(offer)).toEqual({
      type: 'offer',
      sdp: crlf(...head, 't=0 0', 'a=group:BUNDLE 0 1', ...media),
    });
    expect(tracedSince(mark, 'offer: a=group:BUNDLE added')).toEqual([{ mids: ['0', '1'] }]);
  });

  it('puts the group before the first media section when there is no timing line', () => {
    const sdp = crlf(...head, ...media);
    expect(ensureBundleGroup({ sdp }).sdp).toBe(crlf(...head, 'a=group:BUNDLE 0 1', ...media));
  });

  it('keeps line feeds of an SDP without carriage returns intact', () => {
    const sdp = [...head, 't=0 0', 'm=audio 9 RTP/AVP 0', 'a=mid:audio'].join('\n') + '\n';
    expect(ensureBundleGroup({ sdp }).sdp).toBe(
      [...head, 't=0 0'].join('\n') +
        '\na=group:BUNDLE audio\r\nm=audio 9 RTP/AVP 0\na=mid:audio\n',
    );
  });

  it.each([
    ['already grouped', crlf(...head, 't=0 0', 'a=group:BUNDLE 0', ...media)],
    ['without mids', crlf(...head, 't=0 0', 'm=video 9 RTP/AVP 96')],
    ['empty', ''],
  ])('leaves an offer %s as it is', (_, sdp) => {
    const mark = logMark();
    const offer = { type: 'offer' as const, sdp };
    expect(ensureBundleGroup(offer)).toBe(offer);
    expect(tracedSince(mark, 'offer: a=group:BUNDLE added')).toEqual([]);
  });
});
