import { cameraIdOf, noticeField, type Notice } from '../../core/stores/feedEntry';
import { underscoreForm } from '../playback/recorderTime';
import { isRecorded, noticeType } from './noticeText';

export interface RowActions {
  report: boolean;
  play: boolean;
  video: boolean;
  live: boolean;
  talk: boolean;
}

export interface NoticeSpan {
  start: Date;
  end: Date;
}

const timeOf = (v: unknown): number | null => {
  if (typeof v !== 'string' && typeof v !== 'number') return null;
  const ms = new Date(v).getTime();
  return Number.isFinite(ms) ? ms : null;
};

// When the object was first and last seen, each falling back to the notice's own time.
function seenTimes(n: Notice): { first: number | null; last: number | null } {
  const base = timeOf(n.datetime);
  return {
    first: timeOf(noticeField(n, 'object_first_seen')) ?? base,
    last: timeOf(noticeField(n, 'object_last_seen')) ?? base,
  };
}

// A snapshot report needs a detection that lasted: its end notice with two different times.
function hasReportSpan(n: Notice): boolean {
  const first = timeOf(noticeField(n, 'object_first_seen'));
  const last = timeOf(noticeField(n, 'object_last_seen'));
  return first !== null && last !== null && first !== last;
}

export function rowActions(n: Notice): RowActions {
  const type = noticeType(n);
  const camera = cameraIdOf(n) !== null;
  const recorded = isRecorded(n) && typeof n.datetime === 'string' && timeOf(n.datetime) !== null;
  return {
    report:
      (type === 'OBJECT_DISAPPEARED' || type === 'OBJECT_MOTION_STOPPED') &&
      camera &&
      hasReportSpan(n),
    play: recorded && camera,
    video: recorded && camera,
    live: camera,
    talk: camera,
  };
}

// The clip of a notice: five seconds either side of the detection, ten after a detection that
// has no length, so that a single moment still gives something to watch.
export function clipSpan(n: Notice): NoticeSpan | null {
  const { first, last } = seenTimes(n);
  if (first === null || last === null) return null;
  const end = Math.max(first, last);
  return { start: new Date(first - 5000), end: new Date(end + (first === last ? 10_000 : 5000)) };
}

export function reportSpan(n: Notice): NoticeSpan | null {
  const { first, last } = seenTimes(n);
  if (first === null || last === null) return null;
  return { start: new Date(first - 5000), end: new Date(Math.max(first, last) + 5000) };
}

// File names without extension: the extension follows the container actually saved.
export function exportBaseName(kind: 'video' | 'report', n: Notice): string {
  const camera = cameraIdOf(n) ?? 'unknown';
  const at = timeOf(n.datetime);
  const when = underscoreForm(new Date(at ?? Date.now()));
  return kind === 'report'
    ? `Desktop_report_camera${camera}_${when}`
    : `Desktop_camera${camera}_${when}`;
}
