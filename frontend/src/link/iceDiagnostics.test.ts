import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { logMark, tracedSince } from '../testing/linkFakes';
import { logIceDiagnostics, summariseIceStats, type PeerLike } from './iceDiagnostics';

const local = {
  id: 'L1',
  type: 'local-candidate',
  candidateType: 'relay',
  protocol: 'udp',
  relayProtocol: 'tcp',
  address: '198.51.100.7',
  port: 50001,
  url: 'turn:turn.test:3478?transport=tcp',
};
const localHost = {
  id: 'L2',
  type: 'local-candidate',
  candidateType: 'host',
  protocol: 'udp',
  ip: '10.0.0.2',
  port: 4000,
};
const remote = {
  id: 'R1',
  type: 'remote-candidate',
  candidateType: 'srflx',
  protocol: 'udp',
  address: '203.0.113.9',
  port: 6000,
};
const pair = (id: string, extra: Record<string, unknown>) => ({
  id,
  type: 'candidate-pair',
  localCandidateId: 'L1',
  remoteCandidateId: 'R1',
  state: 'in-progress',
  requestsSent: 3,
  responsesReceived: 2,
  bytesSent: 100,
  bytesReceived: 200,
  ...extra,
});
const report = (...stats: object[]) =>
  new Map(stats.map((s, i) => [String(i), s])) as unknown as Map<string, Record<string, unknown>>;

const relayText = 'relay/udp(tcp) 198.51.100.7:50001 via turn:turn.test:3478?transport=tcp';
const remoteText = 'srflx/udp 203.0.113.9:6000';

describe('ICE statistics summary', () => {
  it('writes candidates and pairs in the diagnostics format', () => {
    const s = summariseIceStats(
      report(
        local,
        localHost,
        remote,
        pair('P1', { state: 'succeeded', nominated: true, currentRoundTripTime: 0.0234 }),
      ),
    );
    expect(s.localCandidates).toEqual([relayText, 'host/udp 10.0.0.2:4000']);
    expect(s.remoteCandidates).toEqual([remoteText]);
    expect(s.pairs).toEqual([
      `${relayText} <-> ${remoteText} | succeeded nominated | req 3/2 resp, bytes 100/200 rtt 23ms`,
    ]);
  });

  it.each([
    [
      "the transport's selected pair",
      [
        pair('P1', { selected: true }),
        pair('P2', { state: 'failed' }),
        { type: 'transport', selectedCandidatePairId: 'P2' },
      ],
      'failed',
    ],
    [
      'a pair flagged selected',
      [pair('P1', { state: 'waiting' }), pair('P2', { selected: true, state: 'frozen' })],
      'frozen',
    ],
    [
      'a nominated pair that succeeded',
      [pair('P1', { nominated: true }), pair('P2', { nominated: true, state: 'succeeded' })],
      'succeeded nominated',
    ],
  ])('picks %s as the one in use', (_, stats, state) => {
    expect(summariseIceStats(report(local, remote, ...stats)).selectedPair).toBe(
      `${relayText} <-> ${remoteText} | ${state} | req 3/2 resp, bytes 100/200`,
    );
  });

  it('says none without a usable pair and lists at most 40 pairs', () => {
    const many = Array.from({ length: 45 }, (_, i) => pair(`P${i}`, { nominated: true }));
    const s = summariseIceStats(report(local, remote, ...many));
    expect(s.selectedPair).toBe('none');
    expect(s.pairs).toHaveLength(40);
  });
});

describe('ICE diagnostics log', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const peer = (getStats: PeerLike['getStats']): PeerLike => ({
    iceConnectionState: 'checking',
    iceGatheringState: 'complete',
    signalingState: 'stable',
    getStats,
  });

  it('logs the states, the pair in use and the candidates under the label', async () => {
    const mark = logMark();
    await logIceDiagnostics(
      peer(async () => report(local, remote, pair('P1', { selected: true }))),
      'main connected',
      { attempt: 2 },
    );
    expect(tracedSince(mark, 'ICE diagnostics')).toEqual([
      {
        label: 'main connected',
        attempt: 2,
        iceConnectionState: 'checking',
        iceGatheringState: 'complete',
        signalingState: 'stable',
        relayOnly: false,
        selectedPair: `${relayText} <-> ${remoteText} | in-progress | req 3/2 resp, bytes 100/200`,
        localCandidates: [relayText],
        remoteCandidates: [remoteText],
        pairs: [`${relayText} <-> ${remoteText} | in-progress | req 3/2 resp, bytes 100/200`],
      },
    ]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('gives up on statistics after 1.5 seconds', async () => {
    const mark = logMark();
    const done = logIceDiagnostics(
      peer(() => new Promise(() => undefined)),
      'main stuck in connecting',
    );
    await vi.advanceTimersByTimeAsync(1499);
    expect(tracedSince(mark, 'ICE diagnostics')).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(tracedSince(mark, 'ICE diagnostics')).toEqual([
      { label: 'main stuck in connecting', error: 'getStats timed out' },
    ]);
  });
});
