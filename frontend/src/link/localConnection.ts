import { info, urlForLog, warn } from '../core/log';
import { callNative, hasNative, readBodySlot, type StringMap } from '../core/native';
import { singleton } from '../core/singleton';
import {
  base64ToBytes,
  bytesToBase64,
  encodeBody,
  fromUtf8,
  parseJsonOrText,
  type RequestBody,
} from './bytes';

export const REFRESH_AFTER_MS = 11 * 60 * 1000;
export const MAX_TRANSPORT_FAILURES = 3;

export interface ApplianceResponse {
  status: number;
  data: unknown;
  text: string;
  bytes: Uint8Array | null;
  headers: Record<string, string>;
}

export interface RawResponse {
  status: number;
  bytes: Uint8Array;
  headers: Record<string, string>;
}

export type LocalTransport = (
  method: string,
  url: string,
  headers: StringMap,
  bodyB64: string,
) => Promise<{
  status: number;
  bodyB64: string;
  bodySlot?: string;
  headers: Record<string, string> | null;
}>;

export const nativeLocalTransport: LocalTransport = (method, url, headers, bodyB64) => {
  if (!hasNative('LocalApiRequest')) {
    return Promise.reject(new Error('LocalApiRequest binding unavailable — restart the app.'));
  }
  return callNative('LocalApiRequest', method, url, headers, bodyB64);
};

// The body of a LocalApiRequest answer, whichever road it took.
export async function localBodyBytes(res: {
  bodyB64: string;
  bodySlot?: string;
}): Promise<Uint8Array> {
  if (res.bodySlot) return readBodySlot(res.bodySlot);
  return res.bodyB64 ? base64ToBytes(res.bodyB64) : new Uint8Array(0);
}

export function timeoutText(method: string, url: string): string {
  return `APIRequest timed out: ${method.toUpperCase()} ${url}`;
}

// Path of an appliance URL: scheme and host of a full URL are dropped so one path string
// works on both roads.
export function appliancePath(pathOrUrl: string): string {
  const m = /^[a-z][a-z0-9+.-]*:\/\/[^/?#]*(.*)$/i.exec(pathOrUrl);
  const rest = m ? m[1] : pathOrUrl;
  return rest.startsWith('/') ? rest : '/' + rest;
}

const textTypes = /json|text|xml|mpegurl/i;

export function headerValue(headers: Record<string, string>, name: string): string | undefined {
  const lower = name.toLowerCase();
  for (const [k, v] of Object.entries(headers)) if (k.toLowerCase() === lower) return v;
  return undefined;
}

export interface LocalConnectionOptions {
  transport?: LocalTransport;
  now?: () => number;
  defer?: (fn: () => void) => void;
}

// The LAN session's request layer: the appliance's own tokens, one shared refresh, and the
// count of transport failures that hands the appliance back to the cloud road.
export class LocalConnection {
  deviceUuid: string | null = null;
  ip = '';
  username = '';
  accessToken = '';
  refreshToken = '';
  accessIssuedAt = 0;
  password = '';
  cloudSession = false;
  active = false;
  transportFailures = 0;
  refreshInflight: Promise<boolean> | null = null;
  private readonly fallbackListeners = new Set<(address: string) => void>();
  private readonly saveListeners = new Set<() => void>();
  transport: LocalTransport;
  private readonly now: () => number;
  private readonly defer: (fn: () => void) => void;

  constructor(opts: LocalConnectionOptions = {}) {
    this.transport = opts.transport ?? nativeLocalTransport;
    this.now = opts.now ?? Date.now;
    this.defer = opts.defer ?? ((fn) => setTimeout(fn, 0));
  }

  get baseUrl(): string {
    return `http://${this.ip}`;
  }

  isActiveFor(uuid: string | null | undefined): boolean {
    return this.active && !!uuid && uuid === this.deviceUuid;
  }

  get bearerToken(): string {
    return this.accessToken;
  }

  mediaUrl(path: string): string {
    const p = appliancePath(path);
    return `${this.baseUrl}${p}${p.includes('?') ? '&' : '?'}token=${this.accessToken}`;
  }

  // Leaving the account: nothing of this appliance session may serve the next user.
  forget(): void {
    this.active = false;
    this.deviceUuid = null;
    this.ip = '';
    this.username = '';
    this.accessToken = '';
    this.refreshToken = '';
    this.accessIssuedAt = 0;
    this.password = '';
    this.cloudSession = false;
    this.transportFailures = 0;
  }

  onFallback(listener: (address: string) => void): () => void {
    this.fallbackListeners.add(listener);
    return () => this.fallbackListeners.delete(listener);
  }

  onSave(listener: () => void): () => void {
    this.saveListeners.add(listener);
    return () => this.saveListeners.delete(listener);
  }

  private countTransportFailure(): void {
    if (!this.active) return;
    this.transportFailures++;
    if (this.transportFailures >= MAX_TRANSPORT_FAILURES) {
      warn({
        'local transport unreachable — falling back to cloud': {
          ip: this.ip,
          failures: this.transportFailures,
        },
      });
      this.active = false;
      for (const l of this.fallbackListeners) l(this.ip);
    }
  }

  async rawRequest(
    method: string,
    url: string,
    headers: StringMap,
    body?: Uint8Array | null,
  ): Promise<RawResponse> {
    const res = await this.transport(
      method,
      url,
      headers,
      body && body.length ? bytesToBase64(body) : '',
    );
    return {
      status: res.status,
      bytes: await localBodyBytes(res),
      headers: res.headers ?? {},
    };
  }

  refreshAccess(expected?: string): Promise<boolean> {
    if (expected !== undefined && expected !== this.accessToken) return Promise.resolve(true);
    if (this.refreshInflight) return this.refreshInflight;
    if (!this.refreshToken) return Promise.resolve(false);
    const run = (async () => {
      try {
        const res = await this.rawRequest(
          'POST',
          `${this.baseUrl}/api/token/refresh/`,
          { 'Content-Type': 'application/json' },
          new TextEncoder().encode(JSON.stringify({ refresh: this.refreshToken })),
        );
        if (res.status < 200 || res.status >= 300) return false;
        const data = parseJsonOrText(fromUtf8(res.bytes)) as {
          access?: unknown;
          refresh?: unknown;
        } | null;
        if (!data || typeof data.access !== 'string') return false;
        this.accessToken = data.access;
        this.accessIssuedAt = this.now();
        if (typeof data.refresh === 'string' && data.refresh) this.refreshToken = data.refresh;
        for (const l of this.saveListeners) l();
        return true;
      } catch {
        return false;
      }
    })();
    this.refreshInflight = run;
    void run.finally(() =>
      this.defer(() => {
        if (this.refreshInflight === run) this.refreshInflight = null;
      }),
    );
    return run;
  }

  async apiRequest(
    method: string,
    path: string,
    body?: RequestBody,
    headers: Record<string, string> = {},
    timeoutMs?: number,
  ): Promise<ApplianceResponse> {
    if (!this.active) throw new Error('Local connection is not active');
    const url = this.baseUrl + appliancePath(path);
    const run = this.send(method.toUpperCase(), url, body, headers);
    if (!timeoutMs || timeoutMs <= 0) return run;
    // The proxy's own limits are long; a caller that asked for less gets its answer in time
    // and the late native reply is dropped.
    return new Promise<ApplianceResponse>((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(timeoutText(method, url))), timeoutMs);
      run.then(
        (r) => {
          clearTimeout(timer);
          resolve(r);
        },
        (e: unknown) => {
          clearTimeout(timer);
          reject(e instanceof Error ? e : new Error(String(e)));
        },
      );
    });
  }

  private async attempt(
    method: string,
    url: string,
    encoded: { bytes: Uint8Array | null; headers: Record<string, string> },
  ): Promise<{ raw: RawResponse; used: string }> {
    const used = this.accessToken;
    const headers = { Authorization: `Bearer ${used}`, ...encoded.headers };
    try {
      const raw = await this.rawRequest(method, url, headers, encoded.bytes);
      this.transportFailures = 0;
      return { raw, used };
    } catch (err) {
      const message = err instanceof Error ? err.message : String(err);
      warn({ 'local HTTP failed': { method, url: urlForLog(url), error: message } });
      this.countTransportFailure();
      throw err instanceof Error ? err : new Error(message);
    }
  }

  private async send(
    method: string,
    url: string,
    body: RequestBody,
    callerHeaders: Record<string, string>,
  ): Promise<ApplianceResponse> {
    const encoded = encodeBody(body, callerHeaders);
    let sent = await this.attempt(method, url, encoded);
    for (let repeats = 0; sent.raw.status === 401 && repeats < 2; repeats++) {
      // Only the caller that still holds the rejected token refreshes; the others reuse
      // what that refresh produced.
      if (sent.used === this.accessToken && !(await this.refreshAccess(sent.used))) break;
      sent = await this.attempt(method, url, encoded);
    }
    const raw = sent.raw;
    if (raw.status >= 400) {
      info({
        'local HTTP non-2xx': {
          method,
          url: urlForLog(url),
          status: raw.status,
          body: fromUtf8(raw.bytes.subarray(0, 300)),
        },
      });
    }
    const contentType = headerValue(raw.headers, 'content-type') ?? '';
    const text = textTypes.test(contentType) ? fromUtf8(raw.bytes) : '';
    return {
      status: raw.status,
      data: text ? parseJsonOrText(text) : null,
      text,
      bytes: raw.bytes.length ? raw.bytes : null,
      headers: raw.headers,
    };
  }
}

export const localConnection: LocalConnection = singleton(
  'localConnection',
  () => new LocalConnection(),
);
