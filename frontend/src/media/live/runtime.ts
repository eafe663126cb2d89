import { runInAction } from 'mobx';
import { info, warn } from '../../core/log';
import type { RootStore } from '../../core/stores/root';
import type { LazyConnection } from '../../link/connection';
import type { Link } from '../../link/link';
import { realTimers } from '../../link/timers';
import { isLinuxWebKit } from './engine';
import { LiveStreams } from './liveStreams';
import type { LivePorts } from './ports';
import { Previews } from './previews';
import { SubstreamMemory } from './substreamMemory';

export interface LiveRuntime {
  liveStreams: LiveStreams;
  previews: Previews;
}

export function createLiveRuntime(
  root: RootStore,
  link: Link,
  connection: LazyConnection,
): LiveRuntime {
  const webRTC = () => connection.get().webRTC;
  const local = link.localConnection;
  const ports: LivePorts = {
    timers: realTimers,
    linuxEngine: isLinuxWebKit(navigator.userAgent),
    lan: {
      get deviceUuid() {
        return local.deviceUuid;
      },
      isActiveFor: (uuid) => local.isActiveFor(uuid),
      apiRequest: (method, path, body, headers, timeoutMs) =>
        local.apiRequest(method, path, body as never, headers, timeoutMs),
    },
    deviceUuid: () => (connection.started ? webRTC().deviceUuid : null),
    readToken: () => link.tokens.read('accessToken'),
    sourceType: () => link.envStore.config.WEBRTC_SOURCE_TYPE,
    signalling: {
      send: (frame) => connection.get().webSocketApp.send(frame),
      addSignalingListener: (l) => connection.get().webSocketApp.addSignalingListener(l),
    },
    iceServers: () => connection.get().getIceServers(),
    // The LAN road has no ICE servers by design; the factory's fall-backs are for the cloud.
    createPeer: (servers) =>
      servers.length === 0
        ? new RTCPeerConnection({ iceServers: [] })
        : connection.get().createPeerConnection(servers),
    newStream: (tracks) => new MediaStream(tracks),
    newSessionId: () => crypto.randomUUID(),
    toast: (text, ms) => root.toastStore.show(text, 'danger', ms),
    log: { info, warn },
  };
  const liveStreams = new LiveStreams(ports, new SubstreamMemory(window.localStorage));
  const store = root.currentDeviceStore;
  const previews = new Previews({
    timers: realTimers,
    request: async (method, path, timeoutMs) => {
      const r = await webRTC().apiRequest(method, path, undefined, {}, timeoutMs);
      return { status: r.status, bytes: r.bytes, data: r.data };
    },
    generation: () => {
      const m = webRTC();
      return `${m.deviceUuid ?? ''}|${m.sessionId}|${store.deviceEpoch}`;
    },
    deviceUuid: () => webRTC().deviceUuid,
    cameras: () => store.cameras,
    patchCamera: (id, fields) =>
      runInAction(() => {
        store.cameras = store.cameras.map((c) => (c.id === id ? { ...c, ...fields } : c));
      }),
    cache: root.imageCache,
  });
  return { liveStreams, previews };
}
