import { makeAutoObservable } from 'mobx';
import { info, urlForLog, warn } from '../core/log';
import { jwtClaim } from './jwt';
import { takePageSlot, type PageSlot } from './pageSlot';
import { parseSignal, type DeviceStatus } from './signalling';
import { realTimers, type TimerHandle, type Timers } from './timers';

export type SocketState = 'idle' | 'connecting' | 'open' | 'closed' | 'error';

// What the page needs of a WebSocket; the browser's and the `ws` package's both fit.
export interface SocketLike {
  readonly readyState: number;
  onopen: ((ev: unknown) => void) | null;
  onclose: ((ev: { code: number; reason: string }) => void) | null;
  onerror: ((ev: unknown) => void) | null;
  onmessage: ((ev: { data: unknown }) => void) | null;
  send(data: string): void;
  close(): void;
}
export type SocketConstructor = new (url: string) => SocketLike;

const CONNECTING = 0;

export type RefreshOutcome = 'ok' | 'no-token' | 'rejected' | 'failed';

// The cloud tokens as the rest of the page keeps them. `refresh` is the page's one shared
// refresh, so the socket never spends the single-use refresh token behind another caller.
export interface SocketTokens {
  stored(): Promise<string | null>;
  hasRefreshToken(): Promise<boolean>;
  refresh(): Promise<RefreshOutcome>;
}

export interface NetworkHandlers {
  online(): void;
  visible(): void;
  focus(): void;
  wake(gapMs: number): void;
}
// Installs the page's network and wake listeners; returns their removal.
export type NetworkSignals = (handlers: NetworkHandlers) => () => void;

export interface ProbeResult {
  status: number;
  body: string;
}

export interface WebSocketAppOptions {
  // Base URL of the cloud socket, ending with "/"; read on every open so edits apply.
  socketBase: () => string;
  WebSocket?: SocketConstructor;
  timers?: Timers;
  tokens?: SocketTokens;
  onDeviceStatus?: (status: DeviceStatus) => void;
  networkSignals?: NetworkSignals;
  probe?: (url: string) => Promise<ProbeResult>;
  // One socket per page: a second instance made with the same slot retires the first.
  pageSlot?: PageSlot;
}

export const RECONNECT_MAX_MS = 30_000;
export const REFRESH_SPACING_MS = 60_000;
export const FAILURES_BEFORE_REFRESH = 3;
export const FORCED_REOPEN_COALESCE_MS = 1000;
const authCloseCodes = new Set([1008, 4001, 4401]);

const hints: Record<number, string> = {
  1000: 'normal closure',
  1001: 'endpoint going away',
  1006: 'abnormal — server hung up without a close frame (often = bad route or rejected upgrade)',
  1008: 'policy violation (often = invalid token)',
  1011: 'server internal error',
  4001: 'auth rejected by server',
  4401: 'auth rejected by server',
};

export function closeHint(code: number): string {
  return hints[code] ?? (code >= 4000 ? 'application-specific reject' : '');
}

export function closeReasonText(code: number, serverReason: string): string {
  const hint = closeHint(code);
  const fallback = hint || `code ${code}`;
  return serverReason ? `${serverReason} (${fallback})` : fallback;
}

export function reconnectDelayMs(attemptsSoFar: number): number {
  return Math.min(RECONNECT_MAX_MS, 2 ** attemptsSoFar * 1000);
}

export function socketUrl(base: string, token: string): string {
  return `${base}app_user/?token=${token}`;
}

const cut = (text: string, max: number) => (text.length > max ? text.slice(0, max) + '…' : text);
const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

// The user's cloud socket: signalling for every peer connection and the appliance status
// pushes. It keeps itself open while wanted, backing off between attempts, and treats an
// authorization close as final once a fresh token has been tried.
export class WebSocketApp {
  state: SocketState = 'idle';
  url = '';
  token = '';
  wantsConnection = false;
  lastError = '';
  lastCloseCode: number | null = null;
  lastCloseReason = '';
  lastMessageAt = 0;
  messagesReceived = 0;
  messagesSent = 0;
  lastSend = '';
  lastOfferSent = '';
  reconnectAttempts = 0;
  consecutiveFailures = 0;
  lastForcedReopenAt = 0;
  lastTokenRefreshAt = 0;
  tokenRefreshInflight = false;
  probing = false;
  probeResult: ProbeResult | null = null;

  private readonly rt: {
    opts: WebSocketAppOptions;
    Ctor: SocketConstructor;
    timers: Timers;
    socket: SocketLike | null;
    timer: TimerHandle | null;
    // Bumped by every open and close: an asynchronous step that finds it changed was overtaken.
    epoch: number;
    // The one refresh-and-retry an authorization close earns (spent until the next open).
    authRetrySpent: boolean;
    replaced: boolean;
    uninstallSignals: (() => void) | null;
    reopenListeners: Set<() => void>;
    signalingListeners: Set<(message: Record<string, unknown>) => void>;
  };

  constructor(opts: WebSocketAppOptions) {
    this.rt = {
      opts,
      Ctor: opts.WebSocket ?? (globalThis.WebSocket as unknown as SocketConstructor),
      timers: opts.timers ?? realTimers,
      socket: null,
      timer: null,
      epoch: 0,
      authRetrySpent: false,
      replaced: false,
      uninstallSignals: null,
      reopenListeners: new Set(),
      signalingListeners: new Set(),
    };
    makeAutoObservable<this, 'rt'>(this, { rt: false }, { autoBind: true });
    takePageSlot(opts.pageSlot, () => this.teardown());
  }

  // Leaves the page for good: the socket closes, the page listeners go, and this instance
  // refuses to open again so a stale reference cannot start a second socket.
  teardown(): void {
    this.close();
    this.rt.replaced = true;
    this.rt.uninstallSignals?.();
    this.rt.uninstallSignals = null;
    this.rt.reopenListeners.clear();
    this.rt.signalingListeners.clear();
  }

  create(token: string): void {
    if (this.rt.replaced) {
      warn('WebSocketApp create refused — this instance was replaced');
      return;
    }
    this.rt.authRetrySpent = false;
    this.open(token);
  }

  ensureAccount(token: string): void {
    const current = jwtClaim(this.token, 'sub');
    // Tokens that name no user cannot be told apart by subject: only the same token is the same user.
    const same =
      this.token !== '' &&
      (current !== '' ? current === jwtClaim(token, 'sub') : this.token === token);
    if (same) return;
    info("WebSocketApp account changed — reconnecting with the new user's token");
    this.create(token);
  }

  kick(reason: string): void {
    if (!this.wantsConnection || !this.token) return;
    if (this.state === 'open' || this.state === 'connecting') return;
    info({ 'WebSocketApp kick → reconnect': reason });
    this.forceReopen();
  }

  reconnectNow(reason: string): void {
    if (!this.wantsConnection || !this.token) return;
    const now = this.rt.timers.now();
    if (now - this.lastForcedReopenAt < FORCED_REOPEN_COALESCE_MS) {
      info({ 'WebSocketApp reconnectNow coalesced': reason });
      return;
    }
    this.lastForcedReopenAt = now;
    info({ 'WebSocketApp reconnectNow': reason });
    this.forceReopen();
  }

  send(message: object): boolean {
    const socket = this.rt.socket;
    if (this.state !== 'open' || !socket) {
      info({ 'WebSocketApp send skipped — state': this.state });
      return false;
    }
    try {
      const text = JSON.stringify(message);
      socket.send(text);
      this.messagesSent++;
      this.lastSend = cut(text, 200);
      if ((message as { type?: unknown }).type === 'offer') this.lastOfferSent = text;
      info({ 'WS send': cut(text, 500) });
      return true;
    } catch (err) {
      warn({ 'WebSocketApp send error': messageOf(err) });
      return false;
    }
  }

  addSignalingListener(listener: (message: Record<string, unknown>) => void): () => void {
    this.rt.signalingListeners.add(listener);
    return () => this.rt.signalingListeners.delete(listener);
  }

  onReopen(listener: () => void): () => void {
    this.rt.reopenListeners.add(listener);
    return () => this.rt.reopenListeners.delete(listener);
  }

  close(): void {
    this.rt.epoch++;
    this.wantsConnection = false;
    this.token = '';
    this.cancelTimer();
    this.reconnectAttempts = 0;
    this.consecutiveFailures = 0;
    this.state = 'idle';
    this.retireSocket();
  }

  async probe(): Promise<void> {
    const url = this.url;
    const probe = this.rt.opts.probe;
    if (!url || !probe) return;
    this.probing = true;
    try {
      const result = await probe(url);
      this.setProbeResult({ status: result.status, body: result.body });
      info({ 'WebSocketApp probe': { url: urlForLog(url), status: result.status } });
    } catch (err) {
      this.setProbeResult({ status: 0, body: messageOf(err) });
      warn({ 'WebSocketApp probe error': messageOf(err) });
    }
  }

  private setProbeResult(result: ProbeResult): void {
    this.probeResult = result;
    this.probing = false;
  }

  // Every reopen the page asks for reads the stored token first: another part of the page
  // may have renewed it since this socket last opened.
  private forceReopen(): void {
    this.cancelTimer();
    this.reconnectAttempts = 0;
    this.rt.authRetrySpent = false;
    const epoch = ++this.rt.epoch;
    void this.storedToken().then((token) => {
      if (epoch === this.rt.epoch && this.wantsConnection) this.open(token);
    });
  }

  private async storedToken(): Promise<string> {
    try {
      return (await this.rt.opts.tokens?.stored()) || this.token;
    } catch {
      return this.token;
    }
  }

  private open(token: string): void {
    this.cancelTimer();
    this.retireSocket();
    if (!this.rt.uninstallSignals && this.rt.opts.networkSignals) {
      this.rt.uninstallSignals = this.rt.opts.networkSignals({
        online: () => this.reconnectNow('online event'),
        visible: () => this.kick('visibilitychange visible'),
        focus: () => this.kick('focus'),
        wake: (gapMs) => this.reconnectNow(`wake (slept ~${gapMs}ms)`),
      });
    }
    this.rt.epoch++;
    this.token = token;
    this.wantsConnection = true;
    this.url = socketUrl(this.rt.opts.socketBase(), token);
    this.state = 'connecting';
    this.lastError = '';
    info({ 'WebSocketApp connecting': urlForLog(this.url) });
    let socket: SocketLike;
    try {
      socket = new this.rt.Ctor(this.url);
    } catch (err) {
      this.state = 'error';
      this.lastError = messageOf(err);
      warn({ 'WebSocketApp construct error': this.lastError });
      this.scheduleReconnect(false);
      return;
    }
    this.rt.socket = socket;
    let opened = false;
    socket.onopen = () => {
      opened = true;
      this.handleOpen();
    };
    socket.onclose = (ev) => this.handleClose(ev.code, ev.reason ?? '', opened);
    socket.onerror = () => this.handleError();
    socket.onmessage = (ev) => this.handleMessage(ev.data);
  }

  private handleOpen(): void {
    this.state = 'open';
    this.reconnectAttempts = 0;
    this.consecutiveFailures = 0;
    this.rt.authRetrySpent = false;
    this.lastMessageAt = this.rt.timers.now();
    info('WebSocketApp connected');
    for (const listener of [...this.rt.reopenListeners]) {
      try {
        listener();
      } catch (err) {
        warn({ 'WS reopen listener error': messageOf(err) });
      }
    }
  }

  private handleClose(code: number, reason: string, opened: boolean): void {
    this.rt.socket = null;
    this.state = 'closed';
    this.lastCloseCode = code;
    this.lastCloseReason = closeReasonText(code, reason);
    if (!opened) this.consecutiveFailures++;
    warn({
      'WebSocketApp close': {
        code,
        reason,
        hint: closeHint(code),
        consecutiveFailures: this.consecutiveFailures,
      },
    });
    this.scheduleReconnect(authCloseCodes.has(code));
  }

  private handleError(): void {
    this.state = 'error';
    this.lastError = 'WebSocket error (see browser console)';
  }

  private handleMessage(data: unknown): void {
    this.messagesReceived++;
    this.lastMessageAt = this.rt.timers.now();
    const text = typeof data === 'string' ? data : String(data);
    info({ 'WebSocketApp data': text });
    let message: unknown;
    try {
      message = JSON.parse(text);
    } catch {
      return;
    }
    if (!message || typeof message !== 'object' || Array.isArray(message)) return;
    const frame = message as Record<string, unknown>;
    const signal = parseSignal(frame);
    if (signal?.kind === 'answer') {
      info({
        'signaling answer <-': {
          type: frame.type,
          sessionId: signal.sessionId,
          deviceUuid: signal.deviceUuid,
          sdpLength: signal.sdp.length,
          keys: Object.keys(frame),
        },
      });
    } else if (signal?.kind === 'error') {
      warn({
        'signaling error <-': {
          sessionId: signal.dataSessionId ?? signal.sessionId,
          deviceUuid: signal.deviceUuid,
          error: signal.error,
        },
      });
    } else if (signal?.kind === 'device_status') {
      this.rt.opts.onDeviceStatus?.(signal.status);
    }
    for (const listener of [...this.rt.signalingListeners]) {
      try {
        listener(frame);
      } catch (err) {
        warn({ 'signaling listener error': messageOf(err) });
      }
    }
  }

  private scheduleReconnect(authClose: boolean): void {
    if (!this.wantsConnection || !this.token || this.rt.timer !== null) return;
    if (authClose) {
      void this.retryAfterAuthClose();
      return;
    }
    const attempts = this.reconnectAttempts;
    const delayMs = reconnectDelayMs(attempts);
    info({ 'WebSocketApp scheduling reconnect': { attempt: attempts + 1, delayMs } });
    this.rt.timer = this.rt.timers.setTimeout(() => {
      this.rt.timer = null;
      void this.reconnectFromTimer();
    }, delayMs);
  }

  private async reconnectFromTimer(): Promise<void> {
    this.reconnectAttempts++;
    const epoch = this.rt.epoch;
    const token =
      this.consecutiveFailures >= FAILURES_BEFORE_REFRESH && this.refreshAllowed()
        ? await this.refreshToken()
        : await this.storedToken();
    if (epoch === this.rt.epoch && this.wantsConnection && token) this.open(token);
  }

  // A rejected token earns one fresh token (the shared refresh, at most once a minute) and
  // one more try; after that the refusal stands until the page asks to reopen.
  private async retryAfterAuthClose(): Promise<void> {
    const code = this.lastCloseCode;
    if (this.rt.authRetrySpent) {
      warn({ 'WebSocketApp not reconnecting (auth)': { code } });
      return;
    }
    this.rt.authRetrySpent = true;
    const rejected = this.token;
    const epoch = this.rt.epoch;
    const fresh = this.refreshAllowed() ? await this.refreshToken() : await this.storedToken();
    if (epoch !== this.rt.epoch || !this.wantsConnection) return;
    if (!fresh || fresh === rejected) {
      warn({ 'WebSocketApp not reconnecting (auth)': { code, reason: 'no fresh token' } });
      return;
    }
    info({ 'WebSocketApp retrying with a fresh token after auth close': { code } });
    this.open(fresh);
  }

  private refreshAllowed(): boolean {
    return (
      !this.tokenRefreshInflight &&
      this.rt.timers.now() - this.lastTokenRefreshAt > REFRESH_SPACING_MS
    );
  }

  // The token to open with after renewing it; the one in use when nothing better came.
  private async refreshToken(): Promise<string> {
    const used = this.token;
    const tokens = this.rt.opts.tokens;
    const stored = await this.storedToken();
    // Someone else already renewed the tokens: take theirs instead of another grant.
    if (!tokens || stored !== used) return stored;
    let hasRefresh = false;
    try {
      hasRefresh = await tokens.hasRefreshToken();
    } catch {
      // an unreadable store is the same as an empty one
    }
    if (!hasRefresh) {
      info('WebSocketApp refresh skipped: no refresh_token in storage');
      return used;
    }
    info('WebSocketApp refreshing access token via refresh_token');
    this.markRefreshStart();
    let outcome: RefreshOutcome | string;
    try {
      outcome = await tokens.refresh();
    } catch (err) {
      outcome = messageOf(err);
    }
    const fresh = outcome === 'ok' ? await this.storedToken() : used;
    this.finishRefresh(outcome, fresh !== used);
    return fresh;
  }

  private markRefreshStart(): void {
    this.tokenRefreshInflight = true;
    // Spaced from the attempt, not the success: a failing identity server is asked once a minute.
    this.lastTokenRefreshAt = this.rt.timers.now();
  }

  private finishRefresh(outcome: string, renewed: boolean): void {
    this.tokenRefreshInflight = false;
    if (outcome === 'ok' && renewed) info('WebSocketApp refresh ok — using fresh access_token');
    else
      warn({ 'WebSocketApp token refresh failed': outcome === 'ok' ? 'token unchanged' : outcome });
  }

  private cancelTimer(): void {
    if (this.rt.timer !== null) this.rt.timers.clearTimeout(this.rt.timer);
    this.rt.timer = null;
  }

  // A socket still connecting cannot be closed quietly: it is closed as soon as it opens,
  // and nothing it reports reaches this instance any more.
  private retireSocket(): void {
    const socket = this.rt.socket;
    this.rt.socket = null;
    if (!socket) return;
    socket.onmessage = null;
    socket.onclose = null;
    socket.onerror = () => undefined;
    if (socket.readyState === CONNECTING) {
      socket.onopen = () => socket.close();
      return;
    }
    socket.onopen = null;
    try {
      socket.close();
    } catch {
      // already closing
    }
  }
}
