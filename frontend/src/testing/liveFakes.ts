import type { ApplianceReply } from '../link/applianceReply';
import type { Timers } from '../link/timers';
import type { LivePorts } from '../media/live/ports';

// A clock whose timers run only when the test advances it.
export class ManualTimers implements Timers {
  time = 0;
  private seq = 0;
  private readonly due = new Map<number, { at: number; fn: () => void }>();
  now = () => this.time;
  setTimeout = (fn: () => void, ms: number) => {
    const id = ++this.seq;
    this.due.set(id, { at: this.time + ms, fn });
    return id as unknown as ReturnType<typeof setTimeout>;
  };
  clearTimeout = (h: ReturnType<typeof setTimeout>) => {
    this.due.delete(h as unknown as number);
  };
  async advance(ms: number): Promise<void> {
    const end = this.time + ms;
    for (;;) {
      await flush();
      const next = [...this.due.entries()].sort((a, b) => a[1].at - b[1].at)[0];
      if (!next || next[1].at > end) break;
      this.due.delete(next[0]);
      this.time = next[1].at;
      next[1].fn();
      await flush();
    }
    this.time = end;
    await flush();
  }
  get pending(): number {
    return this.due.size;
  }
}

export async function flush(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}

type Handler<E> = ((e: E) => void) | null;

// Just enough of the engine's peer connection for the live sessions.
export class FakePc {
  static made: FakePc[] = [];
  closed = false;
  signalingState = 'stable';
  connectionState = 'new';
  iceConnectionState = 'new';
  transceivers: {
    kind: string;
    direction: string;
    mid: string | null;
    receiver: { track: { kind: string } };
  }[] = [];
  offers: RTCOfferOptions[] = [];
  remote: RTCSessionDescriptionInit | null = null;
  candidates: unknown[] = [];
  channels: { label: string; onopen: (() => void) | null; binaryType: string; close(): void }[] =
    [];
  onicecandidate: Handler<{ candidate: { toJSON(): object } | null }> = null;
  ontrack: Handler<{ track: MediaStreamTrack }> = null;
  oniceconnectionstatechange: (() => void) | null = null;
  onconnectionstatechange: (() => void) | null = null;
  constructor(readonly servers: unknown) {
    FakePc.made.push(this);
  }
  addTransceiver(kind: string, init?: { direction?: string }) {
    const t = {
      kind,
      direction: init?.direction ?? 'sendrecv',
      mid: null,
      receiver: { track: { kind } },
    };
    this.transceivers.push(t);
    return t;
  }
  getTransceivers() {
    return this.transceivers;
  }
  createDataChannel(label: string) {
    const dc = { label, onopen: null, binaryType: 'blob', close: () => undefined };
    this.channels.push(dc);
    return dc;
  }
  createOffer(opts: RTCOfferOptions = {}) {
    this.offers.push(opts);
    return Promise.resolve({
      type: 'offer' as const,
      sdp: `v=0\r\na=offer-${this.offers.length}\r\n`,
    });
  }
  setLocalDescription() {
    this.signalingState = 'have-local-offer';
    return Promise.resolve();
  }
  setRemoteDescription(d: RTCSessionDescriptionInit) {
    this.remote = d;
    this.signalingState = 'stable';
    return Promise.resolve();
  }
  addIceCandidate(c: unknown) {
    this.candidates.push(c);
    return Promise.resolve();
  }
  close() {
    this.closed = true;
  }
  setIce(state: string) {
    this.iceConnectionState = state;
    this.oniceconnectionstatechange?.();
  }
  track(kind: 'video' | 'audio') {
    const track = { kind, readyState: 'live' } as unknown as MediaStreamTrack;
    this.ontrack?.({ track });
    return track;
  }
}

export function reply(status: number, data: unknown): ApplianceReply {
  return { status, data, text: JSON.stringify(data), bytes: null, headers: {} };
}

export interface Rig {
  ports: LivePorts;
  timers: ManualTimers;
  requests: { method: string; path: string; body: unknown }[];
  sent: Record<string, unknown>[];
  toasts: string[];
  lanActive: boolean;
  token: string | null;
  liveView: (body: Record<string, unknown>) => Promise<ApplianceReply>;
  signal(message: Record<string, unknown>): void;
  socketOpen: boolean;
}

export function liveRig(): Rig {
  FakePc.made = [];
  const timers = new ManualTimers();
  const listeners = new Set<(m: Record<string, unknown>) => void>();
  let ids = 0;
  const rig: Rig = {
    timers,
    requests: [],
    sent: [],
    toasts: [],
    lanActive: true,
    token: 'T',
    socketOpen: true,
    liveView: async () => reply(200, { answer: { type: 'answer', sdp: 'v=0\r\n' } }),
    signal: (m) => {
      for (const l of [...listeners]) l(m);
    },
    ports: undefined as unknown as LivePorts,
  };
  rig.ports = {
    timers,
    linuxEngine: false,
    lan: {
      get deviceUuid() {
        return rig.lanActive ? 'dev-1' : null;
      },
      isActiveFor: (uuid) => rig.lanActive && uuid === 'dev-1',
      apiRequest: async (method, path, body) => {
        rig.requests.push({ method, path, body });
        if (path === '/api/webrtc/live-view/') return rig.liveView(body as Record<string, unknown>);
        if (path.startsWith('/api/webrtc/get-candidates/'))
          return reply(200, { items: [{ candidate: 'c1' }] });
        return reply(200, {});
      },
    },
    deviceUuid: () => 'dev-1',
    readToken: async () => rig.token,
    sourceType: () => 1,
    signalling: {
      send: (frame) => {
        if (!rig.socketOpen) return false;
        rig.sent.push(frame as Record<string, unknown>);
        return true;
      },
      addSignalingListener: (l) => {
        listeners.add(l);
        return () => listeners.delete(l);
      },
    },
    iceServers: async () => [{ urls: 'stun:stun.test' }],
    createPeer: (servers) => new FakePc(servers) as unknown as RTCPeerConnection,
    newStream: (tracks) => ({ tracks, addTrack: () => undefined }) as unknown as MediaStream,
    newSessionId: () => `s${++ids}`,
    toast: (text) => rig.toasts.push(text),
    log: { info: () => undefined, warn: () => undefined },
  };
  return rig;
}

export function memoryStore(): Storage {
  const m = new Map<string, string>();
  return {
    getItem: (k: string) => m.get(k) ?? null,
    setItem: (k: string, v: string) => void m.set(k, v),
    removeItem: (k: string) => void m.delete(k),
    clear: () => m.clear(),
    key: () => null,
    get length() {
      return m.size;
    },
  };
}
