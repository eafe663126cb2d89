import { info, urlForLog, warn } from '../core/log';
import {
  ApplianceTimeoutError,
  ChannelClosedError,
  ChannelSendError,
  DeviceReplyError,
  MissingReplyError,
  RequestTooLargeError,
  errorText,
} from './applianceErrors';
import type { RawReply } from './applianceReply';
import { encodeToDevice, newMessageId, type ApiResponseBody, type FromDeviceMsg } from './protocol';

export const defaultMaxMessageSize = 262144;
export const messageSizeHeadroom = 4096;
const rebuildLogIntervalMs = 20_000;

// What the cloud road needs from the connection manager's data channel.
export interface DataChannelPort {
  isOpen(): boolean;
  send(bytes: Uint8Array): void;
  // The peer connection's SCTP maximum message size, or null when it reports none.
  maxMessageSize(): number | null;
  isLikelyStale(): boolean;
  lastMessageAgeMs(): number | null;
  // Rebuild the connection and wait (bounded) for a fresh channel.
  rebuild(reason: string): Promise<void>;
  // True while a rebuild is replacing the channel.
  rebuilding?(): boolean;
}

interface Pending {
  handle: (msg: FromDeviceMsg) => void;
  timer: ReturnType<typeof setTimeout>;
}

export interface ChannelRequesterOptions {
  now?: () => number;
  newId?: () => string;
}

// REST calls wrapped in data-channel messages, matched to their replies by message id.
export class ChannelRequester {
  private readonly pending = new Map<string, Pending>();
  private lastRebuildLog = -Infinity;
  private readonly now: () => number;
  private readonly newId: () => string;

  constructor(
    private readonly port: DataChannelPort,
    opts: ChannelRequesterOptions = {},
  ) {
    this.now = opts.now ?? Date.now;
    this.newId = opts.newId ?? (() => newMessageId());
  }

  get pendingCount(): number {
    return this.pending.size;
  }

  sizeLimit(): number {
    return (this.port.maxMessageSize() ?? defaultMaxMessageSize) - messageSizeHeadroom;
  }

  send(
    method: string,
    url: string,
    timeoutMs = 10000,
    body?: Uint8Array | null,
    headers?: Record<string, string>,
  ): Promise<RawReply> {
    const verb = method.toUpperCase();
    if (!this.port.isOpen()) return Promise.reject(new ChannelClosedError());
    const limit = this.sizeLimit();
    const size = body?.length ?? 0;
    if (size > limit) {
      return Promise.reject(new RequestTooLargeError(size, limit));
    }
    const id = this.newId();
    return new Promise<RawReply>((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new ApplianceTimeoutError(verb, url));
      }, timeoutMs);
      this.pending.set(id, {
        timer,
        handle: (msg) => {
          clearTimeout(timer);
          if (msg.type === 'error' && msg.error) {
            reject(new DeviceReplyError(msg.error.code ?? 0, msg.error.description ?? ''));
            return;
          }
          const r: ApiResponseBody | undefined = msg.api_response;
          if (!r) {
            reject(new MissingReplyError());
            return;
          }
          resolve({
            status: r.status ?? 0,
            body: r.body ?? new Uint8Array(0),
            headers: r.headers ?? {},
          });
        },
      });
      let frame: Uint8Array;
      try {
        frame = encodeToDevice({
          type: 'http_request',
          message_id: id,
          api_request: {
            method: verb,
            url,
            headers: headers ?? {},
            ...(body ? { body } : {}),
            accept_parts: true,
          },
        });
        this.port.send(frame);
      } catch (err) {
        clearTimeout(timer);
        this.pending.delete(id);
        reject(new ChannelSendError(errorText(err)));
        if (this.now() - this.lastRebuildLog >= rebuildLogIntervalMs) {
          this.lastRebuildLog = this.now();
          warn('DataChannel send failed — rebuilding the connection');
          this.port.rebuild('send failed').catch(() => undefined);
        }
        return;
      }
      info({ 'DataChannel ->': { method: verb, url: urlForLog(url), id, bytes: size } });
    });
  }

  // A decoded message from the channel; true when it answered a waiting request.
  handleMessage(msg: FromDeviceMsg): boolean {
    const id = msg.message_id;
    if (!id) return false;
    const p = this.pending.get(id);
    if (!p) return false;
    this.pending.delete(id);
    p.handle(msg);
    return true;
  }

  // The channel went away: nobody waits for replies that cannot come.
  failAll(): void {
    for (const [id, p] of [...this.pending]) {
      this.pending.delete(id);
      p.handle({ type: 'error', message_id: id, error: { code: 0, description: 'disconnected' } });
    }
  }

  async sendResilient(
    method: string,
    url: string,
    timeoutMs = 10000,
    body?: Uint8Array | null,
    headers?: Record<string, string>,
  ): Promise<RawReply> {
    try {
      return await this.send(method, url, timeoutMs, body, headers);
    } catch (err) {
      const sendFailed = err instanceof ChannelSendError;
      const notOpen = err instanceof ChannelClosedError;
      const timedOut = err instanceof ApplianceTimeoutError;
      const verb = method.toUpperCase();
      const readOnly = verb === 'GET' || verb === 'HEAD';
      // Requests still waiting on a stalled channel are cut off when another request's
      // rebuild closes it; a read joins that rebuild like a timed-out one would.
      const cutOff =
        readOnly &&
        err instanceof DeviceReplyError &&
        err.code === 0 &&
        err.description === 'disconnected' &&
        (this.port.rebuilding?.() ?? false);
      if (!sendFailed && !cutOff && !((notOpen || timedOut) && this.port.isLikelyStale()))
        throw err;
      info({
        'sendApiRequestResilient stale-DC recovery': {
          method,
          url: urlForLog(url),
          lastMessageAgeMs: this.port.lastMessageAgeMs(),
        },
      });
      await this.port.rebuild('stale data channel');
      // A request that may already have run on the appliance is not repeated behind the
      // caller's back: only one that never left, or a read.
      if (timedOut && !readOnly) throw err;
      return this.send(method, url, timeoutMs, body, headers);
    }
  }
}
