import {
  MediaStreamTrack,
  RTCPeerConnection,
  useH264,
  useOPUS,
  usePCMU,
  type RTCDataChannel,
} from 'werift';
import { installIceGuard } from './ice-guard.js';

/** What closePeer needs of a DTLS transport; each one owns an ICE agent with its UDP sockets and timers. */
interface OwnedTransport {
  state: string;
  stop(): Promise<void>;
}

const transportsOf = new WeakMap<RTCPeerConnection, Set<OwnedTransport>>();

/**
 * Remembers every DTLS transport the peer creates. When an answer bundles the sections, werift moves each
 * transceiver (and the data channels' association) onto the first section's transport and drops the one it
 * had made for it without stopping it: that transport's ICE agent keeps its UDP socket open and its timers
 * running, and pc.close() no longer reaches it. closePeer stops whatever is left of these.
 */
function trackTransports(pc: RTCPeerConnection): RTCPeerConnection {
  const owned = new Set<OwnedTransport>();
  transportsOf.set(pc, owned);
  // The transport factory is not public API; the check keeps a werift update from failing silently.
  const manager = (pc as unknown as { secureManager?: { createTransport?: () => OwnedTransport } })
    .secureManager;
  const create = manager?.createTransport;
  if (!manager || typeof create !== 'function') {
    throw new Error(
      'werift no longer exposes secureManager.createTransport; update trackTransports',
    );
  }
  manager.createTransport = function (this: unknown) {
    const transport = create.call(this);
    owned.add(transport);
    return transport;
  };
  return pc;
}

export interface PeerOptions {
  /** The only addresses the peer offers as host candidates. */
  hostAddresses: string[];
}

/** The appliance side of every peer: ICE-lite, host candidates on chosen addresses only, H.264 video. */
export function createAppliancePeer(options: PeerOptions): RTCPeerConnection {
  installIceGuard();
  const pc = new RTCPeerConnection({
    iceServers: [],
    iceLite: true,
    maxMessageSize: 262144,
    iceUseIpv4: false,
    iceUseIpv6: false,
    iceAdditionalHostAddresses: options.hostAddresses,
    // Bind to the advertised address: a wildcard socket would answer from whatever source the kernel picks.
    iceInterfaceAddresses: options.hostAddresses[0]
      ? { udp4: options.hostAddresses[0] }
      : undefined,
    // Audio is negotiated (pages offer it) but never sent: the cameras are silent.
    codecs: { video: [useH264()], audio: [useOPUS(), usePCMU()] },
  });
  return trackTransports(pc);
}

/** A controlling peer for tests and tools that play the page's part. */
export function createViewerPeer(options: PeerOptions): RTCPeerConnection {
  installIceGuard();
  const pc = new RTCPeerConnection({
    iceServers: [],
    maxMessageSize: 262144,
    iceUseIpv4: false,
    iceUseIpv6: false,
    iceAdditionalHostAddresses: options.hostAddresses,
    // Bind to the advertised address: a wildcard socket would answer from whatever source the kernel picks.
    iceInterfaceAddresses: options.hostAddresses[0]
      ? { udp4: options.hostAddresses[0] }
      : undefined,
    // Audio is negotiated (pages offer it) but never sent: the cameras are silent.
    codecs: { video: [useH264()], audio: [useOPUS(), usePCMU()] },
  });
  return trackTransports(pc);
}

export function newVideoTrack(): MediaStreamTrack {
  return new MediaStreamTrack({ kind: 'video' });
}

/**
 * Closes a peer so the other side notices at once. werift sends no DTLS close alert and tears DTLS down
 * before SCTP, so nothing would tell the page until its consent checks fail half a minute later; closing
 * the data channels first sends their stream resets while the association still carries them.
 */
export async function closePeer(
  pc: RTCPeerConnection,
  channels: RTCDataChannel[] = [],
): Promise<void> {
  const open = channels.filter((dc) => dc.readyState === 'open');
  for (const dc of open) dc.close();
  if (open.length > 0) await new Promise((resolve) => setTimeout(resolve, 50));
  await pc.close();
  const leftover = [...(transportsOf.get(pc) ?? [])].filter((t) => t.state !== 'closed');
  await Promise.allSettled(leftover.map((t) => t.stop()));
}
