/** MQTT topic filter matching ("+" one level, "#" the rest). */
export function topicMatches(filter: string, topic: string): boolean {
  const f = filter.split('/');
  const t = topic.split('/');
  for (let i = 0; i < f.length; i++) {
    if (f[i] === '#') return true;
    if (i >= t.length) return false;
    if (f[i] !== '+' && f[i] !== t[i]) return false;
  }
  return f.length === t.length;
}

export interface EventsFilter {
  importance_level?: number;
  include_upper_level?: boolean;
}

/** Whether a notice passes a subscription's events filter; payloads that are not notices always pass. */
export function passesEventsFilter(filter: EventsFilter | undefined, payload: Buffer): boolean {
  if (!filter) return true;
  let level: unknown;
  try {
    level = (JSON.parse(payload.toString('utf8')) as Record<string, unknown>)['importance_level'];
  } catch {
    return true;
  }
  if (typeof level !== 'number') return true;
  const wanted = filter.importance_level ?? 0;
  return filter.include_upper_level ? level >= wanted : level === wanted;
}
