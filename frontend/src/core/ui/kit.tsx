import { useId, type ButtonHTMLAttributes, type InputHTMLAttributes, type ReactNode } from 'react';
import { Icon, type IconName } from './Icon';

type ButtonVariant = 'primary' | 'secondary' | 'ghost' | 'danger';

export function Button({
  variant = 'primary',
  size = 'md',
  icon,
  iconAfter,
  busy = false,
  children,
  className,
  disabled,
  ...rest
}: ButtonHTMLAttributes<HTMLButtonElement> & {
  variant?: ButtonVariant;
  size?: 'sm' | 'md' | 'lg';
  icon?: IconName;
  iconAfter?: IconName;
  busy?: boolean;
}) {
  const classes = ['btn', `btn-${variant}`, `btn-${size}`, className].filter(Boolean).join(' ');
  return (
    <button
      type="button"
      className={classes}
      disabled={disabled || busy}
      aria-busy={busy || undefined}
      {...rest}
    >
      {busy ? <Spinner size={16} /> : icon ? <Icon name={icon} size={18} /> : null}
      {children !== undefined && <span className="btn-label">{children}</span>}
      {iconAfter && !busy ? <Icon name={iconAfter} size={18} /> : null}
    </button>
  );
}

export function Spinner({ size = 24, label }: { size?: number; label?: string }) {
  return (
    <span
      className="spinner"
      role={label ? 'status' : undefined}
      aria-label={label}
      style={{ width: size, height: size }}
    />
  );
}

export function TextField({
  label,
  trailing,
  className,
  ...rest
}: InputHTMLAttributes<HTMLInputElement> & { label?: string; trailing?: ReactNode }) {
  const id = useId();
  return (
    <label className={['field', className].filter(Boolean).join(' ')} htmlFor={rest.id ?? id}>
      {label && <span className="field-label">{label}</span>}
      <span className="field-box">
        <input id={rest.id ?? id} className="field-input" {...rest} />
        {trailing}
      </span>
    </label>
  );
}

export function Switch({
  checked,
  onChange,
  label,
  disabled,
}: {
  checked: boolean;
  onChange: (next: boolean) => void;
  label: string;
  disabled?: boolean;
}) {
  return (
    <label className="switch">
      <input
        type="checkbox"
        role="switch"
        checked={checked}
        disabled={disabled}
        onChange={(e) => onChange(e.target.checked)}
      />
      <span className="switch-track" aria-hidden="true">
        <span className="switch-thumb" />
      </span>
      <span className="switch-label">{label}</span>
    </label>
  );
}

export function Select<T extends string>({
  value,
  options,
  onChange,
  label,
}: {
  value: T;
  options: ReadonlyArray<{ value: T; label: string }>;
  onChange: (v: T) => void;
  label?: string;
}) {
  const id = useId();
  return (
    <label className="field" htmlFor={id}>
      {label && <span className="field-label">{label}</span>}
      <span className="field-box select-box">
        <select
          id={id}
          className="field-input"
          value={value}
          onChange={(e) => onChange(e.target.value as T)}
        >
          {options.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
        <Icon name="chevronDown" size={16} className="select-chevron" />
      </span>
    </label>
  );
}

export function Card({
  children,
  className,
  title,
}: {
  children: ReactNode;
  className?: string;
  title?: string;
}) {
  return (
    <section className={['card', className].filter(Boolean).join(' ')}>
      {title && <h3 className="card-title">{title}</h3>}
      {children}
    </section>
  );
}

export function Pill({
  children,
  tone = 'neutral',
}: {
  children: ReactNode;
  tone?: 'neutral' | 'accent' | 'danger' | 'success';
}) {
  return <span className={`pill pill-${tone}`}>{children}</span>;
}

export function EmptyState({
  icon = 'info',
  title,
  hint,
  action,
}: {
  icon?: IconName;
  title: string;
  hint?: string;
  action?: ReactNode;
}) {
  return (
    <div className="state">
      <span className="state-icon">
        <Icon name={icon} size={28} />
      </span>
      <h2 className="state-title">{title}</h2>
      {hint && <p className="state-hint">{hint}</p>}
      {action}
    </div>
  );
}

export function ErrorState({
  title,
  hint,
  action,
}: {
  title: string;
  hint?: string;
  action?: ReactNode;
}) {
  return (
    <div className="state state-error" role="alert">
      <span className="state-icon">
        <Icon name="warning" size={28} />
      </span>
      <h2 className="state-title">{title}</h2>
      {hint && <p className="state-hint">{hint}</p>}
      {action}
    </div>
  );
}
