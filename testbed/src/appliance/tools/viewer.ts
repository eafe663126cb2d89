import type { RTCPeerConnection, RTCDataChannel } from 'werift';
import { keyframeMark, rtpPayloadOffset } from '../media/h264.js';
import { closePeer, createViewerPeer } from '../webrtc/peer.js';

/** Counts the H.264 pictures a peer receives: a frame ends at an RTP packet with the marker bit. */
export class FrameCounter {
  frames = 0;
  keyframes = 0;
  firstFrameAt: number | null = null;
  /** Whether the first packet received began a keyframe (SPS or IDR): the picture decodes at once. */
  startedOnKeyframe: boolean | null = null;
  private readonly startedAt = performance.now();

  onPacket(packet: Buffer): void {
    const off = rtpPayloadOffset(packet);
    if (off < 0) return;
    const mark = keyframeMark(packet.subarray(off));
    this.startedOnKeyframe ??= mark !== null;
    if (mark === 'sps') this.keyframes += 1;
    if (packet[1]! & 0x80) {
      this.frames += 1;
      this.firstFrameAt ??= performance.now() - this.startedAt;
    }
  }
}

/** A peer that plays the page's part: receives one camera and optionally opens the "data" channel. */
export class TestViewer {
  readonly pc: RTCPeerConnection;
  readonly counter = new FrameCounter();
  channel: RTCDataChannel | null = null;

  constructor(
    hostAddresses: string[] = ['127.0.0.1'],
    options: { video?: boolean; data?: boolean } = {},
  ) {
    this.pc = createViewerPeer({ hostAddresses });
    if (options.video !== false) this.pc.addTransceiver('video', { direction: 'recvonly' });
    if (options.data) this.channel = this.pc.createDataChannel('data');
    this.pc.onTrack.subscribe((track) => {
      track.onReceiveRtp.subscribe((rtp) => this.counter.onPacket(rtp.serialize()));
    });
  }

  async offer(): Promise<string> {
    await this.pc.setLocalDescription(await this.pc.createOffer());
    return this.pc.localDescription?.sdp ?? '';
  }

  async answer(sdp: string): Promise<void> {
    await this.pc.setRemoteDescription({ type: 'answer', sdp });
  }

  async waitChannelOpen(timeoutMs = 10_000): Promise<RTCDataChannel> {
    const dc = this.channel;
    if (!dc) throw new Error('no data channel');
    if (dc.readyState === 'open') return dc;
    await new Promise<void>((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('data channel did not open')), timeoutMs);
      dc.stateChanged.subscribe((s) => {
        if (s === 'open') {
          clearTimeout(timer);
          resolve();
        }
      });
    });
    return dc;
  }

  async waitFrames(n: number, timeoutMs = 15_000): Promise<void> {
    const until = Date.now() + timeoutMs;
    while (this.counter.frames < n) {
      if (Date.now() > until) throw new Error(`only ${this.counter.frames} of ${n} frames arrived`);
      await new Promise((r) => setTimeout(r, 20));
    }
  }

  /** Closes the peer and every transport it made, so nothing of it keeps the process alive. */
  close(): Promise<void> {
    return closePeer(this.pc);
  }
}
