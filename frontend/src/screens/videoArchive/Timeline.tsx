import type { MouseEvent } from 'react';
import { t } from '../../core/i18n';
import type { RecordingSpan } from '../../media/playback/RecordingPlayer';
import { clockText } from '../../media/playback/recorderTime';
import { dayOf, dayStart, shiftDay } from './calendar';
import { classColour, recordedRuns, stripFraction, type Bucket } from './timeline';

const pct = (f: number) => `${(f * 100).toFixed(3)}%`;

interface Tick {
  at: Date;
  label: string | null;
  major: boolean;
}

const dayLabel = (day: string) =>
  new Date(`${day}T12:00:00Z`).toLocaleDateString([], {
    day: 'numeric',
    month: 'short',
    timeZone: 'UTC',
  });

// Hours across one day; days (labelled often enough to read, never crowded) across longer spans.
function ticksOf(start: Date, end: Date, zone: string | null): Tick[] {
  const hours = (end.getTime() - start.getTime()) / 3600_000;
  const out: Tick[] = [];
  if (hours <= 26) {
    for (let h = 0; h <= Math.ceil(hours); h++) {
      const at = new Date(start.getTime() + h * 3600_000);
      if (at > end) break;
      const major = h % 3 === 0;
      out.push({ at, major, label: major && at < end ? `${clockText(at).slice(0, 2)}:00` : null });
    }
    return out;
  }
  const days = hours / 24;
  const every = days <= 10 ? 1 : days <= 35 ? 5 : 14;
  let day = dayOf(start, zone);
  for (let n = 0; n < 400; n++, day = shiftDay(day, 1)) {
    const at = dayStart(day, zone);
    if (!at || at > end) break;
    if (at < start) continue;
    const labelled = n % every === 0;
    out.push({ at, major: labelled, label: labelled ? dayLabel(day) : null });
  }
  return out;
}

export interface TimelineGroups {
  // Class or rule ids by total count, as the legend lists them.
  order: readonly number[];
  name: (id: number) => string;
}

// A span as one strip: recorded stretches, counts per group stacked above them, the played span
// and the play head. A click picks the bucket under it, or seeks inside the played span.
export function Timeline({
  span,
  zone,
  buckets,
  groups,
  playing,
  position,
  selection,
  label,
  onPick,
  onSeek,
}: {
  span: { start: Date; end: Date };
  zone: string | null;
  buckets: readonly Bucket[];
  groups: TimelineGroups;
  playing: RecordingSpan | null;
  position: Date | null;
  selection: { a: number; b: number | null } | null;
  label: string;
  onPick: (index: number) => void;
  onSeek: (at: Date) => void;
}) {
  const { start, end } = span;
  const order = groups.order;
  const totalOf = (b: Bucket) => b.detections.reduce((n, d) => n + d.count, 0);
  const maxCount = Math.max(1, ...buckets.map(totalOf));
  const fracOf = (d: Date) => stripFraction(d, start, end);
  const selLo = selection ? Math.min(selection.a, selection.b ?? selection.a) : -1;
  const selHi = selection ? Math.max(selection.a, selection.b ?? selection.a) : -1;
  const rank = (id: number) => {
    const i = order.indexOf(id);
    return i < 0 ? order.length + id : i;
  };

  const click = (e: MouseEvent<HTMLDivElement>) => {
    const rect = e.currentTarget.getBoundingClientRect();
    const f = (e.clientX - rect.left) / rect.width;
    const at = new Date(start.getTime() + f * (end.getTime() - start.getTime()));
    if (!selection && playing && at >= playing.start && at < playing.end) {
      onSeek(at);
      return;
    }
    const i = buckets.findIndex((b) => at >= b.from && at < b.to);
    if (i >= 0) onPick(i);
  };

  return (
    <div className="va-timeline">
      <div className="va-strip" role="group" aria-label={label} onClick={click}>
        {ticksOf(start, end, zone).map((tick) => (
          <span
            key={tick.at.getTime()}
            className={`va-tick${tick.major ? ' va-tick-major' : ''}`}
            style={{ left: pct(fracOf(tick.at)) }}
          >
            {tick.label && <span className="va-tick-label">{tick.label}</span>}
          </span>
        ))}
        {recordedRuns(buckets).map((r) => (
          <span
            key={r.from.getTime()}
            className="va-run"
            style={{ left: pct(fracOf(r.from)), width: pct(fracOf(r.to) - fracOf(r.from)) }}
          />
        ))}
        {buckets.map((b, i) => {
          const left = fracOf(b.from);
          const width = Math.max(0, fracOf(b.to) - left);
          const total = totalOf(b);
          const stack = [...b.detections].sort((x, y) => rank(x.classId) - rank(y.classId));
          return (
            <span
              key={b.from.getTime()}
              data-recorded={b.recorded}
              data-from={b.from.toISOString()}
              className={['va-bucket', i >= selLo && i <= selHi ? 'va-bucket-selected' : ''].join(
                ' ',
              )}
              style={{ left: pct(left), width: pct(width) }}
              title={`${span.end.getTime() - span.start.getTime() > 26 * 3600_000 ? `${dayLabel(dayOf(b.from, zone))} ` : ''}${clockText(b.from)} – ${clockText(b.to)}${total ? ` · ${total}` : ''}`}
            >
              {total > 0 && (
                <span
                  className="va-detections"
                  style={{ height: `${Math.max(18, (total / maxCount) * 100)}%` }}
                >
                  {stack.map((d) => (
                    <span
                      key={d.classId}
                      style={{
                        flexGrow: d.count,
                        background: classColour(d.classId, order),
                      }}
                    />
                  ))}
                </span>
              )}
            </span>
          );
        })}
        {playing && (
          <span
            className="va-playing"
            style={{
              left: pct(fracOf(playing.start)),
              width: pct(Math.max(0.002, fracOf(playing.end) - fracOf(playing.start))),
            }}
          />
        )}
        {position && <span className="va-head" style={{ left: pct(fracOf(position)) }} />}
      </div>
      <div className="va-legend">
        <span className="va-legend-item">
          <span className="va-swatch va-swatch-recorded" /> {t('arch_recorded')}
        </span>
        {order.map((id) => (
          <span className="va-legend-item" key={id}>
            <span className="va-swatch" style={{ background: classColour(id, order) }} />
            {groups.name(id)}
          </span>
        ))}
      </div>
    </div>
  );
}
