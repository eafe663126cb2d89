import { observer } from 'mobx-react-lite';
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { t } from '../../core/i18n';
import { useStores } from '../../core/stores/context';
import { EmptyState, Spinner } from '../../core/ui/kit';
import type { ApplianceReply } from '../../link/applianceReply';
import type { RequestBody } from '../../link/bytes';
import { useConnection, useDevice } from '../../link/useDevice';

export type ApplianceRequest = (
  method: string,
  path: string,
  body?: RequestBody,
  timeoutMs?: number,
) => Promise<ApplianceReply>;

export interface ApplianceApi {
  uuid: string;
  request: ApplianceRequest;
  // False while the link is down; screens keep what the user typed and wait.
  online: boolean;
}

const connectedStates = new Set(['pc-connected', 'answered']);
const pollMs = 500;

// The appliance every settings screen works on: the one being looked at, else the one the
// start-up would open.
export function useChosenAppliance(): string | null {
  const { currentDeviceStore, devicesStore } = useStores();
  return currentDeviceStore.currentDeviceUuid ?? devicesStore.pickStartupDevice()?.uuid ?? null;
}

// Shows the screen's content once the appliance answers and keeps it while the link drops
// for a moment (a network change does that), with a notice on top.
export const ApplianceFrame = observer(function ApplianceFrame({
  children,
}: {
  children: (api: ApplianceApi) => ReactNode;
}) {
  const uuid = useChosenAppliance();
  if (!uuid) return <EmptyState icon="appliance" title={t('arch_connect_first')} />;
  return <Linked uuid={uuid}>{children}</Linked>;
});

function Linked({ uuid, children }: { uuid: string; children: (api: ApplianceApi) => ReactNode }) {
  useDevice(uuid);
  const connection = useConnection();
  const [online, setOnline] = useState(false);
  const [seen, setSeen] = useState(false);
  useEffect(() => {
    // The manager's state is plain data, not observable: it is sampled.
    const sample = () => {
      const m = connection.get().webRTC;
      const ok = m.deviceUuid === uuid && connectedStates.has(m.state);
      setOnline(ok);
      if (ok) setSeen(true);
    };
    sample();
    const timer = setInterval(sample, pollMs);
    return () => clearInterval(timer);
  }, [connection, uuid]);
  const request = useCallback<ApplianceRequest>(
    (method, path, body, timeoutMs) =>
      connection.get().webRTC.apiRequest(method, path, body, {}, timeoutMs),
    [connection],
  );
  if (!seen) return <WaitingOnline />;
  return (
    <>
      {!online && (
        <div className="frame-waiting" role="status">
          <Spinner size={16} />
          <span>{t('net_waiting_online')}</span>
        </div>
      )}
      {children({ uuid, request, online })}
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
