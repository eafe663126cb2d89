import { observer } from 'mobx-react-lite';
import { useState, type ReactNode } from 'react';
import { t } from '../../core/i18n';
import { EmptyState, Spinner } from '../../core/ui/kit';
import { useAppliance, useChosenAppliance, type ApplianceHandle } from './useAppliance';

// Shows the screen's content once the appliance answers and keeps it while the link drops
// for a moment (a network change does that), with a notice on top.
export const ApplianceFrame = observer(function ApplianceFrame({
  children,
}: {
  children: (api: ApplianceHandle) => ReactNode;
}) {
  const uuid = useChosenAppliance();
  if (!uuid) return <EmptyState icon="appliance" title={t('arch_connect_first')} />;
  return <Linked uuid={uuid}>{children}</Linked>;
});

function Linked({
  uuid,
  children,
}: {
  uuid: string;
  children: (api: ApplianceHandle) => ReactNode;
}) {
  const handle = useAppliance(uuid);
  // Once the content has shown, a drop keeps it (and what was typed) on screen.
  const [seen, setSeen] = useState(false);
  if (handle.online && !seen) setSeen(true);
  if (!seen && !handle.online) return <WaitingOnline />;
  return (
    <>
      {!handle.online && (
        <div className="frame-waiting" role="status">
          <Spinner size={16} />
          <span>{t('net_waiting_online')}</span>
        </div>
      )}
      {children(handle)}
    </>
  );
}

export function WaitingOnline() {
  return (
    <div className="state" role="status">
      <Spinner size={28} />
      <p className="state-hint">{t('net_waiting_online')}</p>
    </div>
  );
}
