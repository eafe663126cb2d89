import { playlistSpan, type Span } from './recorderTime';

export interface PartSpot {
  part: number;
  offsetSeconds: number;
}

interface Bounds {
  start: Date;
  end: Date;
}

// Which part of a played span holds a moment, and how far into it. Parts say their span in
// their names; without that the moment is placed by its share of the whole span.
export function locateInParts(
  playlists: readonly string[],
  at: Date,
  whole: Bounds,
): PartSpot | null {
  if (!playlists.length) return null;
  const t = at.getTime();
  const spans = playlists.map(playlistSpan);
  for (let i = 0; i < spans.length; i++) {
    const s = spans[i];
    if (s && t >= s.from.getTime() && t < s.to.getTime())
      return { part: i, offsetSeconds: (t - s.from.getTime()) / 1000 };
  }
  if (spans.every((s): s is Span => s !== null)) {
    // Between or beyond the parts: the next part that starts after it, else the last one's end.
    const next = spans.findIndex((s) => s.from.getTime() >= t);
    if (next >= 0) return { part: next, offsetSeconds: 0 };
    const last = spans.length - 1;
    return {
      part: last,
      offsetSeconds: (spans[last]!.to.getTime() - spans[last]!.from.getTime()) / 1000,
    };
  }
  const total = whole.end.getTime() - whole.start.getTime();
  if (total <= 0) return { part: 0, offsetSeconds: 0 };
  const share = Math.min(1, Math.max(0, (t - whole.start.getTime()) / total));
  const exact = share * playlists.length;
  const part = Math.min(playlists.length - 1, Math.floor(exact));
  return { part, offsetSeconds: ((exact - part) * total) / playlists.length / 1000 };
}

// The moment a position inside a part shows; by share of the span when the name does not say.
export function partOffsetTime(
  playlist: string,
  offsetSeconds: number,
  durationSeconds: number,
  whole: Bounds,
): Date | null {
  const s = playlistSpan(playlist);
  if (s) return new Date(s.from.getTime() + offsetSeconds * 1000);
  if (!Number.isFinite(durationSeconds) || durationSeconds <= 0) return null;
  const total = whole.end.getTime() - whole.start.getTime();
  return new Date(whole.start.getTime() + (offsetSeconds / durationSeconds) * total);
}
