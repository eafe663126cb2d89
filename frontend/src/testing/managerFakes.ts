import { vi } from 'vitest';
import type { Camera } from '../link/cameraList';
import {
  ConnectionManager,
  type ChannelLike,
  type DevicesPort,
  type LanSession,
  type ManagerHooks,
  type PeerLike,
  type SignallingSocket,
  type StreamLike,
  type TrackLike,
} from '../link/connectionManager';
import { utf8 } from '../link/bytes';
import type { ApplianceReply } from '../link/applianceReply';
import {
  decodeToDevice,
  encodeFromDevice,
  type FromDeviceMsg,
  type ToDeviceMsg,
} from '../link/protocol';
import { newPageSlot, type PageSlot } from '../link/pageSlot';
import { realTimers } from '../link/timers';

export interface Reply {
  status: number;
  body?: unknown;
}

// The appliance end of a data channel: records what the page sends and, while `reply` is
// set, answers each REST request after a turn of the event loop.
export class FakeChannel implements ChannelLike {
  readyState = 'connecting';
  binaryType = 'blob';
  readonly sent: ToDeviceMsg[] = [];
  reply: ((req: ToDeviceMsg) => Reply | null) | null = null;
  onopen: (() => void) | null = null;
  onmessage: ((ev: { data: unknown }) => void) | null = null;
  onerror: ((ev: unknown) => void) | null = null;
  onclose: (() => void) | null = null;

  send(data: Uint8Array): void {
    if (this.readyState !== 'open') throw new Error('channel is not open');
    const req = decodeToDevice(data);
    this.sent.push(req);
    const answer = req.type === 'http_request' ? this.reply?.(req) : null;
    if (!answer) return;
    const body =
      answer.body === undefined
        ? new Uint8Array(0)
        : utf8(typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body));
    queueMicrotask(() =>
      this.deliver({
        type: 'http_response',
        message_id: req.message_id,
        api_response: { status: answer.status, body, headers: {} },
      }),
    );
  }

  close(): void {
    this.readyState = 'closed';
  }

  open(): void {
    this.readyState = 'open';
    this.onopen?.();
  }

  deliver(msg: FromDeviceMsg): void {
    const bytes = encodeFromDevice(msg);
    // a copy: the encoder may hand out a view into a shared pool
    this.onmessage?.({ data: new Uint8Array(bytes).buffer });
  }

  mqtt(topic: string, payload: unknown): void {
    const text = typeof payload === 'string' ? payload : JSON.stringify(payload);
    this.deliver({ type: 'mqtt_message', mqtt_message: { topic, message: utf8(text) } });
  }

  requests(): { method: string; url: string }[] {
    return this.sent
      .filter((m) => m.type === 'http_request')
      .map((m) => ({ method: m.api_request?.method ?? '', url: m.api_request?.url ?? '' }));
  }

  subscriptions(): string[] {
    return this.sent
      .filter((m) => m.type === 'mqtt' && m.mqtt_request?.action === 'subscribe')
      .map((m) => m.mqtt_request?.topic ?? '');
  }
}

const invalidState = () =>
  Object.assign(new Error('Failed to set remote answer sdp: Called in wrong state: stable'), {
    name: 'InvalidStateError',
  });

export class FakePeer implements PeerLike {
  connectionState = 'new';
  iceConnectionState = 'new';
  iceGatheringState = 'new';
  signalingState = 'stable';
  sctp = null;
  channel: FakeChannel | null = null;
  readonly remoteDescriptions: string[] = [];
  readonly candidates: unknown[] = [];
  closed = false;
  // Rejects the next answer as the engine does when a second answer slips in.
  rejectNextAnswer = false;
  onconnectionstatechange: (() => void) | null = null;
  oniceconnectionstatechange: (() => void) | null = null;
  onicecandidate: PeerLike['onicecandidate'] = null;
  ontrack: PeerLike['ontrack'] = null;

  createDataChannel(): FakeChannel {
    this.channel = new FakeChannel();
    return this.channel;
  }

  createOffer() {
    return Promise.resolve({
      type: 'offer',
      sdp: 'v=0\r\nt=0 0\r\nm=application 9\r\na=mid:0\r\n',
    });
  }

  setLocalDescription(): Promise<void> {
    this.signalingState = 'have-local-offer';
    return Promise.resolve();
  }

  setRemoteDescription(d: { sdp: string }): Promise<void> {
    if (this.rejectNextAnswer || this.signalingState !== 'have-local-offer') {
      this.rejectNextAnswer = false;
      return Promise.reject(invalidState());
    }
    this.remoteDescriptions.push(d.sdp);
    this.signalingState = 'stable';
    return Promise.resolve();
  }

  addIceCandidate(c: unknown): Promise<void> {
    this.candidates.push(c);
    return Promise.resolve();
  }

  getStats() {
    return Promise.resolve({ forEach: () => undefined });
  }

  close(): void {
    this.closed = true;
    this.connectionState = 'closed';
  }

  setState(state: string): void {
    this.connectionState = state;
    this.onconnectionstatechange?.();
  }

  setIce(state: string): void {
    this.iceConnectionState = state;
    this.oniceconnectionstatechange?.();
  }
}

export class FakeSignalling implements SignallingSocket {
  state = 'open';
  url = 'wss://cloud.test/ws/user/';
  lastCloseCode: number | null = null;
  lastCloseReason = '';
  readonly sent: Record<string, unknown>[] = [];
  private readonly listeners = new Set<(m: Record<string, unknown>) => void>();
  private readonly reopen = new Set<() => void>();
  kick = vi.fn();

  send(message: object): boolean {
    if (this.state !== 'open') return false;
    this.sent.push(message as Record<string, unknown>);
    return true;
  }

  addSignalingListener(listener: (m: Record<string, unknown>) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  onReopen(listener: () => void): () => void {
    this.reopen.add(listener);
    return () => this.reopen.delete(listener);
  }

  push(frame: Record<string, unknown>): void {
    for (const l of [...this.listeners]) l(frame);
  }

  // The socket coming back after a drop, as the page's socket reports it.
  reopened(): void {
    this.state = 'open';
    for (const l of [...this.reopen]) l();
  }

  offers(): Record<string, unknown>[] {
    return this.sent.filter((m) => m.type === 'offer');
  }

  lastOffer(): Record<string, unknown> {
    const offer = this.offers().at(-1);
    if (!offer) throw new Error('no offer was sent');
    return offer;
  }
}

export class FakeLan implements LanSession {
  active = false;
  ip = '';
  deviceUuid: string | null = null;
  reachable = false;
  fallback: ((ip: string) => void) | null = null;
  apiRequest = vi.fn((): Promise<ApplianceReply> =>
    Promise.resolve({ status: 200, data: {}, text: '{}', bytes: utf8('{}'), headers: {} }),
  );
  tryConnect = vi.fn((uuid: string) => {
    if (this.reachable) {
      this.active = true;
      this.deviceUuid = uuid;
      this.ip = '192.168.1.20';
    }
    return Promise.resolve(this.reachable);
  });

  isActiveFor(uuid: string | null | undefined): boolean {
    return this.active && !!uuid && uuid === this.deviceUuid;
  }

  deactivate(): void {
    this.active = false;
  }

  onFallback(listener: (ip: string) => void): () => void {
    this.fallback = listener;
    return () => (this.fallback = null);
  }
}

export class FakeDevices implements DevicesPort {
  deviceEpoch = 0;
  currentDeviceUuid: string | null = null;
  cameras: Camera[] = [];
  // Whether the list shown came from the appliance since the last epoch (not a cache).
  camerasFetched = false;
  offline = new Set<string>();
  muted = new Set<string>();
  failed = new Map<string, boolean>();
  loading = new Map<string, boolean>();
  cameraListError: string | null = null;
  lastConnected: string | null = null;
  private readonly cache = new Map<string, Camera[]>();

  advanceEpoch(): void {
    this.deviceEpoch++;
    this.camerasFetched = false;
  }
  setCurrentDevice(uuid: string | null): void {
    this.currentDeviceUuid = uuid;
  }
  isOffline(uuid: string): boolean {
    return this.offline.has(uuid);
  }
  isMuted(uuid: string): boolean {
    return this.muted.has(uuid);
  }
  setLoading(uuid: string, loading: boolean): void {
    this.loading.set(uuid, loading);
  }
  setFailed(uuid: string, failed: boolean): void {
    this.failed.set(uuid, failed);
  }
  setCameras(cameras: Camera[], epoch: number, uuid: string): void {
    if (epoch !== this.deviceEpoch || uuid !== this.currentDeviceUuid) return;
    this.cameras = cameras;
    this.cache.set(uuid, cameras);
    this.camerasFetched = true;
  }
  setCamerasFromCache(cameras: Camera[]): void {
    this.cameras = cameras;
  }
  setCameraListError(message: string | null): void {
    this.cameraListError = message;
  }
  cacheCameras(uuid: string, cameras: readonly Camera[]): void {
    this.cache.set(uuid, [...cameras]);
  }
  cachedCameras(uuid: string): Camera[] {
    return this.cache.get(uuid) ?? [];
  }
  setLastConnected(uuid: string): void {
    this.lastConnected = uuid;
  }
}

export function fakeHooks() {
  return {
    resetApplianceStores: vi.fn(),
    setPermissions: vi.fn(),
    applyConfig: vi.fn(),
    loadFeed: vi.fn(),
    refreshStalePreviews: vi.fn(),
    startPreviewChains: vi.fn(),
    cachedPreview: vi.fn((): string | undefined => undefined),
    stopLiveSessions: vi.fn(),
    resetPreviews: vi.fn(),
    markEventsSeen: vi.fn(),
    pushNotice: vi.fn(),
    intercomCallState: vi.fn(),
    intercomNotice: vi.fn(),
    openCameraView: vi.fn(),
    toast: vi.fn(),
  } satisfies ManagerHooks;
}

class FakeStream implements StreamLike {
  constructor(private readonly tracks: TrackLike[]) {}
  addTrack(track: TrackLike): void {
    this.tracks.push(track);
  }
  getTracks(): TrackLike[] {
    return this.tracks;
  }
}

// A manager wired to fakes only; the clock is whatever the test installed (fake timers).
// Rigs made with the same slot stand for managers made one after another in one page.
export function managerRig(pageSlot: PageSlot = newPageSlot()) {
  const socket = new FakeSignalling();
  const lan = new FakeLan();
  const devices = new FakeDevices();
  const hooks = fakeHooks();
  const peers: FakePeer[] = [];
  let sourceType = 1;
  let sessions = 0;
  const rig = {
    socket,
    lan,
    devices,
    hooks,
    peers,
    storedToken: 'tok-1' as string | null,
    refreshOutcome: 'failed' as 'ok' | 'no-token' | 'rejected' | 'failed',
    refreshes: 0,
    lanPublished: [] as string[],
    lanMqttConnected: true,
    wake: null as ((reason: string) => void) | null,
    lanSubscribed: [] as string[],
    get sourceType() {
      return sourceType;
    },
    peer(): FakePeer {
      const p = peers.at(-1);
      if (!p) throw new Error('no peer was made');
      return p;
    },
    manager: null as unknown as ConnectionManager,
  };
  rig.manager = new ConnectionManager({
    timers: realTimers,
    socket,
    lan,
    devices,
    hooks,
    iceServers: () => Promise.resolve([{ urls: 'stun:stun.test:3478' }]),
    createPeer: () => {
      const p = new FakePeer();
      peers.push(p);
      return p;
    },
    newStream: (tracks) => new FakeStream(tracks),
    webrtcSupported: () => true,
    userAgent: () => 'test-agent',
    sourceType: { get: () => sourceType, set: (v) => (sourceType = v) },
    readToken: () => Promise.resolve(rig.storedToken),
    refreshTokens: () => {
      rig.refreshes++;
      if (rig.refreshOutcome === 'ok') rig.storedToken = `tok-refreshed-${rig.refreshes}`;
      return Promise.resolve(rig.refreshOutcome);
    },
    iceDiagnostics: vi.fn(),
    trace: vi.fn(),
    newSessionId: () => `session-${++sessions}`,
    lanMqtt: () => ({
      get connected() {
        return rig.lanMqttConnected;
      },
      publish: (topic) => {
        rig.lanPublished.push(topic);
        return true;
      },
      subscribe: (topic) => {
        rig.lanSubscribed.push(topic);
      },
    }),
    wakeSignals: (onWake) => {
      rig.wake = onWake;
      return () => (rig.wake = null);
    },
    noWebrtcText: () => 'no webrtc here',
    fellBackText: (ip) => `Lost the local network connection to ${ip} — switched to the cloud.`,
    pageSlot,
  });
  return rig;
}

export type Rig = ReturnType<typeof managerRig>;

// Plays the appliance's side of a successful handshake up to an open channel.
export async function answerAndOpen(
  rig: Rig,
  reply: FakeChannel['reply'] = () => ({ status: 200, body: {} }),
) {
  const offer = rig.socket.lastOffer();
  rig.socket.push({
    type: 'answer',
    sdp: 'v=0\r\nanswer',
    session_id: offer.session_id,
    device_uuid: offer.device_uuid,
  });
  await vi.advanceTimersByTimeAsync(0);
  const peer = rig.peer();
  peer.setState('connecting');
  peer.setState('connected');
  const channel = peer.channel!;
  channel.reply = reply;
  channel.open();
  await vi.advanceTimersByTimeAsync(0);
  return { peer, channel };
}
