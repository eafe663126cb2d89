import type { ApplianceReply } from '../../link/applianceReply';
import type { IceServer } from '../../link/iceServers';
import type { Timers } from '../../link/timers';

// What live view needs of the rest of the page; the runtime wires the real pieces in, tests
// pass fakes.
export interface LivePorts {
  timers: Timers;
  linuxEngine: boolean;
  // The LAN session: which appliance it serves and its request road.
  lan: {
    readonly deviceUuid: string | null;
    isActiveFor(uuid: string | null): boolean;
    apiRequest(
      method: string,
      path: string,
      body?: unknown,
      headers?: Record<string, string>,
      timeoutMs?: number,
    ): Promise<ApplianceReply>;
  };
  // The appliance the connection manager serves.
  deviceUuid(): string | null;
  readToken(): Promise<string | null>;
  sourceType(): number;
  signalling: {
    send(frame: object): boolean;
    addSignalingListener(listener: (message: Record<string, unknown>) => void): () => void;
  };
  iceServers(): Promise<IceServer[]>;
  createPeer(servers: IceServer[]): RTCPeerConnection;
  newStream(tracks: MediaStreamTrack[]): MediaStream;
  newSessionId(): string;
  toast(text: string, ms: number): void;
  log: { info(value: unknown): void; warn(value: unknown): void };
}
