// One notice as the feed lists it, and the few readings of a notice the stores need. Appliances
// put the same field either on the notice or in its `data` object, and ids may come as text.
export type Notice = Record<string, unknown>;

export interface FeedEntry {
  // Made by the page: notices without an id still need a stable row key.
  id: string;
  receivedAt: number;
  // "history" for REST pages, else the MQTT topic.
  topic: string;
  payload: Notice;
  deviceUuid?: string;
}

export const isNotice = (v: unknown): v is Notice =>
  !!v && typeof v === 'object' && !Array.isArray(v);

export function noticeField(notice: Notice, name: string): unknown {
  const own = notice[name];
  if (own !== undefined && own !== null && own !== '') return own;
  return isNotice(notice.data) ? notice.data[name] : undefined;
}

// A numeric id, or null: only those can be marked seen on the appliance.
export function noticeId(notice: Notice): number | null {
  const raw = notice.id;
  if (typeof raw === 'number') return Number.isFinite(raw) ? raw : null;
  if (typeof raw === 'string' && /^\d+$/.test(raw.trim())) return Number(raw.trim());
  return null;
}

export function cameraIdOf(notice: Notice): string | null {
  const raw = notice.camera ?? (isNotice(notice.data) ? notice.data.camera_id : undefined);
  if (typeof raw === 'number' || (typeof raw === 'string' && raw !== '')) return String(raw);
  if (isNotice(raw) && (typeof raw.id === 'number' || typeof raw.id === 'string'))
    return String(raw.id);
  return null;
}

// The key a live notice without an id is matched by when the REST page brings it again.
export function matchKey(notice: Notice): string {
  const type = typeof notice.notice_type === 'string' ? notice.notice_type : '';
  const when = typeof notice.datetime === 'string' ? notice.datetime : '';
  return `${cameraIdOf(notice) ?? ''}|${type}|${when}`;
}

export function eventTime(entry: Pick<FeedEntry, 'payload' | 'receivedAt'>): number {
  const when = entry.payload.datetime;
  if (typeof when === 'string' || typeof when === 'number') {
    const ms = new Date(when).getTime();
    if (Number.isFinite(ms)) return ms;
  }
  return entry.receivedAt;
}

// Anything that is not an object (a bare text, a list) is kept as a notice with no fields: the
// row says the appliance sent nothing readable rather than dropping it unseen.
export const asNotice = (v: unknown): Notice => (isNotice(v) ? v : {});

export const newEntryId = (): string => crypto.randomUUID();
