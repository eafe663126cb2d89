import { t } from '../../core/i18n';

export interface NetInterface {
  code: string;
  type: string;
  mode: string;
  dhcp: boolean | null;
  ip: string;
  mask: string;
  gateway: string;
  dns: string[];
  mac: string;
  primary: boolean;
  connected: boolean;
  ssid: string;
  kind: 'ethernet' | 'wireless' | 'other';
}

export interface NetStatus {
  externalIp: string;
  interfaces: NetInterface[];
}

export interface WifiNetwork {
  ssid: string;
  bssid: string;
  level: number | null;
  channel: string;
  encrypted: boolean;
  connected: boolean;
}

const text = (v: unknown): string =>
  typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '';
const record = (v: unknown): Record<string, unknown> =>
  v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};

function kindOf(type: string, code: string): NetInterface['kind'] {
  const ty = type.toLowerCase();
  if (ty === 'ethernet' || ty === 'eth' || /^(en|eth)/.test(code)) return 'ethernet';
  if (ty === 'wlan' || ty === 'wifi' || code.startsWith('wl')) return 'wireless';
  return 'other';
}

export function statusOf(data: unknown): NetStatus {
  const s = record(data);
  const primaryCode = text(s['primary_gateway']);
  const list = Array.isArray(s['interfaces']) ? s['interfaces'] : [];
  return {
    externalIp: text(s['external_ip']),
    interfaces: list.map(record).map((i) => {
      const code = text(i['code']);
      const type = text(i['type']);
      const ip = text(i['ip']);
      const dns = i['dns'];
      return {
        code,
        type,
        mode: text(i['mode']),
        dhcp: typeof i['dhcp'] === 'boolean' ? i['dhcp'] : null,
        ip,
        mask: text(i['mask']),
        gateway: text(i['gateway']),
        dns: Array.isArray(dns) ? dns.map(text).filter(Boolean) : text(dns) ? [text(dns)] : [],
        mac: text(i['mac']),
        primary: i['primary'] === true || (code !== '' && code === primaryCode),
        connected: i['connected'] !== false && ip !== '',
        ssid: text(i['ssid']) || text(record(i['wifi_status'])['ssid']),
        kind: kindOf(type, code),
      };
    }),
  };
}

export function networksOf(data: unknown): WifiNetwork[] {
  const list = Array.isArray(data)
    ? data
    : Array.isArray(record(data)['results'])
      ? (record(data)['results'] as unknown[])
      : [];
  return list.map(record).map((n) => {
    const level = Number(n['signal_level']);
    return {
      ssid: text(n['ssid']),
      bssid: text(n['bssid']),
      level:
        n['signal_level'] === undefined ||
        n['signal_level'] === null ||
        n['signal_level'] === '' ||
        !Number.isFinite(level)
          ? null
          : level,
      channel: text(n['channel']),
      encrypted: n['encrypted'] === true,
      connected: n['connected'] === true,
    };
  });
}

// Connected first, then strongest first; an unknown level counts as very weak.
export function sortNetworks(list: readonly WifiNetwork[]): WifiNetwork[] {
  return [...list].sort(
    (a, b) => Number(b.connected) - Number(a.connected) || (b.level ?? -100) - (a.level ?? -100),
  );
}

export function signalBars(level: number | null): number {
  if (level === null || !Number.isFinite(level)) return 0;
  if (level >= -55) return 4;
  if (level >= -65) return 3;
  if (level >= -75) return 2;
  if (level >= -85) return 1;
  return 0;
}

// Only the shape is checked; the appliance judges the numbers.
export const isAddress = (v: string) => /^\d{1,3}(\.\d{1,3}){3}$/.test(v.trim());

export function splitDns(v: string): string[] {
  return v.split(/[,\s]+/).filter(Boolean);
}

export interface EthernetForm {
  dhcp: boolean;
  ip: string;
  mask: string;
  gateway: string;
  dns: string;
  primary: boolean;
}

export type EthernetErrors = Partial<Record<'ip' | 'mask' | 'gateway', string>>;

export function ethernetErrors(f: EthernetForm): EthernetErrors {
  if (f.dhcp) return {};
  const e: EthernetErrors = {};
  if (f.ip.trim() === '') e.ip = t('net_ip_required');
  else if (!isAddress(f.ip)) e.ip = t('net_ip_invalid');
  if (f.mask.trim() === '') e.mask = t('net_mask_required');
  else if (!isAddress(f.mask)) e.mask = t('net_mask_invalid');
  if (f.gateway.trim() !== '' && !isAddress(f.gateway)) e.gateway = t('net_gateway_invalid');
  return e;
}

export function ethernetBody(code: string, f: EthernetForm): Record<string, unknown> {
  const body: Record<string, unknown> = { code, dhcp: f.dhcp, primary: f.primary };
  if (!f.dhcp) {
    body['ip'] = f.ip.trim();
    body['mask'] = f.mask.trim();
    if (f.gateway.trim() !== '') body['gateway'] = f.gateway.trim();
  }
  const dns = splitDns(f.dns);
  if (dns.length) body['dns'] = dns;
  return body;
}

// "HTTP <status>" and what the appliance said about it.
export function callFailure(status: number, data: unknown, raw: string): string {
  const d = record(data);
  const said = text(d['detail']) || text(d['error']) || raw.slice(0, 200);
  return said ? `HTTP ${status} · ${said}` : `HTTP ${status}`;
}

export function isRefusalText(status: number | null, error: string): boolean {
  if (status === 401 || status === 403) return true;
  return /(?:^|\D)(?:HTTP\s*)?40[13](?:\D|$)|forbidden|permission denied|not have permission/i.test(
    error,
  );
}
