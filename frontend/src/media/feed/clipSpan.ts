import { cameraIdOf, noticeField, type FeedEntry } from '../../core/stores/feedEntry';

// A notice's clip runs from five seconds before the object was first seen to five seconds
// after it was last seen; a notice without that span is centred on its own time.
export const spanOf = (entry: FeedEntry): { from: string; to: string } | null => {
  const n = entry.payload;
  const first = noticeField(n, 'object_first_seen');
  const last = noticeField(n, 'object_last_seen');
  const base = typeof n.datetime === 'string' ? Date.parse(n.datetime) : NaN;
  const start = typeof first === 'string' ? Date.parse(first) : base;
  const end = typeof last === 'string' ? Date.parse(last) : base;
  if (!Number.isFinite(start) || !Number.isFinite(end)) return null;
  return {
    from: new Date(start - 5000).toISOString(),
    to: new Date(Math.max(start, end) + 5000).toISOString(),
  };
};

// The video archive opens a recording from these query parameters.
export function clipQuery(entry: FeedEntry): string | null {
  const camera = cameraIdOf(entry.payload);
  const span = spanOf(entry);
  if (camera === null || !span) return null;
  return new URLSearchParams({ camera, from: span.from, to: span.to }).toString();
}
