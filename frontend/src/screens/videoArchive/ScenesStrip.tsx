import type { MouseEvent } from 'react';
import { t } from '../../core/i18n';
import type { Notice } from '../../core/stores/feedEntry';
import { Spinner } from '../../core/ui/kit';
import type { RecordingSpan } from '../../media/playback/RecordingPlayer';
import { clockText } from '../../media/playback/recorderTime';
import { noticeRuns, sceneRuns, spanTicks, type Run, type SceneMark } from './scenes';
import { classColour, stripFraction } from './timeline';

const pct = (f: number) => `${(f * 100).toFixed(3)}%`;
const MAX_LANES = 5;

// What happened in the played span: one lane per object class (scenes merged into runs) and a
// lane of the notices of the chosen rule. A click seeks there.
export function ScenesStrip({
  span,
  scenes,
  notices,
  rule,
  rules,
  onRule,
  order,
  className: classNameOf,
  position,
  onSeek,
}: {
  span: RecordingSpan;
  scenes: readonly SceneMark[] | null;
  notices: readonly Notice[];
  rule: string;
  rules: { value: string; label: string }[];
  onRule: (rule: string) => void;
  order: readonly number[];
  className: (id: number) => string;
  position: Date | null;
  onSeek: (at: Date) => void;
}) {
  const frac = (d: Date) => stripFraction(d, span.start, span.end);
  const runs = scenes ? sceneRuns(scenes) : [];
  const lanes = [...new Set(runs.map((r) => r.group))]
    .sort((a, b) => {
      const ia = order.indexOf(a);
      const ib = order.indexOf(b);
      return (ia < 0 ? 1e6 + a : ia) - (ib < 0 ? 1e6 + b : ib);
    })
    .slice(0, MAX_LANES);
  const inSpan = (r: Run) => r.to > span.start && r.from < span.end;
  const marks = noticeRuns(notices, rule).filter(inSpan);
  const seek = (e: MouseEvent<HTMLDivElement>) => {
    const rect = e.currentTarget.getBoundingClientRect();
    const f = Math.min(1, Math.max(0, (e.clientX - rect.left) / rect.width));
    onSeek(new Date(span.start.getTime() + f * (span.end.getTime() - span.start.getTime())));
  };
  const lane = (key: string, label: string, items: Run[], colour: (r: Run) => string) => (
    <div className="va-lane" key={key}>
      <span className="va-lane-label" title={label}>
        {label}
      </span>
      <div className="va-lane-strip" onClick={seek} role="presentation">
        {items.map((r) => (
          <span
            key={`${r.group}-${r.from.getTime()}`}
            className="va-lane-run"
            style={{
              left: pct(frac(r.from)),
              width: pct(Math.max(0.004, frac(r.to) - frac(r.from))),
              background: colour(r),
            }}
            title={`${clockText(r.from)} – ${clockText(r.to)}`}
          />
        ))}
        {position && <span className="va-head" style={{ left: pct(frac(position)) }} />}
      </div>
    </div>
  );
  return (
    <section className="va-scenes" aria-label={t('arch_scenes_label')}>
      <div className="va-scenes-head">
        <strong>{t('arch_scenes_title')}</strong>
        <label className="va-field va-field-inline">
          <span>{t('arch_scenes_notices')}</span>
          <select value={rule} onChange={(e) => onRule(e.target.value)}>
            <option value="">{t('arch_any_rule')}</option>
            {rules.map((r) => (
              <option key={r.value} value={r.value}>
                {r.label}
              </option>
            ))}
          </select>
        </label>
      </div>
      <div className="va-lane va-lane-ticks">
        <span className="va-lane-label" />
        <div className="va-lane-strip va-lane-axis">
          <span className="va-axis-end">{clockText(span.start)}</span>
          {/* The two ends carry their own labels; ticks too close to them would run into them. */}
          {spanTicks(span.start, span.end)
            .filter((d) => frac(d) > 0.15 && frac(d) < 0.85)
            .map((d) => (
              <span key={d.getTime()} className="va-axis-tick" style={{ left: pct(frac(d)) }}>
                {clockText(d).slice(0, 5)}
              </span>
            ))}
          <span className="va-axis-end va-axis-last">{clockText(span.end)}</span>
        </div>
      </div>
      {scenes === null ? (
        <div className="va-scenes-wait" role="status">
          <Spinner size={14} /> {t('arch_scenes_loading')}
        </div>
      ) : lanes.length === 0 ? (
        <p className="va-scenes-none">{t('arch_scenes_none')}</p>
      ) : (
        lanes.map((id) =>
          lane(
            `c${id}`,
            classNameOf(id),
            runs.filter((r) => r.group === id && inSpan(r)),
            () => classColour(id, order),
          ),
        )
      )}
      {lane('notices', t('arch_scenes_notices'), marks, () => 'var(--warning)')}
    </section>
  );
}
