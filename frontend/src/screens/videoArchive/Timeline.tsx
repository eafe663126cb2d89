import type { MouseEvent } from 'react';
import { t } from '../../core/i18n';
import type { RecordingSpan } from '../../media/playback/RecordingPlayer';
import { clockText } from '../../media/playback/recorderTime';
import { classColour, classesPresent, dayBounds, stripFraction, type Bucket } from './timeline';

const pct = (f: number) => `${(f * 100).toFixed(3)}%`;

// The day as one strip: recorded stretches, detections above them, the played span and the
// play head. A click plays the interval under it, or seeks when it falls inside the played span.
export function Timeline({
  day,
  buckets,
  playing,
  position,
  selection,
  onPick,
  onSeek,
}: {
  day: string;
  buckets: readonly Bucket[];
  playing: RecordingSpan | null;
  position: Date | null;
  selection: { a: number; b: number | null } | null;
  onPick: (index: number) => void;
  onSeek: (at: Date) => void;
}) {
  const bounds = dayBounds(day);
  if (!bounds) return null;
  const { start, end } = bounds;
  const classes = classesPresent(buckets);
  const maxCount = Math.max(
    1,
    ...buckets.map((b) => b.detections.reduce((n, d) => n + d.count, 0)),
  );
  const fracOf = (d: Date) => stripFraction(d, start, end);
  const selLo = selection ? Math.min(selection.a, selection.b ?? selection.a) : -1;
  const selHi = selection ? Math.max(selection.a, selection.b ?? selection.a) : -1;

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
      <div
        className="va-strip"
        role="group"
        aria-label={t('arch_timeline_label', { date: day })}
        onClick={click}
      >
        {Array.from({ length: 25 }, (_, h) => (
          <span
            key={h}
            className={`va-tick${h % 3 === 0 ? ' va-tick-major' : ''}`}
            style={{ left: pct(h / 24) }}
          >
            {h % 3 === 0 && h < 24 && (
              <span className="va-tick-label">{String(h).padStart(2, '0')}:00</span>
            )}
          </span>
        ))}
        {buckets.map((b, i) => {
          const left = fracOf(b.from);
          const width = Math.max(0, fracOf(b.to) - left);
          const total = b.detections.reduce((n, d) => n + d.count, 0);
          return (
            <span
              key={b.from.getTime()}
              className={[
                'va-bucket',
                b.recorded ? 'va-bucket-recorded' : '',
                i >= selLo && i <= selHi ? 'va-bucket-selected' : '',
              ].join(' ')}
              style={{ left: pct(left), width: pct(width) }}
              title={`${clockText(b.from)} – ${clockText(b.to)}${total ? ` · ${total}` : ''}`}
            >
              {total > 0 && (
                <span
                  className="va-detections"
                  style={{
                    height: `${Math.max(18, (total / maxCount) * 100)}%`,
                    background: classColour(b.detections[0]!.classId, classes),
                  }}
                />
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
        {classes.length > 0 && (
          <span className="va-legend-item">
            <span className="va-swatch" style={{ background: classColour(classes[0]!, classes) }} />{' '}
            {t('arch_detections')}
          </span>
        )}
      </div>
    </div>
  );
}
