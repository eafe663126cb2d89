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
import { saveEnvOverrides } from './env';
import { logIceDiagnostics } from './iceDiagnostics';
import { followLanSession } from './lanMqttLink';
import { turnServersEnabled } from './icePreferences';
import { IceServerList, type IceServer } from './iceServers';
import type { Link } from './link';
import type { LocalConnection } from './localConnection';
import type { PageSlot } from './pageSlot';
import { pageNetworkSignals, pageWakeSignals } from './pageSignals';
import { PeerConnectionFactory, type PeerConnectionConstructor } from './peerConnectionFactory';
import { newMessageId } from './protocol';
import { realTimers, type Timers } from './timers';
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
}

// The LAN session as the manager drives it: an active session for the appliance counts, else a
// saved one is restored. Finding the appliance by mDNS and minting tokens through the cloud are
// not wired into the local-only attempt yet.
export function lanSessionOf(local: LocalConnection): LanSession {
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
    tryConnect: async (uuid) => local.isActiveFor(uuid) || (await local.tryRestore(uuid)),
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

  // The LAN road's live messages: without a data channel this client is what brings notices,
  // seen marks and call states.
  const lanMqtt = followLanSession(link.localConnection);
  for (const topic of ['sentrova/notification', 'sentrova/event/seen', 'intercom/call/+'])
    lanMqtt.client.subscribe(topic);

  const webRTC = new ConnectionManager({
    timers,
    socket: webSocketApp,
    lan: lanSessionOf(link.localConnection),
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
  lanMqtt.client.onMessage((topic, payload) => webRTC.handleLanMqtt(topic, payload));

  // Nothing of this account's connection may serve the next one.
  session.onSignOut(() => {
    webSocketApp.close();
    webRTC.disconnect();
  });

  const connection: Connection = {
    webSocketApp,
    wakeDetector,
    getIceServers,
    createPeerConnection,
    webRTC,
    openDevice(uuid) {
      // The same cached read the manager makes next, so the socket is asked to open first.
      void readToken().then((token) => {
        if (token) webSocketApp.ensureAccount(token);
      });
      return webRTC.useDevice(uuid);
    },
  };
  return connection;
}
