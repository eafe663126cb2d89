// The one module that touches the desktop binding. Everything else asks here, so a
// method the running build does not bind is detected in one place.

// A large body arrives as `bodySlot` with the inline body empty; read it with readBodySlot.
export interface HttpResponse {
  status: number;
  body: string;
  bodySlot?: string;
}

export interface LocalHttpResponse {
  status: number;
  bodyB64: string;
  bodySlot?: string;
  headers: Record<string, string> | null;
}

export interface LocalDevice {
  name: string;
  host: string;
  port: number;
  addresses: string[] | null;
  txt: Record<string, string> | null;
}

export interface UpdateCheckResult {
  available: boolean;
  version: string;
  build: number;
  url: string;
  sha256: string;
  notes: string;
  [key: string]: unknown;
}

export type StringMap = Record<string, string>;

export interface NativeApp {
  AesCbcDecrypt(data: string, key: string): Promise<string>;
  ApiRequest(method: string, url: string, headers: StringMap, body: string): Promise<HttpResponse>;
  CheckForAppUpdate(currentBuild: number): Promise<UpdateCheckResult>;
  ConferenceTunnelClose(sessionId: string): Promise<void>;
  ConferenceTunnelListen(): Promise<string>;
  ConferenceTunnelWrite(sessionId: string, dataB64: string): Promise<boolean>;
  DiscoverLocalDevices(timeoutMs: number): Promise<LocalDevice[]>;
  DownloadAndApplyUpdate(url: string, sha256: string): Promise<void>;
  GetDeviceInfo(): Promise<StringMap>;
  GetEnv(): Promise<StringMap>;
  GetGoLogs(): Promise<string>;
  GetPlatform(): Promise<string>;
  GetUpdateProgress(): Promise<StringMap>;
  HlsBridgeDeliver(
    reqId: string,
    status: number,
    contentType: string,
    bodyB64: string,
  ): Promise<void>;
  HlsBridgeRegisterCloud(baseUrl: string): Promise<string>;
  HlsBridgeRegisterLocal(baseUrl: string, bearer: string): Promise<string>;
  HlsBridgeStart(): Promise<string>;
  HlsBridgeUnregister(sessionId: string): Promise<void>;
  KeycloakAuthorize(serverUrl: string, realm: string, clientId: string): Promise<HttpResponse>;
  KeycloakAuthorizeCancel(): Promise<void>;
  KeycloakLogout(
    serverUrl: string,
    realm: string,
    clientId: string,
    refreshToken: string,
  ): Promise<HttpResponse>;
  KeycloakTokenRequest(serverUrl: string, realm: string, form: string): Promise<HttpResponse>;
  KeycloakUserInfo(serverUrl: string, realm: string, accessToken: string): Promise<HttpResponse>;
  LinuxSessionType(): Promise<string>;
  LocalApiRequest(
    method: string,
    url: string,
    headers: StringMap,
    bodyB64: string,
  ): Promise<LocalHttpResponse>;
  LocalProbe(url: string, timeoutMs: number): Promise<boolean>;
  ProbeWebSocket(url: string): Promise<HttpResponse>;
  RevealPath(path: string): Promise<void>;
  SaveFile(name: string, contentB64: string): Promise<string>;
  SaveFileAppend(saveId: string, pieceB64: string): Promise<void>;
  SaveFileCancel(saveId: string): Promise<void>;
  SaveFileFinish(saveId: string): Promise<string>;
  SaveFileStart(name: string): Promise<string>;
  SaveLogs(text: string, metadata: StringMap): Promise<string>;
  ScanSubnet(target: string, timeoutMs: number): Promise<LocalDevice[] | null>;
  ScreenShareMode(mode: string): Promise<void>;
  SecureStoreBackend(): Promise<'secret-service' | 'memory'>;
  SecureStoreDelete(key: string): Promise<void>;
  SecureStoreGet(key: string): Promise<string | null>;
  SecureStoreSet(key: string, value: string): Promise<void>;
  SetBranding(
    appName: string,
    background: string,
    card: string,
    text: string,
    mutedText: string,
  ): Promise<void>;
  X11ScreenFrame(maxWidth: number, quality: number): Promise<string>;
}

export type NativeMethod = keyof NativeApp;

interface DesktopBinding {
  App?: Partial<Record<NativeMethod, (...args: unknown[]) => Promise<unknown>>>;
  EventsOn?: (name: string, cb: (payload: unknown) => void) => () => void;
}

function binding(): DesktopBinding | undefined {
  if (typeof window === 'undefined') return undefined;
  return (window as unknown as { lumeno?: DesktopBinding }).lumeno;
}

export function hasNative(name: NativeMethod): boolean {
  return typeof binding()?.App?.[name] === 'function';
}

// True when the native side runs with its test-only methods bound (end-to-end runs).
export function debugHooksBound(): boolean {
  return typeof (binding()?.App as Record<string, unknown> | undefined)?.DebugQuit === 'function';
}

export class NativeUnavailableError extends Error {
  constructor(name: NativeMethod) {
    super(`App.${name} binding not available`);
    this.name = 'NativeUnavailableError';
  }
}

// Calls a bound method; rejects with NativeUnavailableError when the running build lacks it.
export function callNative<K extends NativeMethod>(
  name: K,
  ...args: Parameters<NativeApp[K]>
): ReturnType<NativeApp[K]> {
  const fn = binding()?.App?.[name];
  if (typeof fn !== 'function') {
    return Promise.reject(new NativeUnavailableError(name)) as ReturnType<NativeApp[K]>;
  }
  return Promise.resolve()
    .then(() => fn(...(args as unknown[])))
    .catch((err: unknown) => {
      throw err instanceof Error ? err : new Error(String(err));
    }) as ReturnType<NativeApp[K]>;
}

export function onNativeEvent(name: string, cb: (payload: unknown) => void): () => void {
  const on = binding()?.EventsOn;
  if (typeof on !== 'function') return () => undefined;
  return on(name, cb);
}

// Large answers of the HTTP methods wait natively in a one-shot slot and are read here as raw
// bytes from the app's own origin, sparing base64 inside JSON (4-8x slower, and past the
// engine's string limit for bodies above ~384 MiB). XHR: fetch() cannot use the app's scheme.
// Read as a Blob, the engine keeps the bytes outside the page until they are copied once into
// a buffer of their final size; an ArrayBuffer read holds the engine's growing response
// buffer and the copy made from it at once (about 2.9 x the body in the page against 1.1 x).
export function readBodySlot(slot: string): Promise<Uint8Array> {
  return new Promise<Blob>((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open('GET', `/__body/${encodeURIComponent(slot)}`);
    xhr.responseType = 'blob';
    xhr.onload = () => {
      if (xhr.status === 200 && xhr.response instanceof Blob) {
        resolve(xhr.response);
      } else {
        reject(new Error(`response body could not be read (status ${xhr.status})`));
      }
    };
    xhr.onerror = () => reject(new Error('response body could not be read'));
    xhr.send();
  })
    .then((blob) =>
      blob.arrayBuffer().catch(() => {
        throw new Error('response body could not be read');
      }),
    )
    .then((buffer) => new Uint8Array(buffer));
}
