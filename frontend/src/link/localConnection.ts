import { t } from '../core/i18n';
import { info, urlForLog, warn } from '../core/log';
import { callNative, hasNative, readBodySlot, type StringMap } from '../core/native';
import { createSecureStore } from '../core/storage';
import {
  ApplianceTimeoutError,
  LocalInactiveError,
  TransportError,
  errorText,
} from './applianceErrors';
import { applianceReply, type ApplianceReply } from './applianceReply';
import {
  base64ToBytes,
  bytesToBase64,
  encodeBody,
  fromUtf8,
  parseJsonOrText,
  type RequestBody,
} from './bytes';
import { LanSessionStore, type SavedSessionInfo } from './lanSessions';

export const REFRESH_AFTER_MS = 11 * 60 * 1000;
export const MAX_TRANSPORT_FAILURES = 3;
export const KEEPALIVE_MS = 60 * 1000;
export const PROBE_TIMEOUT_MS = 2500;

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
    return Promise.reject(
      new TransportError('LocalApiRequest binding unavailable — restart the app.'),
    );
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

// Path of an appliance URL: scheme and host of a full URL are dropped so one path string
// works on both roads.
export function appliancePath(pathOrUrl: string): string {
  const m = /^[a-z][a-z0-9+.-]*:\/\/[^/?#]*(.*)$/i.exec(pathOrUrl);
  const rest = m ? m[1] : pathOrUrl;
  return rest.startsWith('/') ? rest : '/' + rest;
}

export type LocalProbe = (url: string, timeoutMs: number) => Promise<boolean>;

export const nativeLocalProbe = (): LocalProbe | null =>
  hasNative('LocalProbe') ? (url, ms) => callNative('LocalProbe', url, ms) : null;

export interface ApplianceTokens {
  access: string;
  refresh?: string;
}

// Tokens the appliance issued to the account the cloud vouched for.
export interface MintedTokens extends ApplianceTokens {
  username?: string;
}

// Set by the connection manager: mints LAN tokens over the open data channel to this
// appliance, or yields nothing.
export type CloudTokenProvider = (uuid: string) => Promise<MintedTokens | null>;

export type IdentifyResult =
  | {
      ok: true;
      serial: string;
      model: string;
      version: string;
      tokens: { access: string; refresh: string };
      username: string;
      cloud: boolean;
    }
  | { ok: false; reason: 'cloud' | 'unreachable' | 'auth' | 'info'; detail: string };

// What the connection manager and the panel watch.
export interface LanState {
  active: boolean;
  deviceUuid: string | null;
  ip: string;
  connecting: boolean;
  lastError: string;
}

// What the connection manager uses of the LAN session: which appliance it serves and where,
// restoring and minting for local-only mode, fresh tokens for LAN MQTT, and the signals that
// it changed or stopped answering (after MAX_TRANSPORT_FAILURES transport errors in a row).
export interface LanSessionPort {
  readonly active: boolean;
  readonly deviceUuid: string | null;
  readonly ip: string;
  readonly accessToken: string;
  isActiveFor(uuid: string | null | undefined): boolean;
  preferRemoteFor(uuid: string): boolean;
  savedSessionFor(uuid: string): SavedSessionInfo | null;
  tryRestore(uuid: string, ip?: string): Promise<boolean>;
  loginWithCloudToken(ip: string, uuid: string): Promise<boolean>;
  ensureFreshAccess(): Promise<void>;
  deactivate(): void;
  onChange(listener: (state: LanState) => void): () => void;
  onAutoFallback(listener: (address: string) => void): () => void;
  setDataChannelTokenProvider(provider: CloudTokenProvider | null): void;
}

export interface LocalConnectionOptions {
  transport?: LocalTransport;
  // null: the build has no LocalProbe, so addresses are not checked before a restore.
  probe?: LocalProbe | null;
  sessions?: LanSessionStore;
  now?: () => number;
  defer?: (fn: () => void) => void;
}

type TokenAnswer =
  | { kind: 'ok'; access: string; refresh: string }
  | { kind: 'unreachable' | 'auth'; message: string };

const NO_PROVIDER = 'No cloud session to mint a local token from';
const NO_MINTED = 'No cloud connection to this appliance — sign in with its username and password';

function jsonObject(bytes: Uint8Array): Record<string, unknown> | null {
  try {
    const v: unknown = JSON.parse(fromUtf8(bytes));
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

const isOk = (status: number) => status >= 200 && status < 300;

function errorOf(status: number, body: Record<string, unknown> | null): string {
  const pick = (v: unknown) => (typeof v === 'string' && v ? v : '');
  return pick(body?.detail) || pick(body?.error) || `HTTP ${status}`;
}

// The page-wide LAN session: the appliance's own tokens, kept fresh and saved per appliance,
// the one shared refresh, and the count of transport failures that hands the appliance
// back to the cloud road.
export class LocalConnection implements LanSessionPort {
  deviceUuid: string | null = null;
  ip = '';
  username = '';
  accessToken = '';
  refreshToken = '';
  accessIssuedAt = 0;
  // Kept only in memory, for a silent re-login, and only for the appliance and user name
  // it was typed for: it must never reach another appliance.
  password = '';
  private passwordOwner: { uuid: string; username: string } | null = null;
  cloudSession = false;
  active = false;
  connecting = false;
  lastError = '';
  transportFailures = 0;
  refreshInflight: Promise<boolean> | null = null;
  readonly reachableSaved = new Map<string, boolean>();
  private readonly probesRunning = new Map<string, Promise<boolean>>();
  private keepAlive: ReturnType<typeof setInterval> | null = null;
  private tokenProvider: CloudTokenProvider | null = null;
  private readonly fallbackListeners = new Set<(address: string) => void>();
  private readonly changeListeners = new Set<(state: LanState) => void>();
  transport: LocalTransport;
  private readonly probe: LocalProbe | null;
  readonly sessions: LanSessionStore;
  private readonly now: () => number;
  private readonly defer: (fn: () => void) => void;

  constructor(opts: LocalConnectionOptions = {}) {
    this.transport = opts.transport ?? nativeLocalTransport;
    this.probe = opts.probe === undefined ? nativeLocalProbe() : opts.probe;
    this.sessions = opts.sessions ?? new LanSessionStore(createSecureStore());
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

  get state(): LanState {
    return {
      active: this.active,
      deviceUuid: this.deviceUuid,
      ip: this.ip,
      connecting: this.connecting,
      lastError: this.lastError,
    };
  }

  onChange(listener: (state: LanState) => void): () => void {
    this.changeListeners.add(listener);
    return () => this.changeListeners.delete(listener);
  }

  private changed(): void {
    const state = this.state;
    for (const l of [...this.changeListeners]) l(state);
  }

  onAutoFallback(listener: (address: string) => void): () => void {
    this.fallbackListeners.add(listener);
    return () => this.fallbackListeners.delete(listener);
  }

  setDataChannelTokenProvider(provider: CloudTokenProvider | null): void {
    this.tokenProvider = provider;
  }

  // Credentials ----------------------------------------------------------------------------

  private setPassword(uuid: string, username: string, password: string): void {
    this.password = password;
    this.passwordOwner = password ? { uuid, username } : null;
  }

  private clearPassword(): void {
    this.password = '';
    this.passwordOwner = null;
  }

  private passwordFor(uuid: string, username: string): string {
    const owner = this.passwordOwner;
    return owner && owner.uuid === uuid && owner.username === username ? this.password : '';
  }

  // Session state ------------------------------------------------------------------------

  private persist(): void {
    const uuid = this.deviceUuid;
    if (!uuid || !this.ip || !this.accessToken) return;
    void this.sessions.save(uuid, {
      ip: this.ip,
      username: this.username,
      access: this.accessToken,
      refresh: this.refreshToken,
      ...(this.cloudSession ? { cloud: true as const, minted: 'to_jwt' as const } : {}),
    });
  }

  private startKeepAlive(): void {
    this.stopKeepAlive();
    this.keepAlive = setInterval(() => {
      if (this.active && this.accessIsStale()) void this.refreshAccess().catch(() => false);
    }, KEEPALIVE_MS);
  }

  private stopKeepAlive(): void {
    if (this.keepAlive !== null) clearInterval(this.keepAlive);
    this.keepAlive = null;
  }

  private accessIsStale(): boolean {
    return this.accessIssuedAt === 0 || this.now() - this.accessIssuedAt >= REFRESH_AFTER_MS;
  }

  async ensureFreshAccess(): Promise<void> {
    if (this.active && this.accessIsStale()) await this.refreshAccess();
  }

  private takeOver(s: {
    ip: string;
    uuid: string;
    username: string;
    password: string;
    cloud: boolean;
    tokens: ApplianceTokens;
  }): void {
    this.ip = s.ip;
    this.deviceUuid = s.uuid;
    this.username = s.username;
    if (s.cloud) this.clearPassword();
    else this.setPassword(s.uuid, s.username, s.password);
    this.cloudSession = s.cloud;
    this.accessToken = s.tokens.access;
    this.refreshToken = s.tokens.refresh ?? '';
    this.accessIssuedAt = this.now();
    this.transportFailures = 0;
    this.active = true;
    this.startKeepAlive();
    this.persist();
  }

  private stop(): void {
    this.active = false;
    this.lastError = '';
    this.stopKeepAlive();
    this.transportFailures = 0;
  }

  deactivate(): void {
    this.stop();
    this.clearPassword();
    info('local connection deactivated');
    this.changed();
  }

  async forgetSession(uuid: string): Promise<void> {
    this.reachableSaved.delete(uuid);
    if (uuid === this.deviceUuid) this.deactivate();
    await this.sessions.remove(uuid);
  }

  // Leaving the account: nothing of any appliance session may serve the next user.
  async signOutWipe(): Promise<void> {
    this.stop();
    this.deviceUuid = null;
    this.ip = '';
    this.username = '';
    this.accessToken = '';
    this.refreshToken = '';
    this.accessIssuedAt = 0;
    this.clearPassword();
    this.cloudSession = false;
    this.reachableSaved.clear();
    this.changed();
    await this.sessions.removeAll();
  }

  setUsername(name: string): void {
    this.username = name;
    this.persist();
    this.changed();
  }

  savedSessionFor(uuid: string): SavedSessionInfo | null {
    return this.sessions.info(uuid);
  }

  preferRemoteFor(uuid: string): boolean {
    return this.sessions.preferRemote(uuid);
  }

  setPreferRemote(uuid: string, flag: boolean): void {
    this.sessions.setPreferRemote(uuid, flag);
  }

  savedSessionReachable(uuid: string): boolean {
    return this.reachableSaved.get(uuid) === true;
  }

  // Logins ---------------------------------------------------------------------------------

  private async requestTokens(
    ip: string,
    username: string,
    password: string,
  ): Promise<TokenAnswer> {
    let res: RawResponse;
    try {
      res = await this.rawRequest(
        'POST',
        `http://${ip}/api/token/`,
        { 'Content-Type': 'application/json' },
        new TextEncoder().encode(JSON.stringify({ username, password })),
      );
    } catch (err) {
      return { kind: 'unreachable', message: errorText(err) };
    }
    const body = jsonObject(res.bytes);
    if (!isOk(res.status)) return { kind: 'auth', message: errorOf(res.status, body) };
    if (!body) return { kind: 'auth', message: 'Unexpected login response' };
    if (typeof body.access !== 'string' || !body.access)
      return { kind: 'auth', message: 'No access token returned' };
    if (body.need_to_change_password === true)
      return { kind: 'auth', message: t('loc_factory_password') };
    return {
      kind: 'ok',
      access: body.access,
      refresh: typeof body.refresh === 'string' ? body.refresh : '',
    };
  }

  async login(ip: string, username: string, password: string, uuid: string): Promise<boolean> {
    this.connecting = true;
    this.lastError = '';
    this.changed();
    try {
      const answer = await this.requestTokens(ip, username, password);
      if (answer.kind !== 'ok') {
        // A 2xx body that is not JSON carries no token either.
        throw new Error(
          answer.message === 'Unexpected login response'
            ? 'No access token returned'
            : answer.message,
        );
      }
      if (this.active && this.deviceUuid !== uuid) this.stop();
      this.takeOver({ ip, uuid, username, password, cloud: false, tokens: answer });
      info({ 'local connection established': { ip, uuid } });
      return true;
    } catch (err) {
      this.lastError = errorText(err);
      warn({ 'local login failed': { ip, uuid, error: this.lastError } });
      return false;
    } finally {
      this.connecting = false;
      this.changed();
    }
  }

  async loginWithCloudToken(ip: string, uuid: string): Promise<boolean> {
    this.connecting = true;
    this.lastError = '';
    this.changed();
    try {
      if (!this.tokenProvider) throw new Error(NO_PROVIDER);
      const minted = await this.tokenProvider(uuid);
      if (!minted?.access) throw new Error(NO_MINTED);
      if (this.active && this.deviceUuid !== uuid) this.stop();
      this.takeOver({
        ip,
        uuid,
        username: minted.username ?? '',
        password: '',
        cloud: true,
        tokens: minted,
      });
      info({ 'local connection established via DataChannel to_jwt': { ip, uuid } });
      return true;
    } catch (err) {
      this.lastError = errorText(err);
      warn({ 'local cloud-token login failed': { ip, uuid, error: this.lastError } });
      return false;
    } finally {
      this.connecting = false;
      this.changed();
    }
  }

  async identifyAppliance(
    ip: string,
    credentials?: { username: string; password: string },
  ): Promise<IdentifyResult> {
    if (!credentials) {
      return {
        ok: false,
        reason: 'cloud',
        detail: "Sign in with the appliance's username and password",
      };
    }
    const answer = await this.requestTokens(ip, credentials.username, credentials.password);
    if (answer.kind !== 'ok') return { ok: false, reason: answer.kind, detail: answer.message };
    let res: RawResponse;
    try {
      res = await this.rawRequest('GET', `http://${ip}/api/system/info/`, {
        Authorization: `Bearer ${answer.access}`,
      });
    } catch (err) {
      return { ok: false, reason: 'info', detail: errorText(err) };
    }
    const body = jsonObject(res.bytes);
    const text = (v: unknown) => (typeof v === 'string' ? v : '');
    const serial = text(body?.serial_number).trim();
    if (!isOk(res.status) || !serial) {
      return { ok: false, reason: 'info', detail: `HTTP ${res.status}` };
    }
    return {
      ok: true,
      serial,
      model: text(body?.model),
      version: text(body?.version),
      tokens: { access: answer.access, refresh: answer.refresh },
      username: credentials.username || text(body?.username),
      cloud: false,
    };
  }

  adoptSession(
    ip: string,
    uuid: string,
    tokens: ApplianceTokens,
    who: { username: string; password?: string; cloud: boolean },
  ): void {
    if (this.active && this.deviceUuid !== uuid) this.deactivate();
    else this.clearPassword();
    this.takeOver({
      ip,
      uuid,
      username: who.username,
      password: who.password ?? '',
      cloud: who.cloud,
      tokens,
    });
    this.lastError = '';
    this.setPreferRemote(uuid, false);
    info({ 'local session adopted (connect by IP)': { ip, uuid } });
    this.changed();
  }

  replaceTokens(tokens: ApplianceTokens, newPassword?: string): void {
    if (!this.active || !this.deviceUuid) return;
    this.accessToken = tokens.access;
    this.accessIssuedAt = this.now();
    if (tokens.refresh) this.refreshToken = tokens.refresh;
    if (newPassword && !this.cloudSession) {
      this.setPassword(this.deviceUuid, this.username, newPassword);
    }
    this.persist();
    info('local session tokens replaced (password change)');
  }

  // Restore ----------------------------------------------------------------------------------

  async tryRestore(uuid: string, ip?: string): Promise<boolean> {
    const saved = await this.sessions.read(uuid);
    if (!saved) return false;
    const address = ip || saved.ip;
    if (this.active) {
      this.stop();
      info('local connection deactivated');
    }
    if (this.deviceUuid !== uuid) this.clearPassword();
    this.ip = address;
    this.username = saved.username;
    this.cloudSession = saved.cloud === true;
    this.accessToken = saved.access;
    this.refreshToken = saved.refresh;
    this.accessIssuedAt = 0;
    this.deviceUuid = uuid;
    this.changed();
    if (this.probe) {
      const reachable = await this.probe(`http://${address}/api/verify/`, PROBE_TIMEOUT_MS).catch(
        () => false,
      );
      this.reachableSaved.set(uuid, reachable);
      if (!reachable) {
        info({ 'local restore: IP not reachable here': { ip: address, uuid } });
        return false;
      }
    }
    try {
      let status = await this.verify();
      if (status === 401 || status === 403) {
        if (!(await this.refreshAccess())) return await this.relogin(address, uuid);
        status = await this.verify();
      }
      if (isOk(status)) {
        this.active = true;
        this.transportFailures = 0;
        this.startKeepAlive();
        this.persist();
        info({ 'local connection restored': { ip: address, uuid } });
        this.changed();
        return true;
      }
      if (status === 401 || status === 403) return await this.relogin(address, uuid);
      return false;
    } catch (err) {
      warn({ 'local restore failed': { ip: address, uuid, error: errorText(err) } });
      return false;
    }
  }

  private async verify(): Promise<number> {
    const res = await this.rawRequest('GET', `${this.baseUrl}/api/verify/`, {
      Authorization: `Bearer ${this.accessToken}`,
    });
    return res.status;
  }

  private async relogin(ip: string, uuid: string): Promise<boolean> {
    if (this.cloudSession) {
      info('local restore: token pair dead — repeating cloud-token handoff');
      return this.loginWithCloudToken(ip, uuid);
    }
    const password = this.passwordFor(uuid, this.username);
    if (!password) return false;
    info('local restore: token pair dead — re-login with in-memory credentials');
    return this.login(ip, this.username, password, uuid);
  }

  async probeSavedSession(uuid: string): Promise<boolean> {
    const saved = this.sessions.info(uuid);
    if (!saved?.ip) return false;
    if (this.probesRunning.has(uuid)) return this.reachableSaved.get(uuid) ?? false;
    const probe = this.probe;
    const run = (async () => {
      const ok = probe
        ? await probe(`http://${saved.ip}/api/verify/`, PROBE_TIMEOUT_MS).catch(() => false)
        : false;
      this.reachableSaved.set(uuid, ok);
      if (!ok) info({ 'saved LAN session not reachable here': { ip: saved.ip, uuid } });
      return ok;
    })();
    this.probesRunning.set(uuid, run);
    try {
      return await run;
    } finally {
      this.probesRunning.delete(uuid);
    }
  }

  // Request layer ------------------------------------------------------------------------------

  private countTransportFailure(): void {
    if (!this.active) return;
    this.transportFailures++;
    if (this.transportFailures < MAX_TRANSPORT_FAILURES) return;
    const address = this.ip;
    warn({
      'local transport unreachable — falling back to cloud': {
        ip: address,
        failures: this.transportFailures,
      },
    });
    this.deactivate();
    for (const l of [...this.fallbackListeners]) l(address);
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
        this.persist();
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
  ): Promise<ApplianceReply> {
    if (!this.active) throw new LocalInactiveError();
    const url = this.baseUrl + appliancePath(path);
    const run = this.send(method.toUpperCase(), url, body, headers);
    if (!timeoutMs || timeoutMs <= 0) return run;
    // The proxy's own limits are long; a caller that asked for less gets its answer in time
    // and the late native reply is dropped.
    return new Promise<ApplianceReply>((resolve, reject) => {
      const timer = setTimeout(() => reject(new ApplianceTimeoutError(method, url)), timeoutMs);
      run.then(
        (r) => {
          clearTimeout(timer);
          resolve(r);
        },
        (e: unknown) => {
          clearTimeout(timer);
          reject(e);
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
      const message = errorText(err);
      warn({ 'local HTTP failed': { method, url: urlForLog(url), error: message } });
      this.countTransportFailure();
      throw err instanceof TransportError ? err : new TransportError(message, { cause: err });
    }
  }

  private async send(
    method: string,
    url: string,
    body: RequestBody,
    callerHeaders: Record<string, string>,
  ): Promise<ApplianceReply> {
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
    return applianceReply(raw.status, raw.bytes, raw.headers, true);
  }
}
