import { relayOnlyIce } from './icePreferences';
import { iceUrls, type IceServer } from './iceServers';
import { webrtcTrace } from './webrtcTrace';

export const ICE_SET_NAMES = [
  'full',
  'TCP TURN with explicit port',
  'no TCP TURN',
  'STUN only',
  'no ICE servers',
] as const;

const portlessTransport = /^(turns?:)(\[[^\]]*\]|[^:/?[\]]+)(\?transport=)/i;

function rewrite(servers: IceServer[], each: (url: string) => string | null): IceServer[] {
  const out: IceServer[] = [];
  for (const server of servers) {
    const urls = iceUrls(server)
      .map(each)
      .filter((u): u is string => u !== null);
    if (urls.length > 0) out.push({ ...server, urls });
  }
  return out;
}

// Engines differ in which server URLs they accept; each set gives up a little more, down
// to no servers at all (host candidates still work on the LAN).
export function reducedIceSets(servers: IceServer[]): IceServer[][] {
  return [
    rewrite(servers, (u) => u),
    rewrite(servers, (u) => u.replace(portlessTransport, '$1$2:3478$3')),
    rewrite(servers, (u) => (u.includes('transport=tcp') ? null : u)),
    rewrite(servers, (u) => (/^stuns?:/i.test(u) ? u : null)),
    [],
  ];
}

export type PeerConnectionConstructor = new (config: RTCConfiguration) => RTCPeerConnection;

export interface PeerConnectionFactoryDeps {
  // Looked up per call by default: the engine's constructor is not there in every test page.
  RTCPeerConnection?: () => PeerConnectionConstructor;
  relayOnly?: () => boolean;
}

const errorText = (err: unknown) =>
  err instanceof Error ? `${err.name}: ${err.message}` : String(err);

export class PeerConnectionFactory {
  // The set that last worked; later peers start there and skip sets known to be refused.
  remembered = 0;

  constructor(private readonly deps: PeerConnectionFactoryDeps = {}) {}

  create(servers: IceServer[], extra: RTCConfiguration = {}): RTCPeerConnection {
    const Ctor = (
      this.deps.RTCPeerConnection ??
      (() => globalThis.RTCPeerConnection as unknown as PeerConnectionConstructor)
    )();
    const relayOnly = (this.deps.relayOnly ?? (() => relayOnlyIce()))();
    const sets = reducedIceSets(servers);
    let lastError: unknown = new Error('no ICE server set was tried');
    for (let i = this.remembered; i < sets.length; i++) {
      const iceServers = sets[i]!;
      const urls = iceServers.flatMap(iceUrls);
      try {
        const pc = new Ctor({
          bundlePolicy: 'max-bundle',
          ...extra,
          ...(relayOnly ? { iceTransportPolicy: 'relay' as const } : {}),
          iceServers,
        });
        if (relayOnly) {
          webrtcTrace('RTCPeerConnection: relay-only (diagnostics)', {
            turnUrls: urls.filter((u) => /^turns?:/i.test(u)).length,
          });
        }
        if (i !== 0 && i !== this.remembered) {
          webrtcTrace('RTCPeerConnection created with reduced ICE set', {
            set: ICE_SET_NAMES[i],
            previousError: errorText(lastError),
            urls,
          });
        }
        this.remembered = i;
        return pc;
      } catch (err) {
        lastError = err;
        webrtcTrace('RTCPeerConnection rejected the ICE set', {
          set: ICE_SET_NAMES[i],
          error: errorText(err),
          urls,
        });
      }
    }
    throw lastError;
  }
}
