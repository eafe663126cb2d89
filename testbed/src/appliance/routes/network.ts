import type { ApplianceContext } from '../context.js';
import { detail, json, readJson, type Route } from '../http/types.js';

interface Iface {
  code: string;
  type: string;
  dhcp: boolean;
  ip: string;
  mask: string;
  gateway: string;
  dns: string[];
  mac: string;
  connected: boolean;
  ssid?: string;
}

interface WifiNetwork {
  ssid: string;
  bssid: string;
  signal_level: number;
  channel: number;
  encrypted: boolean;
}

const addressShape = /^\d{1,3}(\.\d{1,3}){3}$/;
const str = (v: unknown): string => (typeof v === 'string' ? v.trim() : '');

/**
 * The appliance's interfaces and the Wi-Fi networks it sees. Every change is answered first and
 * then takes the LAN listener down for a moment, as a real interface reconfiguration does.
 */
export function networkRoutes(ctx: ApplianceContext): Route[] {
  const lanIp = ctx.lanAddress ?? '192.168.1.50';
  const ifaces: Iface[] = [
    {
      code: 'eth0',
      type: 'ethernet',
      dhcp: true,
      ip: lanIp,
      mask: '255.255.255.0',
      gateway: '192.168.1.1',
      dns: ['192.168.1.1'],
      mac: '02:42:ac:11:00:02',
      connected: true,
    },
    {
      code: 'wlan0',
      type: 'wifi',
      dhcp: true,
      ip: '',
      mask: '',
      gateway: '',
      dns: [],
      mac: '02:42:ac:11:00:03',
      connected: false,
      ssid: '',
    },
  ];
  const networks: WifiNetwork[] = [
    { ssid: 'Office', bssid: 'a4:2b:b0:11:22:01', signal_level: -48, channel: 6, encrypted: true },
    {
      ssid: 'Warehouse',
      bssid: 'a4:2b:b0:11:22:02',
      signal_level: -67,
      channel: 11,
      encrypted: true,
    },
    { ssid: 'Guest', bssid: 'a4:2b:b0:11:22:03', signal_level: -79, channel: 1, encrypted: false },
    { ssid: '', bssid: 'a4:2b:b0:11:22:04', signal_level: -86, channel: 44, encrypted: true },
  ];
  let primary = 'eth0';
  const allowed = (username: string | undefined) =>
    !!ctx.users.find((u) => u.username === username)?.permissions.includes('network');
  const denied = () => detail(403, 'You do not have permission to perform this action.');
  const find = (code: string) => ifaces.find((i) => i.code === code);

  return [
    {
      method: 'GET',
      path: '/api/network/status/',
      handler: ({ principal }) =>
        allowed(principal?.username)
          ? json(200, {
              external_ip: '203.0.113.7',
              primary_gateway: primary,
              interfaces: ifaces.map((i) => ({
                ...i,
                ...(i.type === 'wifi' ? { wifi_status: { ssid: i.ssid ?? '' } } : {}),
              })),
            })
          : denied(),
    },
    {
      method: 'POST',
      path: '/api/network/ethernet/connect/',
      handler: ({ req, principal }) => {
        if (!allowed(principal?.username)) return denied();
        const body = readJson(req) ?? {};
        const iface = find(str(body['code']));
        if (!iface || iface.type !== 'ethernet') return json(400, { code: ['Unknown interface.'] });
        const dhcp = body['dhcp'] !== false;
        if (!dhcp) {
          const errors: Record<string, string[]> = {};
          for (const f of ['ip', 'mask'] as const)
            if (!addressShape.test(str(body[f]))) errors[f] = ['Enter a valid IPv4 address.'];
          if (body['gateway'] !== undefined && !addressShape.test(str(body['gateway'])))
            errors['gateway'] = ['Enter a valid IPv4 address.'];
          if (Object.keys(errors).length) return json(400, errors);
          iface.ip = str(body['ip']);
          iface.mask = str(body['mask']);
          iface.gateway = str(body['gateway']);
        }
        iface.dhcp = dhcp;
        if (Array.isArray(body['dns'])) iface.dns = body['dns'].map(String);
        if (body['primary'] === true) primary = iface.code;
        ctx.lanBlip();
        return json(200, { result: true });
      },
    },
    {
      method: 'GET',
      path: '/api/network/wifi/:code/',
      handler: ({ params, principal }) => {
        if (!allowed(principal?.username)) return denied();
        const iface = find(params['code'] ?? '');
        if (!iface || iface.type !== 'wifi') return detail(404, 'Not found.');
        return json(
          200,
          networks.map((n) => ({ ...n, connected: !!iface.ssid && n.ssid === iface.ssid })),
        );
      },
    },
    {
      method: 'POST',
      path: '/api/network/wifi/connect/',
      handler: ({ req, principal }) => {
        if (!allowed(principal?.username)) return denied();
        const body = readJson(req) ?? {};
        const iface = find(str(body['code']));
        if (!iface || iface.type !== 'wifi') return json(400, { code: ['Unknown interface.'] });
        const ssid = str(body['ssid']);
        const known = networks.find(
          (n) => n.ssid === ssid && (n.ssid !== '' || n.bssid === body['bssid']),
        );
        if (!ssid) return json(400, { ssid: ['This field is required.'] });
        if ((known?.encrypted ?? true) && str(body['key']).length < 8)
          return json(400, { detail: 'Authentication failed: wrong Wi-Fi password.' });
        Object.assign(iface, {
          ssid,
          ip: '192.168.50.23',
          mask: '255.255.255.0',
          gateway: '192.168.50.1',
          dns: ['192.168.50.1'],
          connected: true,
        });
        if (body['primary'] === true) primary = iface.code;
        ctx.lanBlip();
        return json(200, { result: true });
      },
    },
    {
      method: 'POST',
      path: '/api/network/wifi/disconnect/',
      handler: ({ req, principal }) => {
        if (!allowed(principal?.username)) return denied();
        const iface = find(str(readJson(req)?.['code']));
        if (!iface || iface.type !== 'wifi') return json(200, { result: false });
        Object.assign(iface, {
          ssid: '',
          ip: '',
          mask: '',
          gateway: '',
          dns: [],
          connected: false,
        });
        if (primary === iface.code) primary = 'eth0';
        ctx.lanBlip();
        return json(200, { result: true });
      },
    },
  ];
}
