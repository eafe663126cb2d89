import { relayOnlyIce } from './icePreferences';
import { realTimers, type Timers } from './timers';
import { webrtcTrace } from './webrtcTrace';

export const ICE_STATS_TIMEOUT_MS = 1500;
export const MAX_LOGGED_PAIRS = 40;

type Stat = Record<string, unknown>;

// What the engine's statistics report offers: a map of stat objects by id.
export interface StatsLike {
  forEach(fn: (stat: Stat) => void): void;
}

export interface IceStatsSummary {
  selectedPair: string;
  localCandidates: string[];
  remoteCandidates: string[];
  pairs: string[];
}

const str = (v: unknown): string | undefined =>
  typeof v === 'string' ? v : typeof v === 'number' ? String(v) : undefined;

export function candidateText(c: Stat): string {
  const relay = str(c.relayProtocol);
  const address = str(c.address) ?? str(c.ip) ?? '?';
  const url = str(c.url);
  return (
    `${str(c.candidateType) ?? '?'}/${str(c.protocol) ?? '?'}${relay ? `(${relay})` : ''}` +
    ` ${address}:${str(c.port) ?? '?'}${url ? ` via ${url}` : ''}`
  );
}

function pairText(p: Stat, candidates: Map<string, string>): string {
  const local = candidates.get(str(p.localCandidateId) ?? '') ?? '?';
  const remote = candidates.get(str(p.remoteCandidateId) ?? '') ?? '?';
  const n = (v: unknown) => (typeof v === 'number' ? v : 0);
  const rtt =
    typeof p.currentRoundTripTime === 'number'
      ? ` rtt ${Math.round(p.currentRoundTripTime * 1000)}ms`
      : '';
  return (
    `${local} <-> ${remote} | ${str(p.state) ?? '?'}${p.nominated === true ? ' nominated' : ''}` +
    ` | req ${n(p.requestsSent)}/${n(p.responsesReceived)} resp,` +
    ` bytes ${n(p.bytesSent)}/${n(p.bytesReceived)}${rtt}`
  );
}

// The pair in use: the transport's own choice, else a pair flagged selected, else a
// nominated pair that succeeded.
export function summariseIceStats(report: StatsLike): IceStatsSummary {
  const stats: Stat[] = [];
  report.forEach((s) => stats.push(s));
  const candidates = new Map<string, string>();
  const localCandidates: string[] = [];
  const remoteCandidates: string[] = [];
  for (const s of stats) {
    if (s.type !== 'local-candidate' && s.type !== 'remote-candidate') continue;
    const text = candidateText(s);
    candidates.set(str(s.id) ?? '', text);
    (s.type === 'local-candidate' ? localCandidates : remoteCandidates).push(text);
  }
  const pairs = stats.filter((s) => s.type === 'candidate-pair');
  const byId = new Map(pairs.map((p) => [str(p.id) ?? '', p]));
  const fromTransport = stats
    .filter((s) => s.type === 'transport')
    .map((t) => byId.get(str(t.selectedCandidatePairId) ?? ''))
    .find((p) => p !== undefined);
  const selected =
    fromTransport ??
    pairs.find((p) => p.selected === true) ??
    pairs.find((p) => p.nominated === true && p.state === 'succeeded');
  return {
    selectedPair: selected ? pairText(selected, candidates) : 'none',
    localCandidates,
    remoteCandidates,
    pairs: pairs.slice(0, MAX_LOGGED_PAIRS).map((p) => pairText(p, candidates)),
  };
}

export interface PeerLike {
  iceConnectionState: string;
  iceGatheringState: string;
  signalingState: string;
  getStats(): Promise<StatsLike>;
}

export async function logIceDiagnostics(
  pc: PeerLike,
  label: string,
  extra: Record<string, unknown> = {},
  timers: Timers = realTimers,
): Promise<void> {
  let timer: ReturnType<Timers['setTimeout']> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = timers.setTimeout(() => reject(new Error('getStats timed out')), ICE_STATS_TIMEOUT_MS);
  });
  try {
    const report = await Promise.race([pc.getStats(), timeout]);
    webrtcTrace('ICE diagnostics', {
      label,
      ...extra,
      iceConnectionState: pc.iceConnectionState,
      iceGatheringState: pc.iceGatheringState,
      signalingState: pc.signalingState,
      relayOnly: relayOnlyIce(),
      ...summariseIceStats(report),
    });
  } catch (err) {
    webrtcTrace('ICE diagnostics', {
      label,
      ...extra,
      error: err instanceof Error ? err.message : String(err),
    });
  } finally {
    if (timer !== undefined) timers.clearTimeout(timer);
  }
}
