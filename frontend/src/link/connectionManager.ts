import { info, warn } from '../core/log';
import { ApplianceLink } from './applianceRequest';
import { ensureBundleGroup } from './bundleGroup';
import { fromUtf8, utf8 } from './bytes';
import { CameraList, type Camera, type CameraListContext } from './cameraList';
import type { ApplianceReply, RawReply } from './applianceReply';
import { ChannelRequester, type DataChannelPort } from './channelRequests';
import type { StatsLike } from './iceDiagnostics';
import type { IceServer } from './iceServers';
import type { LocalConnection, MintedTokens } from './localConnection';
import {
  DataChannelReassembler,
  encodeToDevice,
  newMessageId,
  summarize,
  type FromDeviceMsg,
  type MqttRequestBody,
} from './protocol';
import { takePageSlot, type PageSlot } from './pageSlot';
import { isRelayStateTopic, RelayStateHub, type RelayStateListener } from './relayState';
import {
  candidateFrame,
  offerFrame,
  parseSignal,
  type LocalCandidate,
  type RemoteCandidate,
  type Signal,
  type TrackAction,
} from './signalling';
import type { TimerHandle, Timers } from './timers';
import { waitFor } from './waitFor';

export const PC_DISCONNECT_GRACE_MS = 8000;
export const PREVIEW_INTERVAL_MS = 120_000;
export const CONNECT_WATCHDOG_MS = 25_000;
export const SOCKET_WAIT_MS = 30_000;
export const HANDSHAKE_IN_FLIGHT_MS = 35_000;
export const AUTO_RETRY_BUDGET = 4;
export const AUTO_RETRY_FIRST_DELAY_MS = 1500;
export const AUTO_RETRY_LATER_DELAY_MS = 3000;
export const BUDGET_RESET_MS = 30_000;
export const STALE_CHANNEL_MS = 60_000;
export const WAKE_MIN_INTERVAL_MS = 10_000;
export const REBUILD_CHANNEL_WAIT_MS = 15_000;
export const REBUILD_COALESCE_MS = 30_000;
export const REBUILD_JOIN_WAIT_MS = 20_000;
export const REBUILD_MARK_HOLD_MS = 5000;
export const STALE_PREVIEWS_EVERY_MS = 30_000;
export const METADATA_EVERY_MS = 15_000;
export const ARMING_EVERY_MS = 20_000;
export const AUTHZ_RETRY_DELAY_MS = 50;
export const AUTHZ_REFRESH_SPACING_MS = 60_000;
export const PROBE_TIMEOUT_MS = 4000;
export const LOCAL_PROBE_TIMEOUT_MS = 6000;
export const LAN_FALLBACK_RETRY_MS = 1500;
export const TO_JWT_TIMEOUT_MS = 15_000;

export type ConnectionState =
  | 'idle'
  | 'no-signaling'
  | 'offering'
  | 'answered'
  | 'pc-connecting'
  | 'pc-connected'
  | 'pc-failed'
  | 'error';

export type ArmingMode = 'arm' | 'disarm' | 'unknown';

export const NOT_AUTHORIZED_TEXT =
  'This appliance rejected the connection: the signed-in account is not authorized on it. ' +
  'Ask the appliance owner to add your account (Users) or share the appliance with you, then try again.';
export const OFFLINE_TEXT =
  'Appliance is offline in the cloud and was not found on the local network.';
export const DROPPED_TEXT = 'Connection to the appliance dropped';
export const OFFER_NOT_SENT_TEXT = 'Could not send SDP offer — user-app WS not open';

// The cloud socket as the manager uses it (WebSocketApp).
export interface SignallingSocket {
  readonly state: string;
  readonly url: string;
  readonly lastCloseCode: number | null;
  readonly lastCloseReason: string;
  kick(reason: string): void;
  send(message: object): boolean;
  addSignalingListener(listener: (message: Record<string, unknown>) => void): () => void;
  onReopen(listener: () => void): () => void;
}

export interface ChannelLike {
  readonly readyState: string;
  binaryType: string;
  send(data: Uint8Array): void;
  close(): void;
  onopen: (() => void) | null;
  onmessage: ((ev: { data: unknown }) => void) | null;
  onerror: ((ev: unknown) => void) | null;
  onclose: (() => void) | null;
}

export interface TrackLike {
  readonly kind: string;
  stop(): void;
}

export interface StreamLike {
  addTrack(track: TrackLike): void;
  getTracks(): TrackLike[];
}

export interface PeerLike {
  readonly connectionState: string;
  readonly iceConnectionState: string;
  readonly iceGatheringState: string;
  readonly signalingState: string;
  readonly sctp?: { readonly maxMessageSize: number } | null;
  createDataChannel(label: string, init: { ordered: boolean }): ChannelLike;
  createOffer(options: {
    offerToReceiveAudio: boolean;
    offerToReceiveVideo: boolean;
  }): Promise<{ type: string; sdp?: string }>;
  setLocalDescription(d: { type: string; sdp?: string }): Promise<void>;
  setRemoteDescription(d: { type: string; sdp: string }): Promise<void>;
  addIceCandidate(c: RemoteCandidate | Record<string, unknown>): Promise<void>;
  getStats(): Promise<StatsLike>;
  close(): void;
  onconnectionstatechange: (() => void) | null;
  oniceconnectionstatechange: (() => void) | null;
  onicecandidate: ((ev: { candidate: LocalCandidate | null }) => void) | null;
  ontrack: ((ev: { track: TrackLike; streams: readonly StreamLike[] }) => void) | null;
}

// The LAN session as the manager sees it: which appliance it serves, and the attempt to
// reach an appliance on the LAN (saved session, discovery, minted tokens).
export interface LanSession extends Pick<LocalConnection, 'isActiveFor' | 'apiRequest'> {
  readonly active: boolean;
  readonly ip: string;
  deactivate(): void;
  tryConnect(uuid: string): Promise<boolean>;
  onFallback(listener: (address: string) => void): () => void;
}

// The LAN MQTT client, used for publishing while the LAN road is in use.
export interface LanMqtt {
  readonly connected: boolean;
  publish(topic: string, payload: Uint8Array): boolean;
  subscribe(topic: string): void;
}

// The devices store as the manager uses it.
export interface DevicesPort {
  readonly deviceEpoch: number;
  readonly currentDeviceUuid: string | null;
  readonly cameras: readonly Camera[];
  advanceEpoch(): void;
  setCurrentDevice(uuid: string | null): void;
  isOffline(uuid: string): boolean;
  isMuted(uuid: string): boolean;
  setLoading(uuid: string, loading: boolean): void;
  setFailed(uuid: string, failed: boolean): void;
  setCameras(cameras: Camera[], epoch: number, uuid: string): void;
  // An emptied or cache-prepared list, marked as not yet confirmed by the appliance.
  setCamerasFromCache(cameras: Camera[]): void;
  setCameraListError(message: string | null): void;
  cacheCameras(uuid: string, cameras: readonly Camera[]): void;
  cachedCameras(uuid: string): Camera[];
  setLastConnected(uuid: string): void;
}

// What other parts of the page do when the link changes or a notice arrives.
export interface ManagerHooks {
  resetApplianceStores(): void;
  setPermissions(codenames: unknown): void;
  applyConfig(config: Record<string, unknown>): void;
  loadFeed(): void;
  refreshStalePreviews(): void;
  startPreviewChains(count: number): void;
  cachedPreview(uuid: string, cameraId: Camera['id']): string | undefined;
  stopLiveSessions(cameraIds: Camera['id'][]): void;
  resetPreviews(): void;
  // Marks events seen or unseen; the count that really changed adjusts the unseen count.
  markEventsSeen(ids: number[], seen: boolean): void;
  // A notice for the events list (not called for a muted appliance).
  pushNotice(topic: string, payload: unknown): void;
  intercomCallState(uuid: string, topic: string, payload: Record<string, unknown>): void;
  intercomNotice(uuid: string, payload: unknown): void;
  openCameraView(action: TrackAction): void;
  toast(text: string, kind: 'danger', ms: number): void;
}

export interface ManagerDeps {
  timers: Timers;
  socket: SignallingSocket;
  lan: LanSession;
  devices: DevicesPort;
  hooks: ManagerHooks;
  iceServers(): Promise<IceServer[]>;
  createPeer(servers: IceServer[], extra: RTCConfiguration): PeerLike;
  newStream(tracks: TrackLike[]): StreamLike;
  webrtcSupported(): boolean;
  userAgent(): string;
  sourceType: { get(): number; set(value: number): void };
  // The stored cloud access token, read afresh for every attempt.
  readToken(): Promise<string | null>;
  refreshTokens(): Promise<'ok' | 'no-token' | 'rejected' | 'failed'>;
  iceDiagnostics(pc: PeerLike, label: string): void;
  trace(text: string, data?: unknown): void;
  newSessionId(): string;
  lanMqtt?: () => LanMqtt | null;
  // The page's wake sources (wake detector, "online", the document becoming visible); each
  // calls back with its reason. Returns the uninstaller.
  wakeSignals?: (onWake: (reason: string) => void) => () => void;
  noWebrtcText: () => string;
  fellBackText: (ip: string) => string;
  // One manager per page: a second one made with the same slot tears the first down.
  pageSlot?: PageSlot;
}

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));
const isObject = (v: unknown): v is Record<string, unknown> =>
  !!v && typeof v === 'object' && !Array.isArray(v);
const cut = (text: string, n: number) => (text.length > n ? text.slice(0, n) + '…' : text);

const inFlightStates: ReadonlySet<ConnectionState> = new Set([
  'offering',
  'pc-connecting',
  'no-signaling',
]);
const cameraNotice =
  /CAMERA_DISABLED|CAMERA_ENABLED|CAMERA_CONNECTED|CAMERA_DISCONNECTED|RECORDING_/i;
const armNotice = /SYSTEM_ARM|SYSTEM_DISARM/i;

// Ids of a seen mark; appliances send them as numbers or as numeric text.
function seenIds(payload: Record<string, unknown>): number[] {
  const raw = Array.isArray(payload.event_ids) ? payload.event_ids : [payload.event_id];
  return raw
    .map((v) => (typeof v === 'string' && /^\d+$/.test(v.trim()) ? Number(v) : v))
    .filter((n): n is number => typeof n === 'number' && Number.isFinite(n));
}

interface Budget {
  uuid: string;
  used: number;
}

// The page's link to its current appliance: a peer connection negotiated over the cloud
// socket whose data channel carries REST and MQTT, or the LAN session when the appliance is
// reachable on the LAN. Every asynchronous step re-checks that its attempt is still the
// current one, because the user can switch appliances, and the computer can sleep, at any
// await.
export class ConnectionManager {
  state: ConnectionState = 'idle';
  deviceUuid: string | null = null;
  token = '';
  sessionId: string;
  lastError = '';
  webrtcUnsupported = false;
  pc: PeerLike | null = null;
  dataChannel: ChannelLike | null = null;
  remoteStream: StreamLike | null = null;
  armingMode: ArmingMode = 'unknown';
  recordingStatus: unknown = null;
  wsUrl = '';
  wsCloseCode: number | null = null;
  wsCloseReason = '';
  signalingMessagesIn = 0;
  lastSignalingMessage = '';
  lastDataChannelMessageAt: number | null = null;

  readonly link: ApplianceLink;
  readonly cameras: CameraList;
  private readonly requester: ChannelRequester;
  private readonly relays = new RelayStateHub(warn);
  private readonly reassembler: DataChannelReassembler;
  private readonly rawListeners = new Map<string, (bytes: Uint8Array) => void>();
  private readonly localAttempts = new Map<string, Promise<boolean>>();
  // Per appliance: how far the handling of an offer refusal has gone (1 = refreshed and
  // retried, 2 = source type flipped).
  private readonly authzStage = new Map<string, number>();
  private lastAuthzRefreshAt = -Infinity;
  private wildcardIds = new Set<string>();
  private wildcardRejected = false;
  private connectSeq = 0;
  private connectStartedAt = -Infinity;
  private replaced = false;
  private unsubscribeSignalling: (() => void) | null = null;
  private answerChain: Promise<void> = Promise.resolve();
  private budget: Budget | null = null;
  private retryTimer: TimerHandle | null = null;
  private watchdog: TimerHandle | null = null;
  private grace: TimerHandle | null = null;
  private budgetReset: TimerHandle | null = null;
  private readonly periodic = new Map<string, TimerHandle>();
  private suspectSinceWake = false;
  private wakeRunning = false;
  private lastWakeAt = -Infinity;
  private rebuild: { startedAt: number; finished: boolean } | null = null;
  private readonly detach: Array<() => void> = [];

  constructor(private readonly deps: ManagerDeps) {
    this.sessionId = deps.newSessionId();
    this.reassembler = new DataChannelReassembler({ now: () => deps.timers.now() });
    const port: DataChannelPort = {
      isOpen: () => this.dataChannel?.readyState === 'open',
      send: (bytes) => {
        if (!this.dataChannel) throw new Error('no data channel');
        this.dataChannel.send(bytes);
      },
      maxMessageSize: () => this.pc?.sctp?.maxMessageSize ?? null,
      isLikelyStale: () => this.isDataChannelLikelyStale(),
      lastMessageAgeMs: () =>
        this.lastDataChannelMessageAt === null
          ? null
          : deps.timers.now() - this.lastDataChannelMessageAt,
      rebuild: () => this.reconnectStaleDataChannel(),
      rebuilding: () => this.rebuild !== null && !this.rebuild.finished,
    };
    this.requester = new ChannelRequester(port, { now: () => deps.timers.now() });
    this.link = new ApplianceLink(
      deps.lan,
      () => this.requester,
      () => this.deviceUuid,
    );
    this.cameras = new CameraList(this.cameraContext());
    this.detach.push(deps.socket.onReopen(() => this.handleSocketReopen()));
    this.detach.push(deps.lan.onFallback((ip) => this.handleLanFallback(ip)));
    if (deps.wakeSignals)
      this.detach.push(deps.wakeSignals((reason) => void this.handleWake(reason)));
    takePageSlot(deps.pageSlot, () => this.teardown());
  }

  // ---- connection -------------------------------------------------------------------

  private current(seq: number, uuid: string): boolean {
    return !this.replaced && seq === this.connectSeq && this.deviceUuid === uuid;
  }

  private abandoned(seq: number, uuid: string, step: string): boolean {
    if (this.current(seq, uuid)) return false;
    info({ 'WebRTC.connect abandoned — a newer attempt took over': { uuid, step } });
    return true;
  }

  get channelOpen(): boolean {
    return this.dataChannel?.readyState === 'open';
  }

  get channelReady(): boolean {
    return this.deps.lan.isActiveFor(this.deviceUuid) || this.channelOpen;
  }

  async connect(token: string, uuid: string): Promise<void> {
    const { deps } = this;
    if (this.replaced) {
      warn('WebRTC.connect refused — this instance was replaced');
      return;
    }
    this.connectStartedAt = deps.timers.now();
    if (this.budget && this.budget.uuid !== uuid) this.budget = null;
    this.cancelRetry();
    const previous = this.deviceUuid;
    if (previous) deps.devices.cacheCameras(previous, deps.devices.cameras);
    if (this.pc || this.unsubscribeSignalling) this.disconnect();
    else deps.devices.advanceEpoch();
    // Any continuation of an earlier attempt finds a newer number and gives up.
    const seq = ++this.connectSeq;

    deps.devices.setCamerasFromCache(
      deps.devices.cachedCameras(uuid).map((c) => {
        const image = deps.hooks.cachedPreview(uuid, c.id);
        return image ? { ...c, image } : c;
      }),
    );
    deps.devices.setCurrentDevice(uuid);
    deps.hooks.resetApplianceStores();
    if (previous !== uuid) {
      this.relays.forgetTopics();
      this.wildcardRejected = false;
    }
    deps.devices.setLoading(uuid, true);
    deps.devices.setFailed(uuid, false);
    this.deviceUuid = uuid;
    this.token = token;
    this.sessionId = deps.newSessionId();
    this.lastError = '';
    this.signalingMessagesIn = 0;
    this.lastSignalingMessage = '';
    this.wsUrl = deps.socket.url || '(user-app WS not started)';
    this.wsCloseCode = deps.socket.lastCloseCode;
    this.wsCloseReason = deps.socket.lastCloseReason;

    if (!deps.webrtcSupported()) {
      info({ 'WebRTC unsupported in this webview': deps.userAgent() });
      this.webrtcUnsupported = true;
      this.state = 'pc-connecting';
      await this.localOnlyOrFail(seq, uuid, deps.noWebrtcText());
      return;
    }
    if (deps.devices.isOffline(uuid)) {
      this.state = 'pc-connecting';
      await this.localOnlyOrFail(seq, uuid, OFFLINE_TEXT, () =>
        warn('local-only connect failed — appliance unreachable'),
      );
      return;
    }
    // While the LAN session serves the appliance its requests go there: the camera list need
    // not wait for the cloud road, which may take long or not come back at all.
    if (deps.lan.isActiveFor(uuid)) void this.cameras.fetchCameraList();
    if (deps.socket.state !== 'open') {
      info({ 'WebRTC.connect waiting for signaling WS': deps.socket.state });
      this.state = 'no-signaling';
      this.lastError = `User-app WebSocket is ${deps.socket.state}; queued the connect for when it opens.`;
      deps.socket.kick('WebRTC.connect waiting');
      const opened = await waitFor(
        deps.timers,
        () => deps.socket.state === 'open',
        250,
        SOCKET_WAIT_MS,
      );
      if (this.abandoned(seq, uuid, 'signaling WS wait')) return;
      if (!opened) {
        const lan = await this.tryLocalOnlyConnect(uuid);
        if (this.abandoned(seq, uuid, 'local-only after WS wait')) return;
        if (lan) {
          this.enterLocalOnly(uuid);
          return;
        }
        this.state = 'no-signaling';
        this.lastError = `User-app WebSocket never opened (last state: ${deps.socket.state}).`;
        warn('WebRTC.connect timeout');
        this.markFailed(uuid);
        return;
      }
      this.lastError = '';
      this.wsUrl = deps.socket.url || '(user-app WS not started)';
      info('WebRTC.connect resuming after WS opened');
    }
    await this.negotiate(seq, uuid);
  }

  // The error screen is for an appliance the page cannot reach: while the LAN session serves
  // it, the dashboard stays usable and the cloud road is tried again when the socket reopens.
  private markFailed(uuid: string): void {
    if (this.deps.lan.isActiveFor(uuid)) {
      info({ 'cloud road down — the LAN session still serves the appliance': uuid });
      return;
    }
    this.deps.devices.setFailed(uuid, true);
  }

  // Where the cloud cannot help, the LAN is the only road left.
  private async localOnlyOrFail(
    seq: number,
    uuid: string,
    failText: string,
    onFail?: () => void,
  ): Promise<void> {
    const ok = await this.tryLocalOnlyConnect(uuid);
    if (this.abandoned(seq, uuid, 'local-only')) return;
    if (ok) {
      this.enterLocalOnly(uuid);
      return;
    }
    onFail?.();
    this.state = 'error';
    this.lastError = failText;
    this.markFailed(uuid);
  }

  private async negotiate(seq: number, uuid: string): Promise<void> {
    const { deps } = this;
    try {
      this.unsubscribeSignalling?.();
      this.unsubscribeSignalling = deps.socket.addSignalingListener((m) => this.onSignal(m));
      const servers = await deps.iceServers();
      if (this.abandoned(seq, uuid, 'ICE servers')) return;

      const pc = deps.createPeer(servers, {});
      this.pc = pc;
      const channel = pc.createDataChannel('data', { ordered: true });
      channel.binaryType = 'arraybuffer';
      this.dataChannel = channel;
      channel.onopen = () => {
        if (this.dataChannel === channel) this.postOpen();
      };
      channel.onmessage = (ev) => {
        if (this.dataChannel === channel) this.onChannelMessage(ev.data);
      };
      channel.onerror = (ev) => warn({ 'DataChannel error': messageOf(ev) });
      channel.onclose = () => info('DataChannel closed');
      pc.onicecandidate = (ev) => {
        if (!ev.candidate || this.pc !== pc) return;
        deps.socket.send(candidateFrame(this.address(uuid), ev.candidate, true));
      };
      pc.ontrack = (ev) => this.onTrack(ev.track, ev.streams);
      pc.onconnectionstatechange = () => this.onPeerState(pc);
      pc.oniceconnectionstatechange = () => this.onIceState(pc);

      const offer = await pc.createOffer({
        offerToReceiveAudio: false,
        offerToReceiveVideo: false,
      });
      if (this.abandoned(seq, uuid, 'createOffer')) return;
      const normalised = ensureBundleGroup(offer);
      await pc.setLocalDescription(normalised);
      if (this.abandoned(seq, uuid, 'setLocalDescription')) return;
      this.state = 'offering';
      if (!deps.socket.send(offerFrame(this.address(uuid), normalised.sdp ?? ''))) {
        throw new Error(OFFER_NOT_SENT_TEXT);
      }
      info({ 'Sent SDP offer for device': uuid });
      deps.trace('signaling offer ->', { kind: 'main', uuid, sessionId: this.sessionId });
    } catch (err) {
      if (!this.current(seq, uuid)) return;
      const message = messageOf(err);
      this.state = 'error';
      this.lastError = message;
      warn({ 'WebRTC offer error': message });
      this.markFailed(uuid);
    }
  }

  private address(uuid: string) {
    return {
      token: this.token,
      sessionId: this.sessionId,
      deviceUuid: uuid,
      sourceType: this.deps.sourceType.get(),
    };
  }

  private onTrack(track: TrackLike, streams: readonly StreamLike[]): void {
    if (track.kind === 'video') this.remoteStream = streams[0] ?? this.deps.newStream([track]);
    else if (track.kind === 'audio') this.remoteStream?.addTrack(track);
  }

  private onPeerState(pc: PeerLike): void {
    if (this.pc !== pc) return;
    switch (pc.connectionState) {
      case 'connecting':
        this.state = 'pc-connecting';
        this.startWatchdog(pc);
        break;
      case 'connected':
        this.markConnected();
        break;
      case 'failed':
        this.failPeer(pc, 'main failed');
        break;
      case 'disconnected':
        this.openGrace(pc);
        break;
    }
  }

  private onIceState(pc: PeerLike): void {
    if (this.pc !== pc) return;
    const s = pc.iceConnectionState;
    if (s === 'connected' || s === 'completed') {
      this.cancelGrace();
      if (this.state !== 'pc-connected') {
        info('pc connected via ICE state (connectionState unsupported)');
        this.markConnected();
      }
    } else if (s === 'failed') {
      if (this.state !== 'pc-failed') this.failPeer(pc, 'main failed');
    } else if (s === 'disconnected') {
      this.openGrace(pc);
    }
  }

  private startWatchdog(pc: PeerLike): void {
    this.clearTimer('watchdog');
    this.watchdog = this.deps.timers.setTimeout(() => {
      this.watchdog = null;
      if (this.pc !== pc || this.state !== 'pc-connecting') return;
      warn('pc stuck in connecting — recycling');
      this.failPeer(pc, 'main stuck in connecting');
    }, CONNECT_WATCHDOG_MS);
  }

  private failPeer(pc: PeerLike, label: string): void {
    this.cancelGrace();
    this.clearTimer('watchdog');
    this.deps.iceDiagnostics(pc, label);
    this.state = 'pc-failed';
    this.closePeer();
    this.stopPeriodic();
    this.autoRetry();
  }

  private markConnected(): void {
    const { deps } = this;
    this.clearTimer('watchdog');
    this.cancelGrace();
    if (this.state !== 'pc-connected' && this.pc) deps.iceDiagnostics(this.pc, 'main connected');
    this.state = 'pc-connected';
    this.lastError = '';
    if (this.deviceUuid) {
      deps.devices.setFailed(this.deviceUuid, false);
      deps.devices.setLoading(this.deviceUuid, false);
    }
    this.clearTimer('budgetReset');
    this.budgetReset = deps.timers.setTimeout(() => {
      this.budgetReset = null;
      if (this.budget && this.budget.used > 0)
        info('pc auto-retry budget reset after stable connection');
      this.budget = null;
    }, BUDGET_RESET_MS);
  }

  private openGrace(pc: PeerLike): void {
    if (this.grace !== null) return;
    info('pc disconnected — grace window, awaiting self-heal');
    this.stopPeriodic();
    this.grace = this.deps.timers.setTimeout(() => {
      this.grace = null;
      if (this.pc !== pc) return;
      const ice = pc.iceConnectionState;
      if (pc.connectionState === 'connected' || ice === 'connected' || ice === 'completed') {
        info('pc self-healed within grace window');
        this.markConnected();
        return;
      }
      warn('pc still down after grace — treating as failed');
      this.clearTimer('watchdog');
      this.state = 'pc-failed';
      this.lastError = DROPPED_TEXT;
      this.closePeer();
      this.autoRetry();
    }, PC_DISCONNECT_GRACE_MS);
  }

  private cancelGrace(): void {
    this.clearTimer('grace');
  }

  private autoRetry(): void {
    const { deps } = this;
    const uuid = this.deviceUuid;
    if (!this.token || !uuid) {
      if (uuid) this.markFailed(uuid);
      return;
    }
    if (!this.budget || this.budget.uuid !== uuid) this.budget = { uuid, used: 0 };
    if (this.budget.used >= AUTO_RETRY_BUDGET) {
      warn('pc auto-retry exhausted, surfacing error');
      this.markFailed(uuid);
      return;
    }
    this.budget.used++;
    const delay = this.budget.used === 1 ? AUTO_RETRY_FIRST_DELAY_MS : AUTO_RETRY_LATER_DELAY_MS;
    info({ 'pc auto-retry scheduled': { attempt: this.budget.used, delayMs: delay } });
    deps.devices.setLoading(uuid, true);
    this.cancelRetry();
    this.retryTimer = deps.timers.setTimeout(() => {
      this.retryTimer = null;
      if (this.deviceUuid !== uuid) {
        info('pc auto-retry cancelled — device switched');
        return;
      }
      info('pc auto-retry firing');
      this.reconnectFresh(uuid).catch((err: unknown) => {
        warn({ 'pc auto-retry threw': messageOf(err) });
        this.markFailed(uuid);
      });
    }, delay);
  }

  // Retries and rebuilds use the token as stored now: the one the attempt began with may
  // have been refreshed meanwhile.
  private async reconnectFresh(uuid: string): Promise<void> {
    const token = (await this.deps.readToken()) || this.token;
    if (this.deviceUuid !== uuid) return;
    this.disconnect();
    await this.connect(token, uuid);
  }

  reconnect(token: string, uuid: string): Promise<void> {
    this.disconnect();
    return this.connect(token, uuid);
  }

  disconnect(): void {
    const { deps } = this;
    info('WebRTC disconnect');
    this.cancelRetry();
    this.clearTimer('watchdog');
    this.cancelGrace();
    this.clearTimer('budgetReset');
    this.stopPeriodic();
    this.armingMode = 'unknown';
    this.recordingStatus = null;
    this.unsubscribeSignalling?.();
    this.unsubscribeSignalling = null;
    this.suspectSinceWake = false;
    this.requester.failAll();
    this.answerChain = Promise.resolve();
    deps.hooks.resetPreviews();
    this.closePeer();
    for (const track of this.remoteStream?.getTracks() ?? []) track.stop();
    this.connectSeq++;
    deps.devices.advanceEpoch();
    const uuid = this.deviceUuid;
    this.remoteStream = null;
    this.deviceUuid = null;
    this.token = '';
    this.sessionId = deps.newSessionId();
    this.state = 'idle';
    deps.devices.setCamerasFromCache([]);
    if (uuid && deps.devices.currentDeviceUuid === uuid) deps.devices.setCurrentDevice(null);
  }

  private closePeer(): void {
    const pc = this.pc;
    const channel = this.dataChannel;
    this.pc = null;
    this.dataChannel = null;
    this.reassembler.clearPieces();
    try {
      channel?.close();
    } catch {
      // already closed
    }
    try {
      pc?.close();
    } catch {
      // already closed
    }
  }

  // ---- signalling -------------------------------------------------------------------

  private onSignal(raw: Record<string, unknown>): void {
    const signal = parseSignal(raw);
    if (!signal || signal.kind === 'device_status') return;
    if (signal.sessionId !== undefined && signal.sessionId !== this.sessionId) return;
    const uuid = this.deviceUuid;
    const addressed = !signal.deviceUuid || !uuid || signal.deviceUuid === uuid;
    if (!addressed) return;
    const matched = signal.sessionId === this.sessionId || (!!uuid && signal.deviceUuid === uuid);
    this.signalingMessagesIn++;
    this.lastSignalingMessage = cut(JSON.stringify(raw), 200);
    if (signal.kind === 'error') {
      this.onSignalError(signal);
      return;
    }
    if (!matched) {
      info({ 'signaling frame dropped — not addressed to this session': signal.kind });
      return;
    }
    if (signal.kind === 'answer') {
      const pc = this.pc;
      const seq = this.connectSeq;
      this.answerChain = this.answerChain.then(() =>
        this.applyAnswer(pc, seq, signal.sdp, signal.trackAction),
      );
      return;
    }
    this.pc?.addIceCandidate(signal.candidate).catch((err: unknown) => {
      warn({ 'addIceCandidate failed': messageOf(err) });
    });
  }

  private async applyAnswer(
    pc: PeerLike | null,
    seq: number,
    sdp: string,
    trackAction: TrackAction | undefined,
  ): Promise<void> {
    if (!pc || this.pc !== pc || seq !== this.connectSeq) return;
    if (pc.signalingState !== 'have-local-offer') {
      info({ 'SDP answer skipped — not waiting for one': pc.signalingState });
      return;
    }
    const uuid = this.deviceUuid;
    try {
      await pc.setRemoteDescription({ type: 'answer', sdp });
      if (this.pc !== pc || seq !== this.connectSeq) return;
      this.state = 'answered';
      if (trackAction?.action === 'add') this.deps.hooks.openCameraView(trackAction);
    } catch (err) {
      if (this.pc !== pc || seq !== this.connectSeq) return;
      const message = messageOf(err);
      if (/wrong state|InvalidStateError/i.test(`${(err as Error)?.name} ${message}`)) {
        info('Duplicate SDP answer ignored (race / re-send)');
        return;
      }
      this.state = 'error';
      this.lastError = message || 'setRemoteDescription failed';
      if (uuid) this.markFailed(uuid);
    }
  }

  private onSignalError(signal: Extract<Signal, { kind: 'error' }>): void {
    if (signal.dataSessionId !== undefined && signal.dataSessionId !== this.sessionId) return;
    warn({
      'signaling error': {
        code: signal.code,
        error: signal.error,
        description: signal.description,
      },
    });
    const refused = signal.code === 300 || /authorize the offer/i.test(signal.error);
    const uuid = this.deviceUuid;
    if (!refused || !uuid) return;
    void this.onOfferRefused(uuid);
  }

  // A refusal is often only an expired token: one shared refresh and retry first, then the
  // other source type, and only then the account is taken as not authorised.
  private async onOfferRefused(uuid: string): Promise<void> {
    const { deps } = this;
    const seq = this.connectSeq;
    let stage = this.authzStage.get(uuid) ?? 0;
    if (stage === 0) {
      stage = 1;
      this.authzStage.set(uuid, 1);
      const now = deps.timers.now();
      if (now - this.lastAuthzRefreshAt >= AUTHZ_REFRESH_SPACING_MS) {
        this.lastAuthzRefreshAt = now;
        const outcome = await deps.refreshTokens();
        if (!this.current(seq, uuid)) return;
        if (outcome === 'ok') {
          info('offer authz failed — retrying with a refreshed token');
          this.retryAfterRefusal(uuid);
          return;
        }
      }
    }
    if (stage === 1) {
      this.authzStage.set(uuid, 2);
      const st = deps.sourceType.get();
      deps.sourceType.set(st === 1 ? 2 : 1);
      info('offer authz failed — retrying with flipped source_type');
      this.retryAfterRefusal(uuid);
      return;
    }
    this.state = 'error';
    this.lastError = NOT_AUTHORIZED_TEXT;
    this.markFailed(uuid);
  }

  private retryAfterRefusal(uuid: string): void {
    this.cancelRetry();
    this.retryTimer = this.deps.timers.setTimeout(() => {
      this.retryTimer = null;
      if (this.deviceUuid !== uuid) return;
      this.reconnectFresh(uuid).catch((err: unknown) =>
        warn({ 'WebRTC reconnect after refusal threw': messageOf(err) }),
      );
    }, AUTHZ_RETRY_DELAY_MS);
  }

  // ---- data channel ------------------------------------------------------------------

  private postOpen(): void {
    const { deps } = this;
    const uuid = this.deviceUuid;
    if (!uuid) return;
    this.reassembler.clearPieces();
    info('DataChannel open');
    this.authzStage.delete(uuid);
    void this.cameras.fetchCameraList();
    this.subscribeAll();
    deps.hooks.loadFeed();
    void this.loadPermissions();
    this.stopPeriodic();
    this.repeat('previews', STALE_PREVIEWS_EVERY_MS, () => deps.hooks.refreshStalePreviews());
    this.repeat('metadata', METADATA_EVERY_MS, () => {
      void this.cameras.refreshCameraMetadata();
      void this.fetchRecordingStatus();
    });
    void this.fetchRecordingStatus();
    void this.loadConfig();
    void this.fetchArmingMode();
    this.repeat('arming', ARMING_EVERY_MS, () => void this.fetchArmingMode());
  }

  private repeat(name: string, everyMs: number, run: () => void): void {
    const tick = () => {
      if (!this.periodic.has(name)) return;
      this.periodic.set(name, this.deps.timers.setTimeout(tick, everyMs));
      run();
    };
    this.periodic.set(name, this.deps.timers.setTimeout(tick, everyMs));
  }

  private stopPeriodic(): void {
    for (const handle of this.periodic.values()) this.deps.timers.clearTimeout(handle);
    this.periodic.clear();
  }

  private async loadPermissions(): Promise<void> {
    try {
      const res = await this.apiRequest(
        'GET',
        'http://localhost/api/auth/user/permissions/codenames/',
      );
      if (res.status >= 200 && res.status < 300) this.deps.hooks.setPermissions(res.data);
    } catch {
      // the screens fall back to their defaults
    }
  }

  private async loadConfig(): Promise<void> {
    const seq = this.connectSeq;
    try {
      const res = await this.apiRequest('GET', 'http://localhost/api/system/config/');
      if (seq !== this.connectSeq) return;
      if (res.status >= 200 && res.status < 300 && isObject(res.data))
        this.deps.hooks.applyConfig(res.data);
    } catch (err) {
      warn({ 'system config failed': messageOf(err) });
    }
  }

  private onChannelMessage(data: unknown): void {
    // Buffers may come from another realm (a frame, a test environment): no instanceof.
    const isBuffer = Object.prototype.toString.call(data) === '[object ArrayBuffer]';
    if (!isBuffer && !ArrayBuffer.isView(data)) {
      info('DataChannel non-binary message');
      return;
    }
    const bytes = ArrayBuffer.isView(data)
      ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
      : new Uint8Array(data as ArrayBuffer);
    const msg = this.reassembler.decode(bytes);
    if (!msg) return;
    info({ 'DataChannel <-': summarize(msg) });
    this.lastDataChannelMessageAt = this.deps.timers.now();
    this.suspectSinceWake = false;
    if (this.requester.handleMessage(msg)) return;
    if (msg.type === 'mqtt_message' && msg.mqtt_message) {
      this.routeMqtt(
        msg.mqtt_message.topic ?? '(unknown)',
        msg.mqtt_message.message ?? new Uint8Array(0),
      );
      return;
    }
    if (msg.type === 'error') this.onDeviceError(msg);
  }

  private onDeviceError(msg: FromDeviceMsg): void {
    warn({ 'Device error': msg.error ?? null });
    const id = msg.message_id;
    if (id && this.wildcardIds.has(id) && msg.error?.code === 405) {
      this.wildcardRejected = true;
      this.wildcardIds.clear();
      warn('relay wildcard topic rejected by appliance — using per-relay topics only');
    }
  }

  private routeMqtt(topic: string, bytes: Uint8Array): void {
    const raw = this.rawListeners.get(topic);
    if (raw) {
      raw(bytes);
      return;
    }
    if (topic.startsWith('conference/tunnel/')) return;
    const text = fromUtf8(bytes);
    let payload: unknown;
    try {
      payload = JSON.parse(text);
    } catch {
      // Notices are JSON; a payload that is not has no reader on this page.
      warn({ 'MQTT message not JSON — ignored': { topic, bytes: bytes.length } });
      return;
    }
    const uuid = this.deviceUuid;
    if (topic === 'sentrova/event/seen') {
      if (isObject(payload))
        this.deps.hooks.markEventsSeen(seenIds(payload), payload.is_seen !== false);
      return;
    }
    if (isRelayStateTopic(topic)) {
      info({ 'MQTT relay state': topic });
      this.relays.dispatch(topic, payload);
      return;
    }
    if (isObject(payload) && payload.type === 'recorder_state' && 'recordings' in payload) {
      this.recordingStatus = payload.recordings;
      return;
    }
    if (topic.startsWith('intercom/call/') && isObject(payload)) {
      if (uuid) this.deps.hooks.intercomCallState(uuid, topic, payload);
      return;
    }
    info({ 'MQTT push': topic });
    if (uuid) this.deps.hooks.intercomNotice(uuid, payload);
    if (!uuid || this.deps.devices.isMuted(uuid)) return;
    this.deps.hooks.pushNotice(topic, payload);
    const noticeType =
      isObject(payload) && typeof payload.notice_type === 'string' ? payload.notice_type : '';
    if (cameraNotice.test(noticeType)) void this.cameras.refreshCameraMetadata();
    if (armNotice.test(noticeType)) void this.fetchArmingMode();
  }

  // Messages of the LAN MQTT client: the same relay and intercom readers as the channel's.
  handleLanMqtt(topic: string, payload: unknown): void {
    const uuid = this.deviceUuid;
    if (isRelayStateTopic(topic)) {
      info({ 'MQTT relay state (LAN)': topic });
      this.relays.dispatch(topic, payload);
    } else if (topic.startsWith('intercom/call/') && isObject(payload)) {
      if (uuid) this.deps.hooks.intercomCallState(uuid, topic, payload);
    } else if (topic === 'sentrova/event/seen' && isObject(payload)) {
      this.deps.hooks.markEventsSeen(seenIds(payload), payload.is_seen !== false);
    } else if (topic === 'sentrova/notification' && isObject(payload)) {
      if (!uuid) return;
      this.deps.hooks.intercomNotice(uuid, payload);
      // Without a data channel the LAN client is the only live source the feed has.
      if (!this.channelOpen && !this.deps.devices.isMuted(uuid))
        this.deps.hooks.pushNotice(topic, payload);
    }
  }

  // ---- MQTT over the channel -----------------------------------------------------------

  private sendMqttRequest(request: MqttRequestBody): string | null {
    if (!this.channelOpen || !this.dataChannel) return null;
    const id = newMessageId();
    this.dataChannel.send(encodeToDevice({ type: 'mqtt', message_id: id, mqtt_request: request }));
    return id;
  }

  private subscribe(topic: string, filter?: MqttRequestBody['events_filter']): string | null {
    const id = this.sendMqttRequest({
      action: 'subscribe',
      topic,
      ...(filter ? { events_filter: filter } : {}),
    });
    if (id) info({ 'MQTT subscribe ->': topic });
    return id;
  }

  private subscribeWildcardRelay(): void {
    if (this.wildcardRejected) return;
    const id = this.subscribe('sentrova/relay/+/state');
    if (id) this.wildcardIds.add(id);
  }

  private subscribeAll(): void {
    this.subscribe('sentrova/event/seen');
    this.subscribe('intercom/call/+');
    this.subscribe('sentrova/notification', { importance_level: 0, include_upper_level: true });
    this.subscribeWildcardRelay();
    for (const topic of this.relays.topics) this.subscribe(topic);
  }

  publishMqtt(topic: string, payload: string | object): boolean {
    const bytes = utf8(typeof payload === 'string' ? payload : JSON.stringify(payload));
    const lan = this.lanMqtt();
    if (lan) {
      info({ 'MQTT publish ->': { topic, bytes: bytes.length, road: 'LAN' } });
      return lan.publish(topic, bytes);
    }
    if (!this.channelOpen) {
      warn('publishMqtt: channel not open');
      return false;
    }
    info({ 'MQTT publish ->': { topic, bytes: bytes.length } });
    return this.publishMqttBytes(topic, bytes);
  }

  publishMqttBytes(topic: string, bytes: Uint8Array): boolean {
    const lan = this.lanMqtt();
    if (lan) return lan.publish(topic, bytes);
    if (!this.channelOpen || !this.dataChannel) return false;
    this.dataChannel.send(
      encodeToDevice({
        type: 'mqtt_message',
        message_id: newMessageId(),
        mqtt_message_request: { topic, message: bytes },
      }),
    );
    return true;
  }

  // While the LAN session serves the appliance and its broker is connected, publishes take
  // the LAN MQTT client; until then they take the channel when it is open.
  private lanMqtt(): LanMqtt | null {
    if (!this.deps.lan.isActiveFor(this.deviceUuid)) return null;
    const client = this.deps.lanMqtt?.() ?? null;
    return client?.connected ? client : null;
  }

  get relayTopics(): string[] {
    return [...this.relays.topics];
  }

  subscribeRawTopic(topic: string, listener: (bytes: Uint8Array) => void): boolean {
    this.rawListeners.set(topic, listener);
    return this.subscribe(topic) !== null;
  }

  unsubscribeRawTopic(topic: string): void {
    this.rawListeners.delete(topic);
    this.sendMqttRequest({ action: 'unsubscribe', topic });
  }

  addRelayStateListener(listener: RelayStateListener): () => void {
    const off = this.relays.addListener(listener);
    this.subscribeWildcardRelay();
    for (const topic of this.relays.topics) this.subscribe(topic);
    return off;
  }

  registerRelayStateTopics(bases: readonly string[]): void {
    const added = this.relays.register(bases);
    // The LAN client remembers topics while it is down and subscribes them once it is up.
    const lan = this.deps.lanMqtt?.() ?? null;
    for (const topic of added) {
      this.subscribe(topic);
      lan?.subscribe(topic);
    }
    info({ 'relay state topics': [...this.relays.topics] });
  }

  // ---- requests ----------------------------------------------------------------------

  apiRequest(
    method: string,
    path: string,
    body?: Parameters<ApplianceLink['apiRequest']>[2],
    headers?: Record<string, string>,
    timeoutMs?: number,
  ): Promise<ApplianceReply> {
    return this.link.apiRequest(method, path, body, headers, timeoutMs);
  }

  sendApiRequest(...args: Parameters<ApplianceLink['sendApiRequest']>): Promise<RawReply> {
    return this.link.sendApiRequest(...args);
  }

  sendApiRequestResilient(
    ...args: Parameters<ApplianceLink['sendApiRequestResilient']>
  ): Promise<RawReply> {
    return this.link.sendApiRequestResilient(...args);
  }

  async probeDataChannel(timeoutMs = PROBE_TIMEOUT_MS): Promise<boolean> {
    try {
      const r = await this.link.sendApiRequest(
        'GET',
        'http://localhost/api/system/mode/',
        timeoutMs,
      );
      return r.status > 0;
    } catch {
      return false;
    }
  }

  async fetchArmingMode(): Promise<void> {
    if (!this.channelReady) return;
    const seq = this.connectSeq;
    try {
      const res = await this.apiRequest('GET', 'http://localhost/api/system/mode/');
      if (seq !== this.connectSeq || res.status < 200 || res.status > 299) return;
      const mode = isObject(res.data) ? res.data.mode : undefined;
      if (mode === 'arm' || mode === 'disarm') this.armingMode = mode;
    } catch (err) {
      warn({ 'fetchArmingMode failed': messageOf(err) });
    }
  }

  async setArmingMode(mode: 'arm' | 'disarm'): Promise<void> {
    const res = await this.apiRequest('POST', '/api/system/mode/', { mode, source: 'mobile' });
    if (res.status < 200 || res.status > 299) {
      throw new Error(`POST /api/system/mode/ → HTTP ${res.status}: ${res.text.slice(0, 200)}`);
    }
    this.armingMode = mode;
  }

  async fetchRecordingStatus(): Promise<void> {
    const seq = this.connectSeq;
    try {
      const res = await this.apiRequest('GET', 'http://localhost/api/recorder/recording_status/');
      if (seq !== this.connectSeq) return;
      if (res.status >= 200 && res.status < 300 && isObject(res.data))
        this.recordingStatus = res.data;
    } catch (err) {
      warn({ 'fetchRecordingStatus failed': messageOf(err) });
    }
  }

  // ---- local-only mode ----------------------------------------------------------------

  // LAN tokens the appliance issues to the account the cloud connection vouches for. Always
  // over the data channel: the LAN session these tokens are for may hold dead ones.
  async mintLanTokens(uuid: string): Promise<MintedTokens | null> {
    if (this.deviceUuid !== uuid || !this.channelOpen) return null;
    let status = 0;
    let text = '';
    try {
      const r = await this.requester.sendResilient(
        'POST',
        'http://127.0.0.1/api/token/to_jwt/',
        TO_JWT_TIMEOUT_MS,
        utf8('{}'),
        { 'Content-Type': 'application/json' },
      );
      status = r.status;
      text = fromUtf8(r.body);
      const data: unknown = status >= 200 && status < 300 ? JSON.parse(text) : null;
      if (isObject(data) && typeof data.access === 'string' && data.access) {
        return {
          access: data.access,
          ...(typeof data.refresh === 'string' ? { refresh: data.refresh } : {}),
          ...(typeof data.username === 'string' ? { username: data.username } : {}),
        };
      }
    } catch (err) {
      text ||= messageOf(err);
    }
    info({ 'to_jwt over DataChannel': { status, body: text.slice(0, 160) } });
    return null;
  }

  tryLocalOnlyConnect(uuid: string): Promise<boolean> {
    const running = this.localAttempts.get(uuid);
    if (running) return running;
    const attempt = this.deps.lan
      .tryConnect(uuid)
      .catch((err: unknown) => {
        warn({ 'local-only discovery failed': messageOf(err) });
        return false;
      })
      .finally(() => this.localAttempts.delete(uuid));
    this.localAttempts.set(uuid, attempt);
    return attempt;
  }

  private enterLocalOnly(uuid: string): void {
    const { deps } = this;
    if (deps.lan.isActiveFor(uuid) && this.state === 'pc-connected' && this.deviceUuid === uuid)
      return;
    info({ 'LOCAL-ONLY session active (no cloud signaling)': { uuid, ip: deps.lan.ip } });
    this.state = 'pc-connected';
    this.lastError = '';
    deps.devices.setFailed(uuid, false);
    deps.devices.setLoading(uuid, false);
    this.postOpen();
  }

  adoptLocalOnlySession(uuid: string): void {
    if (this.deviceUuid !== uuid || !this.deps.lan.isActiveFor(uuid)) return;
    if (this.state === 'pc-connected') return;
    this.enterLocalOnly(uuid);
  }

  private handleLanFallback(ip: string): void {
    const { deps } = this;
    const uuid = this.deviceUuid;
    info({ 'cloud fallback after local transport loss': { ip, uuid } });
    deps.hooks.toast(deps.fellBackText(ip), 'danger', 4000);
    if (!uuid) return;
    if (!this.channelOpen) {
      deps.timers.setTimeout(() => {
        if (this.deviceUuid !== uuid) return;
        void this.tryLocalOnlyConnect(uuid).then((ok) => {
          if (this.deviceUuid !== uuid) return;
          if (ok) {
            this.state = 'pc-connecting';
            this.enterLocalOnly(uuid);
          } else {
            void this.reconnectFresh(uuid);
          }
        });
      }, LAN_FALLBACK_RETRY_MS);
    } else if (this.state !== 'pc-connected') {
      void this.reconnectFresh(uuid);
    }
  }

  // ---- staleness, rebuild and wake ------------------------------------------------------

  private handshakeInFlight(): boolean {
    return (
      inFlightStates.has(this.state) &&
      this.deps.timers.now() - this.connectStartedAt < HANDSHAKE_IN_FLIGHT_MS
    );
  }

  isDataChannelLikelyStale(): boolean {
    const now = this.deps.timers.now();
    if (!this.channelOpen) {
      const young = now - this.connectStartedAt < CONNECT_WATCHDOG_MS;
      return !(young && this.state !== 'pc-connected' && this.state !== 'pc-failed');
    }
    if (this.suspectSinceWake) return true;
    return (
      this.lastDataChannelMessageAt !== null &&
      now - this.lastDataChannelMessageAt > STALE_CHANNEL_MS
    );
  }

  async reconnectStaleDataChannel(): Promise<void> {
    const { timers } = this.deps;
    const running = this.rebuild;
    if (running && timers.now() - running.startedAt < REBUILD_COALESCE_MS) {
      await waitFor(timers, () => running.finished, 200, REBUILD_JOIN_WAIT_MS);
      return;
    }
    const uuid = this.deviceUuid;
    if (!this.token || !uuid) return;
    const mark = { startedAt: timers.now(), finished: false };
    this.rebuild = mark;
    info('reconnectStaleDataChannel: rebuilding PC');
    try {
      const token = (await this.deps.readToken()) || this.token;
      if (this.deviceUuid !== uuid) return;
      this.disconnect();
      void this.connect(token, uuid);
      await waitFor(timers, () => this.channelOpen, 150, REBUILD_CHANNEL_WAIT_MS);
    } finally {
      mark.finished = true;
      // Requests that time out on the old channel just after the new one opened are still
      // answered by this rebuild.
      timers.setTimeout(() => {
        if (this.rebuild === mark) this.rebuild = null;
      }, REBUILD_MARK_HOLD_MS);
    }
  }

  async handleWake(reason: string): Promise<void> {
    const { deps } = this;
    const now = deps.timers.now();
    if (this.replaced || !this.token || !this.deviceUuid) return;
    if (this.wakeRunning || now - this.lastWakeAt < WAKE_MIN_INTERVAL_MS) return;
    this.wakeRunning = true;
    this.lastWakeAt = now;
    const uuid = this.deviceUuid;
    try {
      info({ 'WebRTC handleWake': reason });
      this.budget = null;
      this.suspectSinceWake = true;
      if (this.handshakeInFlight()) {
        info('handleWake: handshake in flight, leaving it alone');
        return;
      }
      if (deps.lan.isActiveFor(uuid) && !this.channelOpen) {
        if (await this.probeDataChannel(LOCAL_PROBE_TIMEOUT_MS)) {
          info('handleWake: local-only transport alive, keeping session');
          if (this.deviceUuid === uuid) this.postOpen();
          return;
        }
        info('handleWake: local-only transport not answering');
        deps.lan.deactivate();
        if ((await this.tryLocalOnlyConnect(uuid)) && this.deviceUuid === uuid) {
          this.state = 'pc-connecting';
          this.enterLocalOnly(uuid);
          return;
        }
      } else if (this.state === 'pc-connected' && this.channelOpen) {
        if (await this.probeDataChannel(PROBE_TIMEOUT_MS)) {
          info('handleWake: DC survived, keeping session');
          return;
        }
        info('handleWake: DC probe failed, rebuilding');
      } else {
        info('handleWake: session not connected, rebuilding');
      }
      if (this.deviceUuid !== uuid) return;
      await this.reconnectStaleDataChannel();
    } catch (err) {
      warn({ 'handleWake error': messageOf(err) });
    } finally {
      this.wakeRunning = false;
    }
  }

  private handleSocketReopen(): void {
    if (this.replaced || !this.token || !this.deviceUuid) return;
    if (this.state === 'pc-connected' && this.channelOpen) return;
    if (this.handshakeInFlight()) return;
    info({ 'WebRTC: signaling WS reopened — rebuilding stale main connection': this.state });
    void this.reconnectStaleDataChannel();
  }

  // ---- appliance screen hook -------------------------------------------------------------

  useDevice(uuid: string) {
    const { deps } = this;
    let remembered = '';
    const mount = async () => {
      info({ 'useDevice: target device': uuid });
      const token = await deps.readToken();
      if (!token) {
        info('not read token');
        return;
      }
      remembered = token;
      if (this.deviceUuid !== uuid) {
        await this.connect(token, uuid);
      } else if (['idle', 'pc-failed', 'error', 'no-signaling'].includes(this.state)) {
        info('useDevice: rebuilding dead session on remount');
        await this.connect(token, uuid);
      }
      deps.devices.setLastConnected(uuid);
    };
    void mount();
    const reconnect = async () => {
      deps.devices.setFailed(uuid, false);
      const token = (await deps.readToken()) || remembered;
      if (!token) {
        warn('reconnect: no access token available');
        return;
      }
      info('manual/auto reconnect');
      await this.reconnect(token, uuid);
    };
    return {
      reconnect,
      // The React layer reports the appliance's `is_online` as the list changes.
      onlineChanged: async (wasOnline: boolean, isOnline: boolean) => {
        if (wasOnline || !isOnline) return;
        info('device back online — auto reconnecting');
        await reconnect();
      },
      // The appliance list changed: one that went offline shows its error, unless the LAN
      // still serves it or a connect to it is running.
      listChanged: () => {
        if (deps.lan.isActiveFor(uuid)) return;
        if (this.deviceUuid === uuid && inFlightStates.has(this.state)) return;
        if (deps.devices.isOffline(uuid)) deps.devices.setFailed(uuid, true);
      },
    };
  }

  // ---- teardown ---------------------------------------------------------------------------

  // Called by the instance that replaces this one in the same page.
  teardown(): void {
    if (this.replaced) return;
    info('WebRTC instance replaced — tearing down old instance');
    this.disconnect();
    this.replaced = true;
    for (const off of this.detach.splice(0)) off();
  }

  addDetach(off: () => void): void {
    this.detach.push(off);
  }

  private cancelRetry(): void {
    if (this.retryTimer !== null) this.deps.timers.clearTimeout(this.retryTimer);
    this.retryTimer = null;
  }

  private clearTimer(name: 'watchdog' | 'grace' | 'budgetReset'): void {
    const handle = this[name];
    if (handle !== null) this.deps.timers.clearTimeout(handle);
    this[name] = null;
  }

  private cameraContext(): CameraListContext {
    return {
      timers: this.deps.timers,
      store: this.deps.devices,
      sessionId: () => this.sessionId,
      deviceUuid: () => this.deviceUuid,
      channelOpen: () => this.channelOpen,
      channelReady: () => this.channelReady,
      sendResilient: (method, url, timeoutMs) =>
        this.link.sendApiRequestResilient(method, url, timeoutMs),
      apiRequest: (method, path) => this.apiRequest(method, path),
      cachedPreview: (uuid, id) => this.deps.hooks.cachedPreview(uuid, id),
      startPreviewChains: (n) => this.deps.hooks.startPreviewChains(n),
      stopLiveSessions: (ids) => this.deps.hooks.stopLiveSessions(ids),
      info,
      warn,
    };
  }
}
