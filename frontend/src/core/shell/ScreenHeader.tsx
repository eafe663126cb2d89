import type { ReactNode } from 'react';
import { Icon } from '../ui/Icon';

export function ScreenHeader({
  breadcrumb,
  title,
  status,
  context,
  actions,
}: {
  breadcrumb?: { label: string; onClick: () => void };
  title?: ReactNode;
  status?: ReactNode;
  context?: ReactNode;
  actions?: ReactNode;
}) {
  return (
    <header className="screen-header">
      <div className="screen-header-main">
        {breadcrumb && (
          <div className="screen-crumb">
            <button type="button" className="crumb-btn" onClick={breadcrumb.onClick}>
              {breadcrumb.label}
            </button>
            <Icon name="chevronRight" size={14} />
          </div>
        )}
        <div className="screen-title-row">
          {title && <h1 className="screen-title">{title}</h1>}
          {status}
        </div>
        {context && <div className="screen-context">{context}</div>}
      </div>
      {actions && <div className="screen-actions">{actions}</div>}
    </header>
  );
}
