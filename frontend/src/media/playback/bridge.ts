import { warn } from '../../core/log';
import { bytesToBase64, utf8 } from '../../link/bytes';
import { contentTypeFor } from './contentType';
import type { RequestFn } from './requestFn';

// The native HLS bridge, as far as the page needs it.
export interface BridgePort {
  start(): Promise<string>;
  registerLocal(baseUrl: string, bearer: string): Promise<string>;
  registerCloud(baseUrl: string): Promise<string>;
  unregister(id: string): Promise<void>;
  deliver(reqId: string, status: number, contentType: string, bodyB64: string): Promise<void>;
  // Subscribes to "hls:bridge:fetch"; null when the shell has no event subscription.
  onFetch: ((cb: (payload: unknown) => void) => () => void) | null;
}

// A playlist URL cut into what the bridge registers (the directory) and what the element asks
// for (the file and its query).
export function splitPlaylistUrl(url: string): { dir: string; file: string; query: string } {
  const noHost = url.replace(/^[a-z][a-z0-9+.-]*:\/\/[^/]*/i, '');
  const q = noHost.indexOf('?');
  const path = q >= 0 ? noHost.slice(0, q) : noHost;
  const query = q >= 0 ? noHost.slice(q) : '';
  const cut = path.lastIndexOf('/') + 1;
  const dir = path.slice(0, cut) || '/';
  return { dir: dir.startsWith('/') ? dir : '/' + dir, file: path.slice(cut), query };
}

// Sessions the bridge asks the page to fetch for, each with the request function that reaches
// its appliance; a session lives here exactly as long as its player.
export const hlsReqFns = new Map<string, RequestFn>();

// Answers one "hls:bridge:fetch". Always delivers, so the bridge never waits for its time-out.
export async function answerBridgeFetch(
  payload: unknown,
  reqFns: ReadonlyMap<string, RequestFn>,
  deliver: BridgePort['deliver'],
): Promise<void> {
  const p = (payload ?? {}) as { reqId?: unknown; sessionId?: unknown; url?: unknown };
  if (typeof p.reqId !== 'string' || !p.reqId) return;
  const url = typeof p.url === 'string' ? p.url : '';
  try {
    const request = reqFns.get(String(p.sessionId));
    if (!request) throw new Error('no request fn for session');
    const r = await request('GET', url);
    const body = r.bytes ?? (r.text ? utf8(r.text) : null);
    await deliver(p.reqId, r.status, contentTypeFor(url), body ? bytesToBase64(body) : '');
  } catch (err) {
    warn({
      'hls bridge fetch failed': { url, error: err instanceof Error ? err.message : String(err) },
    });
    await deliver(p.reqId, 0, '', '').catch(() => undefined);
  }
}

let listenerInstalled = false;

function installFetchListener(bridge: BridgePort): void {
  if (listenerInstalled || !bridge.onFetch) return;
  listenerInstalled = true;
  bridge.onFetch((payload) => void answerBridgeFetch(payload, hlsReqFns, bridge.deliver));
}

export interface NativeTarget {
  // The LAN session serving the current appliance, when one is active and the recording is the
  // current appliance's; the bridge then fetches by itself.
  lan: { address: string; bearer: string } | null;
  request: RequestFn;
}

export interface PlayerHandle {
  destroy(): void;
}

// Plays a recording through the bridge in the engine's own media element.
export function playNative(
  video: HTMLVideoElement,
  playlistUrl: string,
  onError: (text: string) => void,
  target: NativeTarget,
  bridge: BridgePort | null,
): PlayerHandle {
  if (!bridge) {
    onError('Native playback bridge unavailable — restart the app.');
    return { destroy: () => undefined };
  }
  const { dir, file, query } = splitPlaylistUrl(playlistUrl);
  let destroyed = false;
  let sessionId: string | null = null;
  const onElementError = () => {
    if (!destroyed) onError('Native playback failed.');
  };
  const forget = (id: string) => {
    hlsReqFns.delete(id);
    void bridge.unregister(id).catch(() => undefined);
  };
  void (async () => {
    try {
      const base = await bridge.start();
      let id: string;
      if (target.lan) {
        id = await bridge.registerLocal(`http://${target.lan.address}${dir}`, target.lan.bearer);
      } else {
        installFetchListener(bridge);
        id = await bridge.registerCloud(`http://localhost${dir}`);
        hlsReqFns.set(id, target.request);
      }
      if (destroyed) {
        forget(id);
        return;
      }
      sessionId = id;
      video.addEventListener('error', onElementError);
      video.src = `${base}/hls/${id}/${file}${query}`;
      video.muted = true;
      video.play().catch(() => undefined);
    } catch (err) {
      if (!destroyed)
        onError(`Native playback failed: ${err instanceof Error ? err.message : String(err)}`);
    }
  })();
  return {
    destroy() {
      destroyed = true;
      video.removeEventListener('error', onElementError);
      video.removeAttribute('src');
      video.load();
      if (sessionId) forget(sessionId);
    },
  };
}
