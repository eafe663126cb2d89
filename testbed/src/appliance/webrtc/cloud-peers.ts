import type { RTCDataChannel, RTCPeerConnection } from 'werift';
import type { ChannelSession } from '../link/channel-session.js';
import { attachCamera, type CameraFeeds } from './camera-tracks.js';
import { keepInactiveSectionsBundled, narrowVideoToH264 } from './sdp.js';
import { closePeer, createAppliancePeer } from './peer.js';

export interface TrackAction {
  action?: string;
  rtsp_url?: string;
  camera_id?: number;
  stream_type?: string;
}

export class SignalingError extends Error {
  constructor(
    readonly code: number,
    message: string,
  ) {
    super(message);
  }
}

interface CloudSession {
  pc: RTCPeerConnection;
  channel: ChannelSession | null;
  dataChannels: RTCDataChannel[];
  cameras: Map<number, { detach: () => void; mode: string }>;
  /** Offers of one session are applied one after another. */
  chain: Promise<unknown>;
}

export interface CloudPeerDeps {
  feeds: CameraFeeds;
  hostAddresses: () => string[];
  /** Resolves a track action to one of the appliance's own camera streams. */
  resolveStream: (
    action: TrackAction,
  ) => { cameraId: number; cameraName: string; substream: boolean } | null;
  openChannel: (
    send: (bytes: Uint8Array) => void,
    streamMode: (cameraId: number, mode?: string) => string | null,
  ) => ChannelSession;
}

/** Peer connections negotiated through the cloud socket, keyed by the page's session id. */
export class CloudPeers {
  private readonly sessions = new Map<string, CloudSession>();

  constructor(private readonly deps: CloudPeerDeps) {}

  get count(): number {
    return this.sessions.size;
  }

  offer(sessionId: string, sdp: string, action: TrackAction | undefined): Promise<string> {
    let session = this.sessions.get(sessionId);
    if (!session) session = this.create(sessionId);
    const s = session;
    const run = s.chain.then(() => this.apply(s, sdp, action));
    s.chain = run.catch(() => undefined);
    return run;
  }

  async candidate(
    sessionId: string,
    init: { candidate?: string; sdpMid?: string; sdpMLineIndex?: number },
  ): Promise<void> {
    const session = this.sessions.get(sessionId);
    if (session && init.candidate) await session.pc.addIceCandidate(init).catch(() => undefined);
  }

  setStalled(stalled: boolean): void {
    for (const s of this.sessions.values()) s.channel?.setStalled(stalled);
  }

  /** Closes every peer; resolves once their transports are shut. */
  dropAll(): Promise<void> {
    return Promise.all([...this.sessions.keys()].map((id) => this.close(id))).then(() => undefined);
  }

  private create(sessionId: string): CloudSession {
    const pc = createAppliancePeer({ hostAddresses: this.deps.hostAddresses() });
    const session: CloudSession = {
      pc,
      channel: null,
      dataChannels: [],
      cameras: new Map(),
      chain: Promise.resolve(),
    };
    this.sessions.set(sessionId, session);
    pc.onDataChannel.subscribe((dc) => {
      session.dataChannels.push(dc);
      if (dc.label !== 'data') return;
      const channel = this.deps.openChannel(
        (bytes) => {
          if (dc.readyState === 'open') dc.send(Buffer.from(bytes));
        },
        (cameraId, mode) => {
          const cam = session.cameras.get(cameraId);
          if (!cam) return null;
          if (mode === 'full' || mode === 'key-frames') cam.mode = mode;
          return cam.mode;
        },
      );
      session.channel = channel;
      dc.onMessage.subscribe((data) => {
        if (typeof data !== 'string') void channel.onMessage(data);
      });
      // werift keeps a vanished peer alive until consent fails; the channel closing is the earlier sign.
      dc.stateChanged.subscribe((state) => {
        if (state === 'closed') void this.close(sessionId);
      });
    });
    pc.connectionStateChange.subscribe((state) => {
      if ((state === 'failed' || state === 'closed') && this.sessions.get(sessionId) === session)
        void this.close(sessionId);
    });
    return session;
  }

  private async apply(
    session: CloudSession,
    sdp: string,
    action: TrackAction | undefined,
  ): Promise<string> {
    if (action?.action === 'add') {
      const stream = this.deps.resolveStream(action);
      if (!stream) throw new SignalingError(404, 'unknown camera stream');
      if (!session.cameras.has(stream.cameraId)) {
        const detach = attachCamera(
          session.pc,
          this.deps.feeds.get(stream.cameraId, stream.cameraName, stream.substream),
        );
        session.cameras.set(stream.cameraId, { detach, mode: 'full' });
      }
    } else if (action?.action === 'remove') {
      const id = Number(action.camera_id);
      session.cameras.get(id)?.detach();
      session.cameras.delete(id);
    }
    await session.pc.setRemoteDescription({ type: 'offer', sdp: narrowVideoToH264(sdp) });
    await session.pc.setLocalDescription(await session.pc.createAnswer());
    return keepInactiveSectionsBundled(session.pc.localDescription?.sdp ?? '');
  }

  private close(sessionId: string): Promise<void> {
    const session = this.sessions.get(sessionId);
    if (!session) return Promise.resolve();
    this.sessions.delete(sessionId);
    for (const cam of session.cameras.values()) cam.detach();
    session.channel?.close();
    return closePeer(session.pc, session.dataChannels);
  }
}
