import { ensureBundleGroup } from '../../link/bundleGroup';
import { candidateFrame, offerFrame, parseSignal, type TrackAction } from '../../link/signalling';
import type { LivePorts } from './ports';
import { TRACK_GATHER_MS } from './localSession';

export const CLOUD_WATCHDOG_MS = 25_000;
export const NEVER_STARTED_TEXT = 'The camera stream never started (timeout).';
export const SIGNALING_NOT_OPEN_TEXT = 'signaling WS not open';

export interface StreamPeerTarget {
  deviceUuid: string;
  cameraId: number;
  rtspUrl: string;
  streamType?: 'substream';
}

type Handle = ReturnType<LivePorts['timers']['setTimeout']>;

// One attempt at a camera through the cloud: its own peer connection, negotiated over the
// cloud socket. On Chromium the first offer carries only the data channel and the camera is
// asked for once the channel opens; every message names this attempt's session id, and
// everything else on the socket is ignored.
export class CameraStreamPeer {
  readonly sessionId: string;
  pc: RTCPeerConnection | null = null;
  dc: RTCDataChannel | null = null;
  readonly tracks: MediaStreamTrack[] = [];
  renegotiated = false;
  applianceRefused = false;
  closed = false;
  onStream: (stream: MediaStream) => void = () => undefined;
  onFail: (reason: string) => void = () => undefined;
  private watchdog: Handle | null = null;
  private emitTimer: Handle | null = null;
  private emitted = false;
  private unsubscribe: (() => void) | null = null;
  private token = '';

  constructor(
    private readonly ports: LivePorts,
    readonly target: StreamPeerTarget,
  ) {
    this.sessionId = ports.newSessionId();
  }

  private address() {
    return {
      token: this.token,
      sessionId: this.sessionId,
      deviceUuid: this.target.deviceUuid,
      sourceType: this.ports.sourceType(),
    };
  }

  private trackAction(): TrackAction & { stream_type?: string } {
    const action: TrackAction & { stream_type?: string } = {
      action: 'add',
      rtsp_url: this.target.rtspUrl,
      camera_id: this.target.cameraId,
    };
    if (this.target.streamType) action.stream_type = this.target.streamType;
    return action;
  }

  async connect(token: string): Promise<void> {
    this.token = token;
    const { ports } = this;
    let pc: RTCPeerConnection;
    try {
      pc = ports.createPeer(await ports.iceServers());
    } catch (err) {
      this.fail(err instanceof Error ? err.message : String(err));
      return;
    }
    if (this.closed) {
      pc.close();
      return;
    }
    this.pc = pc;
    const dc = pc.createDataChannel('data', { ordered: true });
    dc.binaryType = 'arraybuffer';
    this.dc = dc;
    dc.onopen = () => void this.renegotiateWithTrack();
    pc.onicecandidate = (e) => {
      if (!e.candidate || this.closed) return;
      ports.signalling.send(candidateFrame(this.address(), e.candidate.toJSON() as never, false));
    };
    pc.ontrack = (e) => this.onTrack(e.track);
    pc.onconnectionstatechange = () => {
      const state = pc.connectionState;
      if (state === 'failed' || state === 'closed' || state === 'disconnected')
        this.fail(`Stream connection ${state}`);
    };
    this.unsubscribe?.();
    this.unsubscribe = ports.signalling.addSignalingListener((m) => void this.handleSignaling(m));
    this.watchdog = ports.timers.setTimeout(() => this.fail(NEVER_STARTED_TEXT), CLOUD_WATCHDOG_MS);
    try {
      let offer: RTCSessionDescriptionInit;
      let action: ReturnType<CameraStreamPeer['trackAction']> | undefined;
      if (ports.linuxEngine) {
        this.ensureReceivers(pc);
        this.renegotiated = true;
        offer = await pc.createOffer();
        action = this.trackAction();
      } else {
        offer = await pc.createOffer({ offerToReceiveAudio: false, offerToReceiveVideo: false });
      }
      if (this.closed) return;
      offer = ensureBundleGroup(offer);
      await pc.setLocalDescription(offer);
      if (this.closed) return;
      if (!ports.signalling.send(offerFrame(this.address(), offer.sdp ?? '', action)))
        this.fail(SIGNALING_NOT_OPEN_TEXT);
    } catch (err) {
      this.fail(err instanceof Error ? err.message : String(err));
    }
  }

  private ensureReceivers(pc: RTCPeerConnection): void {
    for (const kind of ['video', 'audio'] as const) {
      const existing = pc
        .getTransceivers()
        .find((t) => t.receiver.track?.kind === kind || t.mid === kind);
      if (!existing) pc.addTransceiver(kind, { direction: 'recvonly' });
      else if (existing.direction !== 'sendrecv' && existing.direction !== 'sendonly')
        existing.direction = 'recvonly';
    }
  }

  // The substream choice travels on this offer too: without it a camera moved to its
  // substream would be asked for its main stream again on this engine.
  async renegotiateWithTrack(): Promise<void> {
    const pc = this.pc;
    if (this.renegotiated || this.closed || !pc) return;
    this.renegotiated = true;
    try {
      this.ensureReceivers(pc);
      const offer = ensureBundleGroup(await pc.createOffer());
      if (this.closed) return;
      await pc.setLocalDescription(offer);
      if (this.closed) return;
      if (
        !this.ports.signalling.send(offerFrame(this.address(), offer.sdp ?? '', this.trackAction()))
      )
        this.fail(SIGNALING_NOT_OPEN_TEXT);
    } catch (err) {
      this.fail(err instanceof Error ? err.message : String(err));
    }
  }

  async handleSignaling(message: Record<string, unknown>): Promise<void> {
    if (this.closed) return;
    const signal = parseSignal(message);
    if (!signal || signal.kind === 'device_status') return;
    if (signal.kind === 'error') {
      if (signal.sessionId !== this.sessionId && signal.dataSessionId !== this.sessionId) return;
      this.applianceRefused = true;
      this.fail(signal.description || signal.error || 'error');
      return;
    }
    if (signal.sessionId !== this.sessionId) return;
    const pc = this.pc;
    if (!pc) return;
    if (signal.kind === 'answer') {
      if (pc.signalingState !== 'have-local-offer') return;
      await pc.setRemoteDescription({ type: 'answer', sdp: signal.sdp }).catch((err: unknown) => {
        this.ports.log.warn({ 'camera stream: answer not applied': String(err) });
      });
      return;
    }
    await pc.addIceCandidate(signal.candidate as RTCIceCandidateInit).catch(() => undefined);
  }

  private onTrack(track: MediaStreamTrack): void {
    if (this.closed || (track.kind !== 'video' && track.kind !== 'audio')) return;
    if (this.tracks.includes(track)) return;
    this.tracks.push(track);
    if (track.kind === 'video' && this.watchdog !== null) {
      this.ports.timers.clearTimeout(this.watchdog);
      this.watchdog = null;
    }
    if (!this.ports.linuxEngine) {
      this.onStream(this.ports.newStream([...this.tracks]));
      return;
    }
    if (this.emitted || this.emitTimer !== null) return;
    this.emitTimer = this.ports.timers.setTimeout(() => {
      this.emitTimer = null;
      if (this.closed) return;
      this.emitted = true;
      const video = this.tracks.filter((t) => t.kind === 'video');
      this.onStream(this.ports.newStream(video.length > 0 ? video : [...this.tracks]));
    }, TRACK_GATHER_MS);
  }

  fail(reason: string): void {
    if (this.closed) return;
    this.ports.log.warn({ 'camera stream failed': { camera: this.target.cameraId, reason } });
    this.onFail(reason);
    this.close();
  }

  close(): void {
    this.closed = true;
    for (const t of [this.watchdog, this.emitTimer])
      if (t !== null) this.ports.timers.clearTimeout(t);
    this.watchdog = this.emitTimer = null;
    this.unsubscribe?.();
    this.unsubscribe = null;
    try {
      this.dc?.close();
      this.pc?.close();
    } catch {
      // already closed
    }
  }
}
