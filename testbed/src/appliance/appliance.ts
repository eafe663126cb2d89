import { randomBytes, randomUUID } from 'node:crypto';
import { fileURLToPath } from 'node:url';
import { DeviceLink, type DeviceMessage } from './cloud/device-link.js';
import type { ApplianceContext, Identity } from './context.js';
import { DetectionSimulator } from './detections.js';
import { FeedStore, type Notice } from './feed.js';
import { Router } from './http/router.js';
import { LanServer } from './http/server.js';
import type { ApiRequest, ApiResponse, Principal } from './http/types.js';
import { ChannelSession } from './link/channel-session.js';
import { LinkProtocol } from './link/protocol.js';
import type { HlsKind, RecordingProfile } from './media/recordings.js';
import { Recordings } from './media/recordings.js';
import { archiveRoutes, archiveState } from './routes/archive.js';
import { Stills } from './media/stills.js';
import type { CloudPairingPort } from '../cloud/device-auth.ts';
import { MdnsResponder } from './mdns/responder.js';
import { Broker, type BrokerAccount } from './mqtt/broker.js';
import { authRoutes } from './routes/auth.js';
import { benchRoutes } from './routes/bench.js';
import { cameraRoutes } from './routes/cameras.js';
import { cameraDiscoveryRoutes } from './routes/cameraDiscovery.js';
import { cameraAdminRoutes } from './routes/cameraAdmin.js';
import { feedRoutes } from './routes/feed.js';
import { pairingRoutes } from './routes/pairing.js';
import { feedArchiveRoutes } from './routes/feedArchive.js';
import { seedFeedHistory } from './feed/history.js';
import { companyRoutes } from './routes/company.js';
import { mobileRoutes } from './routes/mobile.js';
import { networkRoutes } from './routes/network.js';
import { usersRoutes } from './routes/users.js';
import { recorderRoutes } from './routes/recorder.js';
import { RelayBank } from './relays.js';
import { systemRoutes } from './routes/system.js';
import { maintenanceRoutes } from './routes/maintenance.js';
import { storageRoutes } from './routes/storage.js';
import { MaintenanceState } from './maintenance/state.js';
import { webrtcRoutes } from './routes/webrtc.js';
import { ALL_PERMISSIONS, makeCamera, type Camera, type User } from './state.js';
import { TokenIssuer } from './tokens.js';
import { CameraFeeds } from './webrtc/camera-tracks.js';
import { CloudPeers, SignalingError, type TrackAction } from './webrtc/cloud-peers.js';
import { LanLiveView } from './webrtc/lan-live-view.js';

export interface ApplianceOptions {
  uuid?: string;
  serial?: string;
  name?: string;
  model?: string;
  version?: string;
  /** LAN address of the REST listener; null for an appliance reachable only through the cloud. */
  host?: string | null;
  port?: number;
  cameraNames?: string[];
  /** Whole days back the recorder holds video for (default 30). */
  recordedDays?: number;
  /** Past notices the feed starts with (none by default). */
  feedHistory?: number;
  /** Cameras whose stream connects but never carries a picture. */
  silentCameraIds?: number[];
  /** How many cameras may be switched on at once (bulk switching refuses the rest). */
  activeCameraLimit?: number;
  users?: User[];
  cloud?: { socketBase: string; secret: string } | null;
  /** Milliseconds between simulated detections; 0 switches them off. */
  detectionIntervalMs?: number;
  accessTokenTtlSec?: number;
  refreshTokenTtlSec?: number;
  cacheDir?: string;
  /** Addresses offered as ICE host candidates; defaults to the LAN address, else 127.0.0.1. */
  iceHostAddresses?: string[];
  video?: { fps?: number; width?: number; height?: number };
  /** Largest body share of one data-channel answer before it is sent in parts. */
  partSize?: number;
  /** Account a LAN MQTT client must present after its token was accepted; null accepts any. */
  mqttAccount?: BrokerAccount | null;
  /** Relays paired with the appliance, numbered from 1, each with channels 0 and 1 (default 2). */
  relayCount?: number;
  hlsKind?: HlsKind;
  /** How cameras record, by id (default: camera 8 taller than 1080 lines, camera 9 HEVC). */
  recordingProfiles?: Record<number, RecordingProfile>;
  /** Announce "_mqtt._tcp" on the interface with this address (run inside a private network namespace). */
  mdns?: { address: string; port?: number } | null;
  ffmpeg?: string;
  /** How long the LAN address stays away after a network change (default 2500 ms). */
  networkChangeDropMs?: number;
  fontFile?: string;
  schemaPath?: string | URL;
  /** The cloud's account-link service (in-process stand-in), for pairing from an app. */
  pairing?: CloudPairingPort;
}

export const DEFAULT_CACHE_DIR = fileURLToPath(new URL('../../.cache', import.meta.url));

/** Switches that make the appliance misbehave on purpose. */
export interface Faults {
  stallDataChannel: boolean;
  refuseOffers: boolean;
  splitEveryAnswer: boolean;
}

export class Appliance {
  readonly identity: Identity;
  readonly faults: Faults = {
    stallDataChannel: false,
    refuseOffers: false,
    splitEveryAnswer: false,
  };
  /** The appliance account a cloud connection acts as; the first account when null. */
  cloudAccount: string | null = null;
  readonly feeds: CameraFeeds;
  readonly broker: Broker;
  readonly relays: RelayBank;
  readonly router: Router;
  readonly liveView: LanLiveView;
  readonly cloudPeers: CloudPeers;
  readonly context: ApplianceContext;
  readonly detections: DetectionSimulator;
  private readonly lan: LanServer | null;
  private readonly link: DeviceLink | null;
  private readonly mdns: MdnsResponder | null;
  private readonly protocol: LinkProtocol;
  private readonly options: ApplianceOptions;

  constructor(options: ApplianceOptions = {}) {
    this.options = options;
    const host = options.host === undefined ? '127.0.0.2' : options.host;
    const serial = options.serial ?? `SV${randomBytes(4).toString('hex').toUpperCase()}`;
    this.identity = {
      uuid: options.uuid ?? randomUUID(),
      serial,
      name: options.name ?? `Appliance ${serial}`,
      model: options.model ?? 'SV-8',
      version: options.version ?? '4.2.0',
    };
    const ffmpeg = options.ffmpeg ?? 'ffmpeg';
    const fontFile = options.fontFile ?? '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';
    const cacheDir = options.cacheDir ?? DEFAULT_CACHE_DIR;
    const iceHosts = options.iceHostAddresses ?? [host ?? '127.0.0.1'];
    this.protocol = new LinkProtocol(options.schemaPath);
    this.feeds = new CameraFeeds(
      {
        fps: options.video?.fps ?? 15,
        width: options.video?.width ?? 640,
        height: options.video?.height ?? 360,
        idleStopMs: 30_000,
        ffmpeg,
        fontFile,
      },
      new Set(options.silentCameraIds ?? []),
    );
    this.broker = new Broker(options.mqttAccount ?? null);
    this.relays = new RelayBank(options.relayCount ?? 2, (n, channels) =>
      this.setRelayState(n, channels),
    );
    this.broker.onClientPublish((topic, payload) => this.relays.handle(topic, payload));
    this.liveView = new LanLiveView(this.feeds, () => iceHosts);
    const streamSecret = randomBytes(6).toString('hex');
    const names = options.cameraNames ?? Array.from({ length: 9 }, (_, i) => `Camera ${i + 1}`);
    const cameras: Camera[] = names.map((n, i) =>
      makeCamera(i + 1, n, host ?? '127.0.0.1', streamSecret),
    );
    const feed = new FeedStore();
    seedFeedHistory(feed, cameras, options.feedHistory ?? 0, new Date());
    const tokens = new TokenIssuer(
      options.accessTokenTtlSec ?? 900,
      options.refreshTokenTtlSec ?? 86_400,
    );
    const users = options.users ?? [
      { username: 'admin', password: 'admin-demo', permissions: ALL_PERMISSIONS },
    ];
    const broker = this.broker;
    this.context = {
      identity: this.identity,
      users,
      tokens,
      cameras,
      feed,
      settings: {
        mode: 'disarm',
        hlsKind: options.hlsKind ?? 'ts',
        recordingProfiles: options.recordingProfiles ?? { 8: 'h264-1440p', 9: 'hevc' },
        config: {
          timezone: 'UTC',
          datetime_format: 'DD.MM.YYYY HH:mm:ss',
          language: 'en',
          auto_update: false,
          auto_update_default: true,
          start_time: '02:00:00',
          end_time: '05:00:00',
          key_frame_stream: true,
          hide_key_frame_mode: false,
          features: ['unknown_motion'],
          reid_notice_cooldown_enabled: false,
        },
      },
      stills: new Stills(ffmpeg, fontFile),
      recordings: new Recordings(cacheDir, ffmpeg, fontFile),
      recorderFaults: { busy: 0, failingSegments: new Set() },
      archive: archiveState(Date.now(), options.recordedDays ?? 30),
      liveView: this.liveView,
      maintenance: new MaintenanceState(),
      startedAt: Date.now(),
      publish: (topic, payload) => broker.publish(topic, payload),
      notify: (fields) => this.notify(fields),
      cameraById: (id) => cameras.find((c) => c.id === id),
      pairing: options.pairing,
      lanAddress: host,
      lanBlip: () => void this.blipLanAddress(),
    };
    this.router = new Router((req) => this.authenticate(req));
    for (const table of [
      authRoutes,
      systemRoutes,
      maintenanceRoutes,
      storageRoutes,
      // Before the camera table, whose "/api/camera/:id/" would take "discovery" or
      // "od-objects" for an id.
      cameraDiscoveryRoutes,
      archiveRoutes,
      cameraRoutes,
      feedRoutes,
      feedArchiveRoutes,
      recorderRoutes,
      webrtcRoutes,
      pairingRoutes,
      usersRoutes,
      networkRoutes,
      mobileRoutes,
      companyRoutes,
      benchRoutes,
    ]) {
      this.router.add(table(this.context));
    }
    this.router.add(cameraAdminRoutes(this.context, options.activeCameraLimit));
    this.cloudPeers = new CloudPeers({
      feeds: this.feeds,
      hostAddresses: () => iceHosts,
      resolveStream: (action) => this.resolveStream(action),
      openChannel: (send, streamMode) =>
        new ChannelSession({
          protocol: this.protocol,
          dispatch: (req) => this.router.dispatch(req),
          broker: { url: this.broker.url, account: this.broker.internal },
          send,
          streamMode,
          partSize: options.partSize ?? 65_536,
          splitEveryAnswer: () => this.faults.splitEveryAnswer,
        }),
    });
    this.lan = host
      ? new LanServer(host, {
          dispatch: (req) => this.router.dispatch(req),
          verifyMqttToken: async (token) => (await tokens.verify(token, 'access')) !== null,
          mqttStream: (stream) => this.broker.handleLanStream(stream),
        })
      : null;
    this.link = options.cloud
      ? new DeviceLink({
          socketBase: options.cloud.socketBase,
          uuid: this.identity.uuid,
          secret: options.cloud.secret,
          onMessage: (msg) => this.onCloudMessage(msg),
        })
      : null;
    this.mdns = options.mdns
      ? new MdnsResponder({
          instance: this.identity.name,
          serial: this.identity.serial,
          model: this.identity.model,
          version: this.identity.version,
          address: options.mdns.address,
          port: options.mdns.port ?? 1883,
        })
      : null;
    this.detections = new DetectionSimulator(
      () => cameras,
      (fields) => this.notify(fields),
    );
  }

  get host(): string | null {
    return this.options.host === undefined ? '127.0.0.2' : this.options.host;
  }

  get port(): number {
    return this.lan?.port ?? 0;
  }

  get restUrl(): string | null {
    return this.lan && this.host ? `http://${this.host}:${this.lan.port}` : null;
  }

  get cloudConnected(): boolean {
    return this.link?.connected ?? false;
  }

  async start(): Promise<void> {
    await this.broker.start();
    await this.lan?.listen(this.options.port ?? 80);
    this.link?.start();
    await this.mdns?.start();
    this.detections.start(this.options.detectionIntervalMs ?? 0);
    this.notify({
      notice_type: 'SYSTEM_STARTED',
      datetime: new Date().toISOString(),
      importance_level: 0,
    });
  }

  async stop(): Promise<void> {
    this.detections.stop();
    this.mdns?.stop();
    this.link?.stop();
    const peers = Promise.all([this.cloudPeers.dropAll(), this.liveView.closeAll()]);
    this.feeds.stop();
    await peers;
    await this.lan?.close();
    await this.broker.stop();
  }

  dispatch(req: ApiRequest): Promise<ApiResponse> {
    return this.router.dispatch(req);
  }

  notify(fields: Record<string, unknown>): Notice {
    const notice = this.context.feed.add(fields);
    // A notice of a camera carries its snapshot unless the caller named one.
    if (typeof notice['camera'] === 'number' && !notice['image']) {
      notice['image'] = `/api/media/events/${notice.id}_bb.jpeg`;
    }
    this.broker.publish('sentrova/notification', notice);
    return notice;
  }

  // Faults -------------------------------------------------------------------------------------------

  dropPeers(): void {
    void this.cloudPeers.dropAll();
    void this.liveView.closeAll();
  }

  stallDataChannel(stalled: boolean): void {
    this.faults.stallDataChannel = stalled;
    this.cloudPeers.setStalled(stalled);
  }

  goOffline(): void {
    this.link?.stop();
  }

  goOnline(): void {
    this.link?.start();
  }

  waitCloudConnected(timeoutMs?: number): Promise<boolean> {
    return this.link ? this.link.waitConnected(timeoutMs) : Promise.resolve(false);
  }

  loseLanAddress(): Promise<void> {
    return this.lan?.close() ?? Promise.resolve();
  }

  async restoreLanAddress(): Promise<void> {
    if (this.lan && !this.lan.listening) await this.lan.listen(this.lan.port);
  }

  /** Answers on another LAN address from now on, tokens and state kept, as after a new DHCP lease. */
  async moveLanAddress(host: string): Promise<void> {
    if (!this.lan) return;
    await this.lan.close();
    await this.lan.listen(this.lan.port, host);
  }

  /** Drops the LAN address shortly after the current answer went out and brings it back. */
  private async blipLanAddress(): Promise<void> {
    await new Promise((r) => setTimeout(r, 150));
    await this.loseLanAddress();
    await new Promise((r) => setTimeout(r, this.options.networkChangeDropMs ?? 2500));
    await this.restoreLanAddress();
  }

  revokeTokens(): void {
    this.context.tokens.revokeAll();
  }

  setRelayState(relay: number, channels: { channel: number; state: boolean }[]): void {
    this.broker.publish(
      `sentrova/relay/${relay}/state`,
      {
        mac: `02:00:00:00:00:${relay.toString(16).padStart(2, '0')}`,
        online: true,
        channels,
      },
      true,
    );
  }

  // Internals ----------------------------------------------------------------------------------------

  private async authenticate(req: ApiRequest): Promise<Principal | 'invalid' | null> {
    if (req.road === 'cloud')
      return {
        username: this.cloudAccount ?? this.context.users[0]?.username ?? 'owner',
        viaCloud: true,
      };
    const header = req.headers['authorization'] ?? '';
    const bearer = /^Bearer\s+(.+)$/i.exec(header)?.[1];
    const token = bearer ?? req.query.get('token');
    if (!token) return null;
    const claims = await this.context.tokens.verify(token, 'access');
    return claims ? { username: claims.username, viaCloud: false } : 'invalid';
  }

  private resolveStream(
    action: TrackAction,
  ): { cameraId: number; cameraName: string; substream: boolean } | null {
    const camera = this.context.cameraById(Number(action.camera_id));
    if (!camera || !camera.online) return null;
    const substream = action.stream_type === 'substream';
    const expected = substream ? camera.substream_url_auth : camera.stream_url_auth;
    if (action.rtsp_url !== expected) return null;
    return { cameraId: camera.id, cameraName: camera.name, substream };
  }

  private async onCloudMessage(msg: DeviceMessage): Promise<DeviceMessage[]> {
    const sessionId = typeof msg['session_id'] === 'string' ? msg['session_id'] : '';
    const deviceUuid = this.identity.uuid;
    const error = (code: number, text: string): DeviceMessage[] => [
      {
        type: 'error',
        code,
        error: text,
        session_id: sessionId,
        device_uuid: deviceUuid,
        data: { session_id: sessionId, description: text },
      },
    ];
    if (!sessionId)
      return msg['type'] === 'offer' || msg['type'] === 'candidate'
        ? error(400, 'session_id is required')
        : [];
    if (msg['type'] === 'offer') {
      if (this.faults.refuseOffers) return error(300, 'Could not authorize the offer');
      if (typeof msg['sdp'] !== 'string') return error(400, 'offer without sdp');
      const action = msg['track_action'] as TrackAction | undefined;
      try {
        const sdp = await this.cloudPeers.offer(sessionId, msg['sdp'], action);
        return [
          {
            type: 'answer',
            sdp,
            session_id: sessionId,
            device_uuid: deviceUuid,
            ...(action ? { track_action: action } : {}),
          },
        ];
      } catch (err) {
        if (err instanceof SignalingError) return error(err.code, err.message);
        return error(500, (err as Error).message);
      }
    }
    if (msg['type'] === 'candidate' || typeof msg['candidate'] === 'string') {
      const c =
        typeof msg['candidate'] === 'object' && msg['candidate']
          ? (msg['candidate'] as Record<string, unknown>)
          : msg;
      await this.cloudPeers.candidate(sessionId, {
        candidate: typeof c['candidate'] === 'string' ? c['candidate'] : undefined,
        sdpMid: typeof c['sdpMid'] === 'string' ? c['sdpMid'] : undefined,
        sdpMLineIndex: typeof c['sdpMLineIndex'] === 'number' ? c['sdpMLineIndex'] : undefined,
      });
    }
    return [];
  }
}
