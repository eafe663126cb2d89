import type { RTCPeerConnection } from 'werift';
import {
  candidatesOf,
  keepInactiveSectionsBundled,
  narrowVideoToH264,
  type CandidateItem,
} from './sdp.js';
import { attachCamera, type CameraFeeds } from './camera-tracks.js';
import { closePeer, createAppliancePeer } from './peer.js';

interface LiveSession {
  pc: RTCPeerConnection;
  detach: () => void;
  candidates: CandidateItem[];
}

export interface LiveViewRequest {
  sessionId: string;
  cameraId: number;
  cameraName: string;
  substream: boolean;
  offerSdp: string;
}

/** Live-view sessions opened over the REST endpoints of the LAN road. */
export class LanLiveView {
  private readonly sessions = new Map<string, LiveSession>();
  /** Time from each offer to its answer, for the performance report. */
  readonly answerTimesMs: number[] = [];

  constructor(
    private readonly feeds: CameraFeeds,
    private readonly hostAddresses: () => string[],
  ) {}

  async open(request: LiveViewRequest): Promise<{ type: 'answer'; sdp: string }> {
    const t0 = performance.now();
    void this.close(request.sessionId);
    const pc = createAppliancePeer({ hostAddresses: this.hostAddresses() });
    const detach = attachCamera(
      pc,
      this.feeds.get(request.cameraId, request.cameraName, request.substream),
    );
    const session: LiveSession = { pc, detach, candidates: [] };
    this.sessions.set(request.sessionId, session);
    pc.connectionStateChange.subscribe((state) => {
      if (
        (state === 'closed' || state === 'failed') &&
        this.sessions.get(request.sessionId) === session
      )
        void this.close(request.sessionId);
    });
    try {
      await pc.setRemoteDescription({ type: 'offer', sdp: narrowVideoToH264(request.offerSdp) });
      await pc.setLocalDescription(await pc.createAnswer());
    } catch (err) {
      void this.close(request.sessionId);
      throw err;
    }
    const sdp = keepInactiveSectionsBundled(pc.localDescription?.sdp ?? '');
    session.candidates = candidatesOf(sdp);
    this.answerTimesMs.push(performance.now() - t0);
    return { type: 'answer', sdp };
  }

  async addCandidate(
    sessionId: string,
    init: { candidate?: string; sdpMid?: string; sdpMLineIndex?: number },
  ): Promise<boolean> {
    const session = this.sessions.get(sessionId);
    if (!session) return false;
    if (init.candidate) {
      await session.pc
        .addIceCandidate({
          candidate: init.candidate,
          sdpMid: init.sdpMid,
          sdpMLineIndex: init.sdpMLineIndex,
        })
        .catch(() => undefined);
    }
    return true;
  }

  candidates(sessionId: string): CandidateItem[] | null {
    return this.sessions.get(sessionId)?.candidates ?? null;
  }

  get count(): number {
    return this.sessions.size;
  }

  /** Closes one session's peer; resolves once its transports are shut. */
  close(sessionId: string): Promise<void> {
    const session = this.sessions.get(sessionId);
    if (!session) return Promise.resolve();
    this.sessions.delete(sessionId);
    session.detach();
    return closePeer(session.pc);
  }

  closeAll(): Promise<void> {
    return Promise.all([...this.sessions.keys()].map((id) => this.close(id))).then(() => undefined);
  }
}
