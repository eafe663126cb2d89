import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { t } from '../../core/i18n';
import { Icon } from '../../core/ui/Icon';
import { Button, Spinner } from '../../core/ui/kit';
import { monthGrid, monthOf, shiftDay, shiftMonth } from './calendar';
import './calendar.css';

const monthTitle = (month: string) =>
  new Date(`${month}-15T12:00:00Z`).toLocaleDateString([], {
    month: 'long',
    year: 'numeric',
    timeZone: 'UTC',
  });

// Monday first, as the grid is laid out.
const weekdays = Array.from({ length: 7 }, (_, i) =>
  new Date(Date.UTC(2024, 0, 1 + i)).toLocaleDateString([], { weekday: 'short', timeZone: 'UTC' }),
);

export interface MonthCalendarProps {
  // The day the picker opens on and that shows as chosen.
  value: string;
  // Days chosen besides `value` (a multi-day selection).
  selected?: ReadonlySet<string>;
  marked: ReadonlySet<string>;
  // Null while the marks are still loading.
  markedLoading?: boolean;
  markedLabel: string;
  // Days after this cannot be picked.
  max?: string;
  onPick: (day: string) => void;
}

// A month of days with the ones holding recordings (or events) marked; arrow keys move by day
// and week, Page Up/Down by month.
export function MonthCalendar({
  value,
  selected,
  marked,
  markedLoading = false,
  markedLabel,
  max,
  onPick,
}: MonthCalendarProps) {
  const [month, setMonth] = useState(monthOf(value));
  const [focus, setFocus] = useState(value);
  const grid = useRef<HTMLDivElement>(null);
  const weeks = monthGrid(month);
  const last = max ?? '9999-12-31';

  useEffect(() => {
    grid.current?.querySelector<HTMLButtonElement>(`[data-day="${focus}"]`)?.focus();
  }, [focus, month]);

  const moveTo = (day: string) => {
    const target = day > last ? last : day;
    setFocus(target);
    if (monthOf(target) !== month) setMonth(monthOf(target));
  };
  const onKey = (e: KeyboardEvent) => {
    const by: Record<string, () => string> = {
      ArrowLeft: () => shiftDay(focus, -1),
      ArrowRight: () => shiftDay(focus, 1),
      ArrowUp: () => shiftDay(focus, -7),
      ArrowDown: () => shiftDay(focus, 7),
      PageUp: () => `${shiftMonth(monthOf(focus), -1)}-01`,
      PageDown: () => `${shiftMonth(monthOf(focus), 1)}-01`,
    };
    const next = by[e.key];
    if (!next) return;
    e.preventDefault();
    moveTo(next());
  };

  return (
    <div className="mcal">
      <div className="mcal-head">
        <Button
          variant="ghost"
          size="sm"
          icon="chevronLeft"
          aria-label={t('arch_cal_previous_month')}
          title={t('arch_cal_previous_month')}
          onClick={() => setMonth(shiftMonth(month, -1))}
        />
        <strong className="mcal-title" aria-live="polite">
          {monthTitle(month)}
        </strong>
        <Button
          variant="ghost"
          size="sm"
          icon="chevronRight"
          aria-label={t('arch_cal_next_month')}
          title={t('arch_cal_next_month')}
          disabled={`${shiftMonth(month, 1)}-01` > last}
          onClick={() => setMonth(shiftMonth(month, 1))}
        />
      </div>
      <div
        className="mcal-grid"
        role="grid"
        aria-label={monthTitle(month)}
        ref={grid}
        onKeyDown={onKey}
      >
        <div className="mcal-row" role="row">
          {weekdays.map((w) => (
            <span key={w} className="mcal-weekday" role="columnheader">
              {w}
            </span>
          ))}
        </div>
        {weeks.map((week) => (
          <div className="mcal-row" role="row" key={week[0]!.day}>
            {week.map((c) => {
              const isMarked = marked.has(c.day);
              const isChosen = c.day === value || selected?.has(c.day) === true;
              return (
                <span role="gridcell" key={c.day} aria-selected={isChosen}>
                  <button
                    type="button"
                    data-day={c.day}
                    className={[
                      'mcal-day',
                      c.inMonth ? '' : 'is-outside',
                      isMarked ? 'is-marked' : '',
                      isChosen ? 'is-chosen' : '',
                    ].join(' ')}
                    tabIndex={c.day === focus ? 0 : -1}
                    disabled={c.day > last}
                    aria-label={`${c.day}${isMarked ? `, ${markedLabel}` : ''}`}
                    onClick={() => {
                      setFocus(c.day);
                      onPick(c.day);
                    }}
                  >
                    {Number(c.day.slice(8))}
                  </button>
                </span>
              );
            })}
          </div>
        ))}
      </div>
      <div className="mcal-legend">
        {markedLoading ? (
          <>
            <Spinner size={12} /> {t('arch_cal_loading')}
          </>
        ) : (
          <>
            <span className="mcal-dot" /> {markedLabel}
          </>
        )}
      </div>
    </div>
  );
}

// The calendar behind a button that shows the chosen day; it closes on a pick, on Escape and
// on a click elsewhere.
export interface TypedDay {
  // The day as the user's date pattern writes it, and the pattern as a hint.
  text: string;
  pattern: string;
  parse: (text: string) => string | null;
  invalid: string;
}

export function CalendarPopover({
  label,
  buttonText,
  closeOnPick = true,
  typed,
  ...calendar
}: MonthCalendarProps & {
  label: string;
  buttonText: string;
  closeOnPick?: boolean;
  typed?: TypedDay;
}) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState<string | null>(null);
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const outside = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', outside);
    return () => document.removeEventListener('mousedown', outside);
  }, [open]);
  return (
    <div
      className="mcal-popover"
      ref={root}
      onKeyDown={(e) => {
        if (e.key === 'Escape' && open) {
          e.stopPropagation();
          setOpen(false);
          root.current?.querySelector<HTMLButtonElement>('.mcal-trigger')?.focus();
        }
      }}
    >
      <button
        type="button"
        className="mcal-trigger"
        aria-label={`${label}: ${buttonText}`}
        aria-expanded={open}
        aria-haspopup="dialog"
        onClick={() => {
          setText(null);
          setOpen(!open);
        }}
      >
        <Icon name="schedule" size={16} />
        <span>{buttonText}</span>
        <Icon name="chevronDown" size={14} />
      </button>
      {open && (
        <div className="mcal-popover-panel" role="dialog" aria-label={label}>
          {typed && (
            <form
              className="mcal-typed"
              onSubmit={(e) => {
                e.preventDefault();
                const day = typed.parse(text ?? typed.text);
                if (!day) return;
                calendar.onPick(day);
                setOpen(false);
              }}
            >
              <input
                className="mcal-typed-input"
                value={text ?? typed.text}
                placeholder={typed.pattern}
                aria-label={`${label} (${typed.pattern})`}
                aria-invalid={text !== null && !typed.parse(text)}
                onChange={(e) => setText(e.target.value)}
              />
              {text !== null && !typed.parse(text) && (
                <span className="mcal-typed-error">{typed.invalid}</span>
              )}
            </form>
          )}
          <MonthCalendar
            {...calendar}
            onPick={(day) => {
              calendar.onPick(day);
              if (closeOnPick) setOpen(false);
            }}
          />
        </div>
      )}
    </div>
  );
}
