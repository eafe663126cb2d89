import { useId, type ReactNode } from 'react';

// One setting: its name and an optional hint on the left, the control on the right. The control
// is labelled by the name and described by the hint, so it reads well on its own.
export function SettingsRow({
  label,
  hint,
  control,
}: {
  label: string;
  hint?: string;
  control: (ids: { labelledBy: string; describedBy?: string }) => ReactNode;
}) {
  const id = useId();
  const labelId = `${id}-label`;
  const hintId = hint ? `${id}-hint` : undefined;
  return (
    <div className="settings-row">
      <div className="settings-row-text">
        <span className="settings-row-label" id={labelId}>
          {label}
        </span>
        {hint && (
          <span className="settings-row-hint" id={hintId}>
            {hint}
          </span>
        )}
      </div>
      <div className="settings-row-control">
        {control({ labelledBy: labelId, describedBy: hintId })}
      </div>
    </div>
  );
}
