import { MediaStreamTrack, RTCPeerConnection, useH264 } from 'werift';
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
    codecs: { video: [useH264()], audio: [] },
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
    codecs: { video: [useH264()], audio: [] },
  });
}

export function newVideoTrack(): MediaStreamTrack {
  return new MediaStreamTrack({ kind: 'video' });
}
