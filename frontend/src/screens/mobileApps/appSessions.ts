export interface AppSession {
  registrationId: string;
  name: string;
  source: string;
  ip: string;
  lastLogin: string;
}

export interface MobileState {
  linked: boolean;
  email: string;
  sessions: AppSession[];
}

const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const record = (v: unknown): Record<string, unknown> =>
  v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};

export function mobileStateOf(data: unknown): MobileState {
  const d = record(data);
  const email = text(record(d['user'])['email']);
  const list = Array.isArray(d['sessions']) ? d['sessions'] : [];
  return {
    linked: d['is_connected'] === true && email !== '',
    email,
    sessions: list.map(record).map((s) => ({
      registrationId: text(s['registration_id']),
      name: text(s['name']),
      source: text(s['source']),
      ip: text(s['ip_address']),
      lastLogin: text(s['last_login']),
    })),
  };
}

const desktopWords = /desktop|macos|windows|linux|wui/i;

export const isDesktopSession = (s: Pick<AppSession, 'name' | 'source'>) =>
  desktopWords.test(s.source) || desktopWords.test(s.name);

// S9: only web addresses leave the app for the system browser.
export function isWebAddress(url: string): boolean {
  try {
    const p = new URL(url).protocol;
    return p === 'http:' || p === 'https:';
  } catch {
    return false;
  }
}

// What a failed sign-in answer shows: the start of its body, or the status.
export function loginFailure(status: number, data: unknown): string {
  if (data === null || data === undefined || data === '') return `HTTP ${status}`;
  return JSON.stringify(data).slice(0, 160);
}

// One rule for an appliance's name everywhere: the name unless it is empty or the serial.
export function applianceName(name: string, serial: string): string {
  return name !== '' && name !== serial ? name : serial;
}
