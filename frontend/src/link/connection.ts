import { reaction } from 'mobx';
import { buildConfig } from '../core/buildConfig';
import { callNative } from '../core/native';
import { t } from '../core/i18n';
import type { RootStore } from '../core/stores/root';
import { WebSocketApp, type SocketConstructor } from './cloudSocket';
import {
  ConnectionManager,
  type LanSession,
  type ManagerHooks,
  type PeerLike,
  type StreamLike,
} from './connectionManager';
import { devicesPort } from './devicesPort';
import { FeedConnection } from './feedConnection';
import { FeedPool } from './feedPool';
import type { FeedSink } from './feedSink';
import { saveEnvOverrides } from './env';
import { logIceDiagnostics } from './iceDiagnostics';
import { turnServersEnabled } from './icePreferences';
import { IceServerList, type IceServer } from './iceServers';
import type { Link } from './link';
import type { LanMqttClient } from './lanMqtt';
import { followLanSession } from './lanMqttLink';
import type { LocalConnection } from './localConnection';
import { tryLocalOnly } from './localOnly';
import type { PageSlot } from './pageSlot';
import { pageNetworkSignals, pageWakeSignals } from './pageSignals';
import { PeerConnectionFactory, type PeerConnectionConstructor } from './peerConnectionFactory';
import { imageDataUrl } from './imageBody';
import { newMessageId } from './protocol';
import type { RequestBody } from './bytes';
import { realTimers, type Timers } from './timers';
import { SlotGate } from './slotGate';
import { pageDecrypt } from './turnCredentials';
import { WakeDetector } from './wakeDetector';
import { webrtcTrace } from './webrtcTrace';

// The page's cloud connection: one cloud socket, one wake detector, one ICE server list, one
// peer-connection factory and the connection manager `webRTC` that uses them all.
export interface Connection {
  webSocketApp: WebSocketApp;
  wakeDetector: WakeDetector;
  getIceServers(): Promise<IceServer[]>;
  createPeerConnection(servers: IceServer[], extra?: RTCConfiguration): RTCPeerConnection;
  webRTC: ConnectionManager;
  // Links to the account's other appliances for the all-appliance feed.
  feedPool: FeedPool;
  lanMqtt: LanMqttClient;
  // What an appliance screen calls on mount: opens the socket for the signed-in account
  // and connects the manager to this appliance.
  openDevice(uuid: string): ReturnType<ConnectionManager['useDevice']>;
}

// Made on first use: until a screen asks for an appliance nothing opens, polls or ticks.
export interface LazyConnection {
  get(): Connection;
  readonly started: boolean;
}

export interface ConnectionOptions {
  win?: Window;
  doc?: Document;
  timers?: Timers;
  WebSocket?: SocketConstructor;
  RTCPeerConnection?: () => PeerConnectionConstructor;
  MediaStream?: () => new (tracks: MediaStreamTrack[]) => MediaStream;
  socketSlot?: PageSlot;
  managerSlot?: PageSlot;
  // The all-appliance feed store the feed connections write into.
  feedSink?: FeedSink;
}

export const FEED_IMAGES_IN_FLIGHT = 3;
export const LAN_MQTT_TOPICS = [
  'sentrova/relay/+/state',
  'sentrova/notification',
  'sentrova/event/seen',
  'intercom/call/+',
];

// Until the page has an all-appliance feed, the feed connections' events go nowhere.
const noFeedSink: FeedSink = {
  push: () => undefined,
  addHistory: () => undefined,
  clear: () => undefined,
  clearDevice: () => undefined,
};

// The LAN session as the manager drives it; `reach` is the whole local-only attempt.
export function lanSessionOf(
  local: LocalConnection,
  reach: (uuid: string) => Promise<boolean>,
): LanSession {
  return {
    get active() {
      return local.active;
    },
    get ip() {
      return local.ip;
    },
    isActiveFor: (uuid) => local.isActiveFor(uuid),
    apiRequest: (...args) => local.apiRequest(...args),
    deactivate: () => local.deactivate(),
    tryConnect: reach,
    onFallback: (listener) => local.onAutoFallback(listener),
  };
}

export function createConnection(
  root: RootStore,
  link: Link,
  hooks: ManagerHooks,
  opts: ConnectionOptions = {},
): LazyConnection {
  let made: Connection | null = null;
  return {
    get started() {
      return made !== null;
    },
    get() {
      made ??= build(root, link, hooks, opts);
      return made;
    },
  };
}

function build(root: RootStore, link: Link, hooks: ManagerHooks, opts: ConnectionOptions) {
  const win = opts.win ?? window;
  const doc = opts.doc ?? document;
  const timers = opts.timers ?? realTimers;
  const { tokens, session, envStore } = link;
  const readToken = () => tokens.read('accessToken');

  const wakeDetector = new WakeDetector(timers);
  const webSocketApp = new WebSocketApp({
    socketBase: () => envStore.config.URL_WSS,
    WebSocket: opts.WebSocket,
    timers,
    tokens: {
      stored: readToken,
      hasRefreshToken: async () => !!(await tokens.read('refreshToken')),
      refresh: () => session.refreshCloudTokens(),
    },
    onDeviceStatus: (status) => root.devicesStore.updateDeviceStatus(status),
    networkSignals: pageNetworkSignals(win, doc, wakeDetector),
    probe: (url) => callNative('ProbeWebSocket', url),
    pageSlot: opts.socketSlot,
  });

  const iceServers = new IceServerList({
    fetchEntries: async () => (await link.cloudApi.get('servers/')).data,
    accessToken: readToken,
    decrypt: pageDecrypt,
    defaultStun: buildConfig.defaultStunServer,
    turnEnabled: () => turnServersEnabled(),
    now: () => timers.now(),
  });
  const getIceServers = () => iceServers.get();
  const peers = new PeerConnectionFactory({ RTCPeerConnection: opts.RTCPeerConnection });
  const createPeerConnection = (servers: IceServer[], extra?: RTCConfiguration) =>
    peers.create(servers, extra);
  const engineHasWebrtc = () =>
    (opts.RTCPeerConnection?.() ?? globalThis.RTCPeerConnection) !== undefined;

  const webRTC = new ConnectionManager({
    timers,
    socket: webSocketApp,
    lan: lanSessionOf(link.localConnection, (uuid) =>
      tryLocalOnly(link.localConnection, uuid, {
        serialOf: (id) => root.devicesStore.devices.find((d) => d.uuid === id)?.serial_number,
        discover: (ms) => callNative('DiscoverLocalDevices', ms),
      }),
    ),
    devices: devicesPort(root.devicesStore, root.currentDeviceStore),
    hooks,
    iceServers: getIceServers,
    // The engine's peer is the PeerLike the manager drives; the DOM typings only name its
    // events more narrowly.
    createPeer: (servers, extra) => createPeerConnection(servers, extra) as unknown as PeerLike,
    newStream: (tracks) => {
      const Stream = opts.MediaStream?.() ?? globalThis.MediaStream;
      return new Stream(tracks as unknown as MediaStreamTrack[]) as unknown as StreamLike;
    },
    webrtcSupported: engineHasWebrtc,
    userAgent: () => win.navigator.userAgent,
    sourceType: {
      get: () => envStore.config.WEBRTC_SOURCE_TYPE,
      set: (value) => {
        saveEnvOverrides({ WEBRTC_SOURCE_TYPE: value });
        envStore.set({ ...envStore.config, WEBRTC_SOURCE_TYPE: value });
      },
    },
    readToken,
    refreshTokens: () => session.refreshCloudTokens(),
    iceDiagnostics: (pc, label) => void logIceDiagnostics(pc, label, {}, timers),
    trace: webrtcTrace,
    newSessionId: () => newMessageId(),
    wakeSignals: pageWakeSignals(win, doc, wakeDetector),
    noWebrtcText: () => t('dash_no_webrtc'),
    fellBackText: (ip) => t('loc_auto_fell_back', { ip }),
    pageSlot: opts.managerSlot,
    lanMqtt: () => lanMqtt.client,
  });

  // The appliance's own broker while the LAN session serves it: relay states, intercom calls
  // and notices arrive here as they do over the channel.
  const lanMqtt = followLanSession(link.localConnection, {
    topics: () => [...LAN_MQTT_TOPICS, ...webRTC.relayTopics],
  });
  lanMqtt.client.onMessage((topic, payload) => webRTC.handleLanMqtt(topic, payload));

  link.localConnection.setDataChannelTokenProvider((uuid) => webRTC.mintLanTokens(uuid));

  const imageGate = new SlotGate(FEED_IMAGES_IN_FLIGHT);
  const { devicesStore, imageCache } = root;
  const feedPool = new FeedPool({
    timers,
    readToken,
    devices: () => devicesStore.devices,
    isMuted: (uuid) => devicesStore.isMuted(uuid),
    onDevicesChange: (listener) =>
      reaction(
        () =>
          devicesStore.devices
            .filter((d) => d.is_online && !devicesStore.isMuted(d.uuid))
            .map((d) => d.uuid)
            .sort()
            .join(','),
        listener,
      ),
    onSocketReopen: (listener) => webSocketApp.onReopen(listener),
    makeConnection: (uuid) =>
      new FeedConnection(uuid, {
        timers,
        socket: webSocketApp,
        iceServers: getIceServers,
        createPeer: (servers) => createPeerConnection(servers) as unknown as PeerLike,
        sourceType: () => envStore.config.WEBRTC_SOURCE_TYPE,
        readToken,
        sink: opts.feedSink ?? noFeedSink,
        isMuted: (id) => devicesStore.isMuted(id),
        intercomNotice: (id, payload) => hooks.intercomNotice(id, payload),
        imageCache,
        imageGate,
        iceDiagnostics: (pc, label) => void logIceDiagnostics(pc, label, {}, timers),
        trace: webrtcTrace,
        newSessionId: () => newMessageId(),
      }),
    main: {
      currentUuid: () => webRTC.deviceUuid,
      apiRequest: (method, url, body, headers, timeoutMs) =>
        webRTC.apiRequest(method, url, body as RequestBody, headers, timeoutMs),
      fetchImage: async (url) => {
        try {
          const r = await webRTC.apiRequest('GET', url, undefined, undefined, 30_000);
          return r.status >= 200 && r.status < 300 ? imageDataUrl(r.bytes) : null;
        } catch {
          return null;
        }
      },
    },
    sink: opts.feedSink ?? noFeedSink,
  });

  // Nothing of this account's connection may serve the next one.
  session.onSignOut(() => {
    feedPool.stop();
    webSocketApp.close();
    webRTC.disconnect();
  });

  const connection: Connection = {
    webSocketApp,
    wakeDetector,
    getIceServers,
    createPeerConnection,
    webRTC,
    feedPool,
    lanMqtt: lanMqtt.client,
    openDevice(uuid) {
      // The same cached read the manager makes next, so the socket is asked to open first.
      void readToken().then((token) => {
        if (token) webSocketApp.ensureAccount(token);
      });
      void feedPool.start(uuid);
      return webRTC.useDevice(uuid);
    },
  };
  return connection;
}
