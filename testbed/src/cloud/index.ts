import { createServer } from 'node:http';
import { WebSocketServer } from 'ws';
import { closeServer, listen, LOOPBACK, sendJson } from './http-util.ts';
import { accountApi, type IceConfig } from './account-api.ts';
import { acceptDeviceSocket, CLOSE_AUTH_REJECTED, DEVICE_SOCKET_PATH } from './device-socket.ts';
import { ApplianceRegistry } from './registry.ts';
import { DeviceAuthBroker, type AccountLogin } from './device-auth.ts';
import { SignallingHub } from './signalling-hub.ts';
import type { TokenVerifier } from './token-verifier.ts';
import { acceptUserSocket, USER_SOCKET_PATH, verifyUserToken } from './user-socket.ts';

export type { IceConfig } from './account-api.ts';

export const ICE_FAULTS = ['none', 'error'] as const;
export type IceFault = (typeof ICE_FAULTS)[number];
export { ApplianceRegistry } from './registry.ts';
export { jwksVerifier } from './token-verifier.ts';
export { DeviceAuthBroker, type CloudPairingPort } from './device-auth.ts';

export interface CloudOptions {
  port?: number;
  verifyToken: TokenVerifier;
  ice?: IceConfig;
  registry?: ApplianceRegistry;
  /** Checks an account login on the page that confirms an appliance link. */
  accountLogin?: AccountLogin;
}

export interface CloudServer {
  /** Account API base ("LUMENO_URL"), ending with "/". */
  apiUrl: string;
  /** Socket base ("LUMENO_URL_WSS"), ending with "/". */
  socketUrl: string;
  /** Path of the appliance endpoint below the socket base ("LUMENO_URL_WSS_DEVICE_PATH"). */
  devicePath: string;
  registry: ApplianceRegistry;
  hub: SignallingHub;
  /** Linking appliances to accounts: give it to an appliance as its cloud pairing port. */
  deviceAuth: DeviceAuthBroker;
  setIce(config: IceConfig): void;
  /** Close code for user sockets whose token is rejected: 4001 (default) or 4401. */
  setRejectCode(code: number): void;
  /** Answer the next `count` user-socket upgrades with 503, so those sockets close without ever opening. */
  refuseUserUpgrades(count: number): void;
  /** Make GET "servers/" fail with 500 ("error") or answer normally ("none"). */
  setIceFault(fault: IceFault): void;
  stop(): Promise<void>;
}

const API_PREFIX = '/api/';
const PAIR_PATH = '/pair/';
const SOCKET_PREFIX = '/ws/';

export async function startCloud(options: CloudOptions): Promise<CloudServer> {
  const registry = options.registry ?? new ApplianceRegistry();
  let ice: IceConfig = options.ice ?? { stun: [], turn: [] };
  let rejectCode = CLOSE_AUTH_REJECTED;
  let upgradesToRefuse = 0;
  let iceFault: IceFault = 'none';
  const hub = new SignallingHub(registry, options.verifyToken);
  const api = accountApi(registry, options.verifyToken, () => ice);
  const deviceAuth = new DeviceAuthBroker(registry, options.accountLogin ?? (() => undefined));

  const server = createServer((req, res) => {
    const path = (req.url ?? '/').split('?')[0]!;
    if (path === PAIR_PATH) {
      deviceAuth.handlePage(req, res).catch((error: unknown) => {
        console.error('cloud: pairing page failed', error);
        if (!res.headersSent) sendJson(res, 500, { detail: 'Server error.' });
      });
      return;
    }
    if (!path.startsWith(API_PREFIX)) return sendJson(res, 404, { detail: 'Not found.' });
    if (iceFault === 'error' && path === `${API_PREFIX}servers/`) {
      return sendJson(res, 500, { detail: 'Server error.' });
    }
    api(req, res, path.slice(API_PREFIX.length)).catch((error: unknown) => {
      console.error('cloud: request failed', error);
      if (!res.headersSent) sendJson(res, 500, { detail: 'Server error.' });
    });
  });
  const sockets = new WebSocketServer({ noServer: true, maxPayload: 1 << 20 });
  server.on('upgrade', (req, socket, head) => {
    const url = new URL(req.url ?? '/', 'http://cloud');
    const route = url.pathname.startsWith(SOCKET_PREFIX)
      ? url.pathname.slice(SOCKET_PREFIX.length)
      : '';
    if (route === DEVICE_SOCKET_PATH) {
      sockets.handleUpgrade(req, socket, head, (ws) =>
        acceptDeviceSocket(hub, registry, ws, url.searchParams),
      );
      return;
    }
    if (route === USER_SOCKET_PATH) {
      if (upgradesToRefuse > 0) {
        upgradesToRefuse--;
        socket.end(
          'HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n',
        );
        return;
      }
      void verifyUserToken(options.verifyToken, url.searchParams).then((claims) => {
        if (socket.destroyed) return;
        sockets.handleUpgrade(req, socket, head, (ws) =>
          acceptUserSocket(hub, claims, ws, rejectCode),
        );
      });
      return;
    }
    socket.end('HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
  });
  const port = await listen(server, options.port ?? 0);
  deviceAuth.pageBase = `http://${LOOPBACK}:${port}${PAIR_PATH}`;

  return {
    apiUrl: `http://${LOOPBACK}:${port}${API_PREFIX}`,
    socketUrl: `ws://${LOOPBACK}:${port}${SOCKET_PREFIX}`,
    devicePath: DEVICE_SOCKET_PATH,
    registry,
    hub,
    deviceAuth,
    setIce(config) {
      ice = config;
    },
    setRejectCode(code) {
      rejectCode = code;
    },
    refuseUserUpgrades(count) {
      upgradesToRefuse = count;
    },
    setIceFault(fault) {
      iceFault = fault;
    },
    async stop() {
      hub.closeAll();
      sockets.close();
      await closeServer(server);
    },
  };
}
