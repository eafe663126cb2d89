import { ensureBundleGroup } from '../../link/bundleGroup';
import type { LivePorts } from './ports';

export const LIVE_VIEW_TIMEOUT_MS = 20_000;
export const CANDIDATE_POLL_MS = 1000;
export const TRACK_GATHER_MS = 400;

export const STREAM_CONNECTION_FAILED = 'Stream connection failed';

export interface LocalRequest {
  cameraId: number;
  rtspURL: string;
  substream: boolean;
}

export interface LocalCallbacks {
  onStream(stream: MediaStream): void;
  onError(text: string): void;
}

const isObject = (v: unknown): v is Record<string, unknown> =>
  !!v && typeof v === 'object' && !Array.isArray(v);

// One camera over the LAN: offer and answer through the appliance's live-view endpoint, then
// candidates both ways until ICE connects. Every wait re-checks `stopped`, so a late answer
// or poll of a stopped session changes nothing.
export class LocalSession {
  private stopped = false;
  private pollTimer: ReturnType<LivePorts['timers']['setTimeout']> | null = null;
  private gatherTimer: ReturnType<LivePorts['timers']['setTimeout']> | null = null;
  private stream: MediaStream | null = null;
  private readonly tracks: MediaStreamTrack[] = [];
  readonly sessionId: string;
  readonly pc: RTCPeerConnection;

  constructor(
    private readonly ports: LivePorts,
    private readonly request: LocalRequest,
    private readonly cb: LocalCallbacks,
  ) {
    this.sessionId = ports.newSessionId();
    this.pc = ports.createPeer([]);
  }

  // Resolves with null when the appliance answered (or the session was stopped meanwhile),
  // else with the text to show.
  async open(): Promise<{ error: string; status: number } | null> {
    const { pc, ports } = this;
    const init: RTCRtpTransceiverInit | undefined = ports.linuxEngine
      ? { direction: 'recvonly' }
      : undefined;
    pc.addTransceiver('video', init);
    pc.addTransceiver('audio', init);
    pc.onicecandidate = (e) => {
      if (!e.candidate || this.stopped) return;
      const c = e.candidate.toJSON();
      void ports.lan
        .apiRequest(
          'POST',
          '/api/webrtc/add-candidate/',
          {
            session_id: this.sessionId,
            candidate_init: {
              candidate: c.candidate,
              sdpMid: c.sdpMid,
              sdpMLineIndex: c.sdpMLineIndex,
              usernameFragment: c.usernameFragment,
            },
          },
          {},
          LIVE_VIEW_TIMEOUT_MS,
        )
        .catch(() => undefined);
    };
    pc.oniceconnectionstatechange = () => {
      if (this.stopped) return;
      const state = pc.iceConnectionState;
      if (state === 'connected' || state === 'completed') this.endPolling();
      else if (state === 'failed') {
        this.endPolling();
        this.cb.onError(STREAM_CONNECTION_FAILED);
      }
    };
    pc.ontrack = (e) => this.onTrack(e.track);

    const offer = ensureBundleGroup(await pc.createOffer({ iceRestart: true }));
    if (this.stopped) return null;
    await pc.setLocalDescription(offer);
    if (this.stopped) return null;
    const body: Record<string, unknown> = {
      rtspURL: this.request.rtspURL,
      camera_id: this.request.cameraId,
      session_id: this.sessionId,
      offer: { type: offer.type, sdp: offer.sdp },
    };
    if (this.request.substream) body.stream_type = 'substream';
    let reply: Awaited<ReturnType<LivePorts['lan']['apiRequest']>>;
    try {
      reply = await ports.lan.apiRequest(
        'POST',
        '/api/webrtc/live-view/',
        body,
        {},
        LIVE_VIEW_TIMEOUT_MS,
      );
    } catch (err) {
      if (this.stopped) return null;
      this.close();
      return { error: err instanceof Error ? err.message : String(err), status: 0 };
    }
    const { status, data } = reply;
    if (this.stopped) return null;
    const answer = isObject(data) && isObject(data.answer) ? data.answer : null;
    if (status < 200 || status >= 300 || !answer || typeof answer.sdp !== 'string') {
      this.close();
      const message = isObject(data) && typeof data.message === 'string' ? data.message : '';
      return { error: message || `live-view HTTP ${status}`, status };
    }
    try {
      await pc.setRemoteDescription({ type: 'answer', sdp: answer.sdp });
    } catch (err) {
      if (this.stopped) return null;
      this.close();
      return { error: err instanceof Error ? err.message : String(err), status };
    }
    if (this.stopped) return null;
    this.poll();
    return null;
  }

  private poll(): void {
    this.pollTimer = this.ports.timers.setTimeout(() => {
      this.pollTimer = null;
      if (this.stopped) return;
      void this.ports.lan
        .apiRequest(
          'GET',
          `/api/webrtc/get-candidates/${this.sessionId}/`,
          undefined,
          {},
          LIVE_VIEW_TIMEOUT_MS,
        )
        .then(async (reply) => {
          if (this.stopped) return;
          if (reply.status < 200 || reply.status >= 300) return;
          const items =
            isObject(reply.data) && Array.isArray(reply.data.items) ? reply.data.items : [];
          for (const item of items) {
            await this.pc.addIceCandidate(item as RTCIceCandidateInit).catch(() => undefined);
          }
          if (this.stopped) return;
          const ice = this.pc.iceConnectionState;
          if (ice !== 'connected' && ice !== 'completed' && ice !== 'failed') this.poll();
        })
        .catch(() => undefined);
    }, CANDIDATE_POLL_MS);
  }

  private endPolling(): void {
    if (this.pollTimer !== null) this.ports.timers.clearTimeout(this.pollTimer);
    this.pollTimer = null;
  }

  private onTrack(track: MediaStreamTrack): void {
    if (this.stopped || (track.kind !== 'video' && track.kind !== 'audio')) return;
    if (this.tracks.includes(track)) return;
    this.tracks.push(track);
    if (!this.ports.linuxEngine) {
      this.stream = this.ports.newStream([...this.tracks]);
      this.cb.onStream(this.stream);
      return;
    }
    if (this.stream) {
      this.stream.addTrack(track);
      return;
    }
    this.gatherTimer ??= this.ports.timers.setTimeout(() => {
      if (this.stopped) return;
      this.stream = this.ports.newStream([...this.tracks]);
      this.cb.onStream(this.stream);
    }, TRACK_GATHER_MS);
  }

  close(): void {
    this.stopped = true;
    this.endPolling();
    if (this.gatherTimer !== null) this.ports.timers.clearTimeout(this.gatherTimer);
    this.gatherTimer = null;
    try {
      this.pc.close();
    } catch {
      // already closed
    }
  }
}
