import {
  MediaStreamTrack,
  RTCPeerConnection,
  useH264,
  useOPUS,
  usePCMU,
  type RTCDataChannel,
} from 'werift';
import { installIceGuard } from './ice-guard.js';

export interface PeerOptions {
  /** The only addresses the peer offers as host candidates. */
  hostAddresses: string[];
}

/** The appliance side of every peer: ICE-lite, host candidates on chosen addresses only, H.264 video. */
export function createAppliancePeer(options: PeerOptions): RTCPeerConnection {
  installIceGuard();
  return new RTCPeerConnection({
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
}

/** A controlling peer for tests and tools that play the page's part. */
export function createViewerPeer(options: PeerOptions): RTCPeerConnection {
  installIceGuard();
  return new RTCPeerConnection({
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
}
