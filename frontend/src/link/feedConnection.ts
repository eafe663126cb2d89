import { info, urlForLog, warn } from '../core/log';
import type { ImageNamespace } from '../core/imageCache';
import { ensureBundleGroup } from './bundleGroup';
import { fromUtf8, parseJsonOrText, utf8 } from './bytes';
import type { PeerLike, ChannelLike, SignallingSocket } from './connectionManager';
import type { FeedSink } from './feedSink';
import type { IceServer } from './iceServers';
import { imageDataUrl } from './imageBody';
import {
  DataChannelReassembler,
  encodeToDevice,
  newMessageId,
  type ApiResponseBody,
  type FromDeviceMsg,
  type ToDeviceMsg,
} from './protocol';
import { candidateFrame, offerFrame, parseSignal, type RemoteCandidate } from './signalling';
import { SlotGate } from './slotGate';
import type { TimerHandle, Timers } from './timers';

export const FEED_OPEN_TIMEOUT_MS = 20_000;
export const FEED_RETRIES = 2;
export const FEED_REQUEST_TIMEOUT_MS = 30_000;
export const FEED_API_TIMEOUT_MS = 15_000;
export const FEED_HISTORY_TIMEOUT_MS = 25_000;
export const FEED_IMAGE_TIMEOUT_MS = 30_000;
export const FEED_THUMBS_DELAY_MS = 3000;
export const FEED_THUMBS_COUNT = 12;
export const FEED_IMAGES_PER_CONNECTION = 2;
export const FEED_SEND_FAILURE_SPACING_MS = 20_000;
export const FEED_HISTORY_URL =
  'http://localhost/api/feed/?importance_level=5&include_upper_level=true&page_size=20';

export type FeedState = 'idle' | 'connecting' | 'open' | 'failed' | 'closed';

export interface FeedReply {
  status: number;
  body: Uint8Array;
}

export interface FeedImageCache {
  get(ns: ImageNamespace, key: string): string | null;
  set(ns: ImageNamespace, key: string, dataUrl: string): boolean;
}

export interface FeedConnectionDeps {
  timers: Timers;
  socket: Pick<SignallingSocket, 'send' | 'addSignalingListener'>;
  iceServers(): Promise<IceServer[]>;
  createPeer(servers: IceServer[]): PeerLike;
  sourceType(): number;
  // The stored cloud access token now; a retry uses it rather than a possibly rotated one.
  readToken(): Promise<string | null>;
  sink: FeedSink;
  isMuted(uuid: string): boolean;
  intercomNotice(uuid: string, payload: Record<string, unknown>): void;
  imageCache: FeedImageCache;
  // Event images across every feed connection of the page.
  imageGate: SlotGate;
  iceDiagnostics(pc: PeerLike, label: string): void;
  trace(text: string, data?: unknown): void;
  newSessionId(): string;
}

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));
const isObject = (v: unknown): v is Record<string, unknown> =>
  !!v && typeof v === 'object' && !Array.isArray(v);
const isOk = (status: number) => status >= 200 && status < 300;

// Requests name appliance paths the way screens write them; the channel wants full URLs.
export function feedUrl(url: string): string {
  if (url.startsWith('http')) return url;
  const path = url.startsWith('/app/') ? url.slice(4) : url;
  return 'http://localhost' + (path.startsWith('/') ? path : '/' + path);
}

// The first page shows thumbnails: the appliance keeps one beside each full snapshot.
export function thumbnailPath(item: unknown): string | null {
  if (!isObject(item)) return null;
  const data = isObject(item.data) ? item.data : {};
  const path = [item.image, item.image_url, data.image, data.image_path].find(
    (v): v is string => typeof v === 'string' && v !== '',
  );
  return path ? path.replace(/_bb(?=\.jpeg$)/i, '_thumb') : null;
}

function historyPage(data: unknown): { items: unknown[]; next: string | null } | null {
  if (Array.isArray(data)) return { items: data, next: null };
  if (isObject(data) && Array.isArray(data.results)) {
    return { items: data.results, next: typeof data.next === 'string' ? data.next : null };
  }
  return null;
}

function requestBody(
  body: unknown,
  headers: Record<string, string>,
): { bytes: Uint8Array | null; headers: Record<string, string> } {
  if (body === undefined || body === null) return { bytes: null, headers };
  const hasType = Object.keys(headers).some((k) => k.toLowerCase() === 'content-type');
  return {
    bytes: utf8(typeof body === 'string' ? body : JSON.stringify(body)),
    headers: hasType ? headers : { ...headers, 'Content-Type': 'application/json' },
  };
}

type Waiting = (msg: FromDeviceMsg) => void;

// A data-channel-only peer to one of the account's other appliances, for its events, its
// event images and the odd request. Every asynchronous step checks that its peer is still
// the current one: a retry or re-offer can replace it at any await.
export class FeedConnection {
  sessionId = '';
  state: FeedState = 'idle';
  pc: PeerLike | null = null;
  dc: ChannelLike | null = null;
  retriesLeft = FEED_RETRIES;
  answerApplied = false;
  closedByUs = false;
  lastToken = '';
  feedNextUrl: string | null = null;
  loadingMore = false;
  lastSendFailure = -Infinity;

  private reassembler: DataChannelReassembler;
  private readonly waiting = new Map<string, Waiting>();
  private openTimer: TimerHandle | null = null;
  private unsubscribe: (() => void) | null = null;
  private remoteSet = false;
  private earlyCandidates: Array<RemoteCandidate | Record<string, unknown>> = [];
  private readonly images = new Map<string, string>();
  private readonly imageFetches = new Map<string, Promise<string | null>>();
  private readonly imageSlots = new SlotGate(FEED_IMAGES_PER_CONNECTION);
  private readonly stateListeners = new Set<() => void>();

  constructor(
    readonly deviceUuid: string,
    private readonly deps: FeedConnectionDeps,
  ) {
    this.reassembler = new DataChannelReassembler({ now: () => deps.timers.now() });
  }

  get hasMore(): boolean {
    return this.feedNextUrl !== null;
  }

  onStateChange(listener: () => void): () => void {
    this.stateListeners.add(listener);
    return () => this.stateListeners.delete(listener);
  }

  private setState(state: FeedState): void {
    if (this.state === state) return;
    this.state = state;
    for (const l of this.stateListeners) l();
  }

  private fail(pc: PeerLike): void {
    if (this.pc === pc && !this.closedByUs) this.setState('failed');
  }

  async connect(token: string): Promise<void> {
    if (this.closedByUs) return;
    const { deps } = this;
    this.setState('connecting');
    this.sessionId = deps.newSessionId();
    this.lastToken = token;
    this.unsubscribe?.();
    this.unsubscribe = deps.socket.addSignalingListener((m) => this.onSignal(m));
    const sessionId = this.sessionId;
    let servers: IceServer[];
    try {
      servers = await deps.iceServers();
    } catch (err) {
      warn({ 'FeedConnection offer failed': { uuid: this.deviceUuid, error: messageOf(err) } });
      if (this.sessionId === sessionId && !this.closedByUs) this.setState('failed');
      return;
    }
    if (this.closedByUs || this.sessionId !== sessionId) return;

    let pc: PeerLike;
    try {
      pc = deps.createPeer(servers);
    } catch (err) {
      // An engine without a usable peer connection: this appliance has no feed, nothing more.
      warn({ 'FeedConnection offer failed': { uuid: this.deviceUuid, error: messageOf(err) } });
      this.setState('failed');
      return;
    }
    this.pc = pc;
    this.answerApplied = false;
    this.remoteSet = false;
    this.earlyCandidates = [];
    this.reassembler = new DataChannelReassembler({ now: () => deps.timers.now() });
    this.openTimer = deps.timers.setTimeout(
      () => void this.onOpenTimeout(pc),
      FEED_OPEN_TIMEOUT_MS,
    );

    const dc = pc.createDataChannel('data', { ordered: true });
    dc.binaryType = 'arraybuffer';
    this.dc = dc;
    dc.onopen = () => {
      if (this.pc === pc) this.onOpen(pc);
    };
    dc.onmessage = (ev) => {
      if (this.pc === pc) this.onMessage(ev.data);
    };
    dc.onclose = () => this.fail(pc);
    dc.onerror = null;

    pc.onicecandidate = (ev) => {
      if (!ev.candidate || this.pc !== pc) return;
      deps.socket.send(candidateFrame(this.address(), ev.candidate, false));
    };
    pc.onconnectionstatechange = () => {
      const s = pc.connectionState;
      if (s === 'failed' || s === 'disconnected' || s === 'closed') this.fail(pc);
    };

    try {
      const offer = ensureBundleGroup(
        await pc.createOffer({ offerToReceiveAudio: false, offerToReceiveVideo: false }),
      );
      await pc.setLocalDescription({ type: 'offer', sdp: offer.sdp ?? '' });
      if (this.pc !== pc || this.closedByUs) return;
      if (!deps.socket.send(offerFrame(this.address(), offer.sdp ?? '')))
        throw new Error('signaling WS not open');
      info({ 'FeedConnection offer sent': { uuid: this.deviceUuid, session: this.sessionId } });
      deps.trace('signaling offer ->', { kind: 'feed', uuid: this.deviceUuid });
    } catch (err) {
      warn({ 'FeedConnection offer failed': { uuid: this.deviceUuid, error: messageOf(err) } });
      this.fail(pc);
    }
  }

  async reoffer(token: string): Promise<void> {
    if (this.closedByUs) return;
    this.teardown();
    this.retriesLeft = 1;
    await this.connect(token);
  }

  close(): void {
    this.closedByUs = true;
    this.cancelOpenTimer();
    this.unsubscribe?.();
    this.unsubscribe = null;
    this.teardown();
    this.imageSlots.cancel();
    this.deps.imageGate.cancel(this);
    this.setState('closed');
  }

  private address() {
    return {
      token: this.lastToken,
      sessionId: this.sessionId,
      deviceUuid: this.deviceUuid,
      sourceType: this.deps.sourceType(),
    };
  }

  private cancelOpenTimer(): void {
    if (this.openTimer !== null) this.deps.timers.clearTimeout(this.openTimer);
    this.openTimer = null;
  }

  private teardown(): void {
    this.cancelOpenTimer();
    const { pc, dc } = this;
    this.pc = null;
    this.dc = null;
    if (dc) {
      dc.onopen = dc.onmessage = dc.onclose = dc.onerror = null;
      dc.close();
    }
    if (pc) {
      pc.onicecandidate = null;
      pc.onconnectionstatechange = null;
      pc.close();
    }
    // Their callers resolve null on their own time-outs.
    this.waiting.clear();
  }

  private async onOpenTimeout(pc: PeerLike): Promise<void> {
    this.openTimer = null;
    if (this.state !== 'connecting' || this.closedByUs) return;
    const { deps } = this;
    if (this.retriesLeft > 0) {
      this.retriesLeft--;
      info({ 'FeedConnection retry': { uuid: this.deviceUuid, retriesLeft: this.retriesLeft } });
      deps.iceDiagnostics(pc, 'feed retry');
      if (this.pc !== pc) return;
      this.teardown();
      const token = (await deps.readToken().catch(() => null)) ?? this.lastToken;
      if (this.closedByUs || this.pc !== null) return;
      await this.connect(token);
      return;
    }
    deps.iceDiagnostics(pc, 'feed gave up');
    warn({ 'FeedConnection gave up (ICE never completed)': this.deviceUuid });
    this.setState('failed');
  }

  private onSignal(m: Record<string, unknown>): void {
    const signal = parseSignal(m);
    if (!signal || signal.kind === 'device_status' || signal.kind === 'error') return;
    let matchedBy: 'session_id' | 'device_uuid';
    if (signal.sessionId !== undefined) {
      if (signal.sessionId !== this.sessionId) return;
      matchedBy = 'session_id';
    } else if (signal.deviceUuid === this.deviceUuid) {
      matchedBy = 'device_uuid';
    } else {
      return;
    }
    const pc = this.pc;
    if (!pc) return;
    if (signal.kind === 'answer') {
      if (this.answerApplied || pc.signalingState !== 'have-local-offer') return;
      this.answerApplied = true;
      pc.setRemoteDescription({ type: 'answer', sdp: signal.sdp }).then(
        () => {
          if (this.pc !== pc) return;
          this.remoteSet = true;
          this.deps.trace('signaling answer applied', {
            kind: 'feed',
            uuid: this.deviceUuid,
            matchedBy,
          });
          const early = this.earlyCandidates;
          this.earlyCandidates = [];
          for (const c of early) this.addCandidate(pc, c);
        },
        (err: unknown) =>
          warn({
            'FeedConnection answer failed': { uuid: this.deviceUuid, error: messageOf(err) },
          }),
      );
      return;
    }
    // A candidate can overtake the answer it belongs to; it waits for it.
    if (!this.remoteSet) this.earlyCandidates.push(signal.candidate);
    else this.addCandidate(pc, signal.candidate);
  }

  private addCandidate(pc: PeerLike, c: RemoteCandidate | Record<string, unknown>): void {
    pc.addIceCandidate(c).catch((err: unknown) =>
      warn({ 'FeedConnection candidate failed': { uuid: this.deviceUuid, error: messageOf(err) } }),
    );
  }

  private onOpen(pc: PeerLike): void {
    this.cancelOpenTimer();
    this.setState('open');
    info({ 'FeedConnection open': this.deviceUuid });
    this.deps.iceDiagnostics(pc, 'feed open');
    void this.loadHistory(FEED_HISTORY_URL, true);
    this.send(
      encodeToDevice({
        type: 'mqtt',
        message_id: newMessageId(),
        mqtt_request: {
          action: 'subscribe',
          topic: 'sentrova/notification',
          events_filter: { importance_level: 5, include_upper_level: true },
        },
      }),
    );
  }

  private async loadHistory(url: string, first: boolean): Promise<void> {
    let reply: FeedReply | null;
    try {
      reply = await this.request('GET', url, FEED_HISTORY_TIMEOUT_MS);
    } catch (err) {
      warn({ 'FeedConnection feed non-2xx': { uuid: this.deviceUuid, error: messageOf(err) } });
      return;
    }
    const page =
      reply && isOk(reply.status) ? historyPage(parseJsonOrText(fromUtf8(reply.body))) : null;
    if (!page) {
      warn({
        'FeedConnection feed non-2xx': { uuid: this.deviceUuid, status: reply?.status ?? 0 },
      });
      return;
    }
    this.feedNextUrl = page.next;
    this.deps.sink.addHistory(this.deviceUuid, page.items);
    info({
      'FeedConnection history': {
        uuid: this.deviceUuid,
        count: page.items.length,
        more: page.next !== null,
      },
    });
    if (!first) return;
    const pc = this.pc;
    this.deps.timers.setTimeout(() => {
      if (this.pc !== pc || this.state !== 'open') return;
      for (const item of page.items.slice(0, FEED_THUMBS_COUNT)) {
        const path = thumbnailPath(item);
        if (path) void this.fetchImage(path).catch(() => undefined);
      }
    }, FEED_THUMBS_DELAY_MS);
  }

  async loadMore(): Promise<void> {
    const next = this.feedNextUrl;
    if (!next || this.loadingMore || this.state !== 'open') return;
    this.loadingMore = true;
    try {
      await this.loadHistory(feedUrl(next), false);
    } finally {
      this.loadingMore = false;
    }
  }

  private onMessage(data: unknown): void {
    const isBuffer = Object.prototype.toString.call(data) === '[object ArrayBuffer]';
    if (!isBuffer && !ArrayBuffer.isView(data)) return;
    const bytes = ArrayBuffer.isView(data)
      ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
      : new Uint8Array(data as ArrayBuffer);
    const msg = this.reassembler.decode(bytes);
    if (!msg) return;
    const id = msg.message_id;
    const handler = id ? this.waiting.get(id) : undefined;
    if (handler && id) {
      this.waiting.delete(id);
      handler(msg);
      return;
    }
    if (msg.type !== 'mqtt_message' || !msg.mqtt_message) return;
    const topic = msg.mqtt_message.topic || 'sentrova/notification';
    const payload = parseJsonOrText(fromUtf8(msg.mqtt_message.message ?? new Uint8Array(0)));
    // Notices are JSON objects; as on the main connection, anything else has no reader.
    if (!isObject(payload)) {
      warn({ 'FeedConnection notice not JSON — ignored': { uuid: this.deviceUuid, topic } });
      return;
    }
    this.deps.intercomNotice(this.deviceUuid, payload);
    if (this.deps.isMuted(this.deviceUuid)) return;
    info({ 'FeedConnection notice': { uuid: this.deviceUuid, topic } });
    this.deps.sink.push(this.deviceUuid, topic, payload);
  }

  private send(frame: Uint8Array): boolean {
    const dc = this.dc;
    if (!dc || dc.readyState !== 'open') return false;
    try {
      dc.send(frame);
      return true;
    } catch {
      const now = this.deps.timers.now();
      if (!this.closedByUs && now - this.lastSendFailure >= FEED_SEND_FAILURE_SPACING_MS) {
        this.lastSendFailure = now;
        warn({ 'FeedConnection send failed — re-offering': this.deviceUuid });
        void this.reoffer(this.lastToken);
      }
      return false;
    }
  }

  // Resolves null when nothing came back in time or the request could not be sent; an
  // appliance error frame rejects with its code and description.
  request(
    method: string,
    url: string,
    timeoutMs = FEED_REQUEST_TIMEOUT_MS,
    body?: unknown,
    headers?: Record<string, string>,
  ): Promise<FeedReply | null> {
    const full = feedUrl(url);
    const id = newMessageId();
    const encoded = requestBody(body, headers ?? {});
    return new Promise((resolve, reject) => {
      const timer = this.deps.timers.setTimeout(() => {
        this.waiting.delete(id);
        resolve(null);
      }, timeoutMs);
      this.waiting.set(id, (msg) => {
        this.deps.timers.clearTimeout(timer);
        if (msg.type === 'error' && msg.error) {
          reject(new Error(`Device error ${msg.error.code ?? 0}: ${msg.error.description ?? ''}`));
          return;
        }
        const r: ApiResponseBody | undefined = msg.api_response;
        resolve(r ? { status: r.status ?? 0, body: r.body ?? new Uint8Array(0) } : null);
      });
      const frame: ToDeviceMsg = {
        type: 'http_request',
        message_id: id,
        api_request: {
          method: method.toUpperCase(),
          url: full,
          headers: encoded.headers,
          ...(encoded.bytes ? { body: encoded.bytes } : {}),
          accept_parts: true,
        },
      };
      if (!this.send(encodeToDevice(frame))) {
        this.deps.timers.clearTimeout(timer);
        this.waiting.delete(id);
        resolve(null);
      }
    });
  }

  apiRequest(
    method: string,
    url: string,
    timeoutMs = FEED_API_TIMEOUT_MS,
    body?: unknown,
    headers?: Record<string, string>,
  ): Promise<FeedReply | null> {
    return this.request(method, url, timeoutMs, body, headers);
  }

  fetchImage(url: string): Promise<string | null> {
    const full = feedUrl(url);
    const hit = this.images.get(full);
    if (hit) return Promise.resolve(hit);
    const key = `${this.deviceUuid}:${full}`;
    const stored = this.deps.imageCache.get('event', key);
    if (stored) {
      this.images.set(full, stored);
      return Promise.resolve(stored);
    }
    const pending = this.imageFetches.get(full);
    if (pending) return pending;
    const fetching = this.fetchImageNow(full, key).finally(() => this.imageFetches.delete(full));
    this.imageFetches.set(full, fetching);
    return fetching;
  }

  private async fetchImageNow(url: string, key: string): Promise<string | null> {
    const mine = await this.imageSlots.acquire();
    if (!mine) return null;
    const shared = await this.deps.imageGate.acquire(this);
    try {
      if (!shared) return null;
      let reply: FeedReply | null;
      try {
        reply = await this.request('GET', url, FEED_IMAGE_TIMEOUT_MS);
      } catch (err) {
        warn({
          'FeedConnection image error frame': { url: urlForLog(url), error: messageOf(err) },
        });
        reply = null;
      }
      const dataUrl = reply && isOk(reply.status) ? imageDataUrl(reply.body) : null;
      if (!dataUrl) {
        warn({
          'FeedConnection image failed': {
            url: urlForLog(url),
            status: reply?.status ?? 'timeout',
          },
        });
        return null;
      }
      this.images.set(url, dataUrl);
      this.deps.imageCache.set('event', key, dataUrl);
      return dataUrl;
    } finally {
      shared?.();
      mine();
    }
  }
}
