import type { LocalDevice } from '../../core/native';
import type { DeviceRecord } from '../../core/stores/devices';

// Appliances older than this cannot link themselves to a cloud account.
export const PAIRING_MIN_FIRMWARE = '1.6.0';

const IPV4_SHAPE = /^\d{1,3}(\.\d{1,3}){3}$/;

function versionParts(version: string): number[] {
  return version
    .split('-')[0]
    .split('.')
    .map((p) => {
      const n = Number.parseInt(p, 10);
      return Number.isNaN(n) ? 0 : n;
    });
}

// Negative when a is older than b; a pre-release suffix after "-" does not count.
export function compareVersions(a: string, b: string): number {
  const x = versionParts(a);
  const y = versionParts(b);
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const d = (x[i] ?? 0) - (y[i] ?? 0);
    if (d !== 0) return d;
  }
  return 0;
}

export const canPairFirmware = (version: string) =>
  compareVersions(version, PAIRING_MIN_FIRMWARE) >= 0;

// Where to reach an announced device: its first IPv4 address, else its host name.
export function addressOf(d: LocalDevice): string {
  return d.addresses?.find((a) => IPV4_SHAPE.test(a)) ?? d.host ?? '';
}

export function macOf(d: LocalDevice): string {
  const key = Object.keys(d.txt ?? {}).find((k) => k.toLowerCase().includes('mac'));
  return key ? (d.txt?.[key] ?? '') : '';
}

export function firmwareOf(d: LocalDevice): string {
  const keys = Object.keys(d.txt ?? {}).filter((k) => k.toLowerCase().includes('version'));
  if (keys.length === 0) return '';
  const value = (d.txt?.[keys[keys.length - 1]] ?? '').replaceAll('"', '');
  return value === 'unknown' ? '0' : value;
}

export function announcesSerial(d: LocalDevice, serial: string): boolean {
  const wanted = serial.trim().toLowerCase();
  if (!wanted) return false;
  const has = (s: string | undefined | null) => !!s && s.toLowerCase().includes(wanted);
  return Object.values(d.txt ?? {}).some(has) || has(d.name) || has(d.host);
}

export function matchAccountAppliance(
  d: LocalDevice,
  appliances: readonly DeviceRecord[],
): DeviceRecord | undefined {
  return appliances.find((a) => !!a.serial_number && announcesSerial(d, a.serial_number));
}

export interface LanPresence {
  address: string;
  mac: string;
}

// Serial → where discovery saw that appliance on this LAN.
export function lanPresenceMap(
  found: readonly LocalDevice[],
  appliances: readonly DeviceRecord[],
): Map<string, LanPresence> {
  const map = new Map<string, LanPresence>();
  for (const a of appliances) {
    if (!a.serial_number) continue;
    const d = found.find((x) => announcesSerial(x, a.serial_number ?? ''));
    const address = d ? addressOf(d) : '';
    if (d && address) map.set(a.serial_number, { address, mac: macOf(d) });
  }
  return map;
}

// Discovery answers repeat themselves (several interfaces, announcements and replies); a
// device is one row per name and address.
export function dedupeDevices(list: readonly LocalDevice[]): LocalDevice[] {
  const seen = new Set<string>();
  return list.filter((d) => {
    const key = `${d.name}\u0000${addressOf(d)}`;
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

// A scan finds addresses; one already listed (by discovery or an earlier scan) stays as it is.
export function addScanned(
  current: readonly LocalDevice[],
  scanned: readonly LocalDevice[],
): { list: LocalDevice[]; added: number } {
  const known = new Set(current.map(addressOf).filter(Boolean));
  const fresh = scanned.filter((d) => {
    const a = addressOf(d);
    if (!a || known.has(a)) return false;
    known.add(a);
    return true;
  });
  return { list: [...current, ...fresh], added: fresh.length };
}

export function filterAppliances(list: readonly DeviceRecord[], query: string): DeviceRecord[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...list];
  return list.filter((d) =>
    [d.name, d.serial_number, d.uuid].some((v) => (v ?? '').toLowerCase().includes(q)),
  );
}

// The connect-by-IP field takes one plain IPv4 address; nothing is sent for anything else.
export function isPlainIPv4(text: string): boolean {
  if (!IPV4_SHAPE.test(text)) return false;
  return text.split('.').every((p) => Number(p) <= 255);
}

// The text of an error the way the list and the card show it.
export function errorMessage(err: unknown): string {
  const data = (err as { response?: { data?: unknown } } | null)?.response?.data;
  if (data && typeof data === 'object') {
    const d = data as Record<string, unknown>;
    for (const key of ['detail', 'error']) {
      if (typeof d[key] === 'string' && d[key]) return d[key];
    }
  }
  return err instanceof Error && err.message ? err.message : '';
}

export function statusOf(err: unknown): number | null {
  const s = (err as { response?: { status?: unknown } } | null)?.response?.status;
  return typeof s === 'number' ? s : null;
}
