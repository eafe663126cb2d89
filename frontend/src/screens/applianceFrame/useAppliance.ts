import { useEffect, useMemo, useState } from 'react';
import { useStores } from '../../core/stores/context';
import type { ApplianceRequest } from '../../link/applianceTask';
import type { RequestBody } from '../../link/bytes';
import { useLink } from '../../link/context';
import { useConnection, useDevice } from '../../link/useDevice';

export interface ApplianceHandle {
  uuid: string;
  request: ApplianceRequest;
  // Requests can travel now (LAN session or open data channel). False while the link is
  // down; screens keep what the user typed and wait.
  online: boolean;
  // A direct LAN connection: polls may be quicker than over the cloud link.
  lan: boolean;
}

export const linkPollMs = 500;

// The appliance every settings screen works on: the one being looked at, else the one the
// start-up would open.
export function useChosenAppliance(): string | null {
  const { currentDeviceStore, devicesStore } = useStores();
  return currentDeviceStore.currentDeviceUuid ?? devicesStore.pickStartupDevice()?.uuid ?? null;
}

function readLinkState(
  connection: ReturnType<typeof useConnection>,
  localConnection: ReturnType<typeof useLink>['localConnection'],
  uuid: string,
) {
  const manager = connection.get().webRTC;
  return {
    online: manager.deviceUuid === uuid && manager.channelReady,
    lan: localConnection.isActiveFor(uuid),
  };
}

// Either road counts: a LAN session serves requests even while a cloud attempt started by
// another screen is still under way.
function useLinkState(uuid: string) {
  const connection = useConnection();
  const { localConnection } = useLink();
  // The link's state is plain data, not observable: it is sampled, the first time at once so
  // that a screen opened on a working link does not see it come up a moment later.
  const [state, setState] = useState(() => readLinkState(connection, localConnection, uuid));
  useEffect(() => {
    const sample = () => {
      const next = readLinkState(connection, localConnection, uuid);
      setState((prev) => (prev.online === next.online && prev.lan === next.lan ? prev : next));
    };
    sample();
    const timer = setInterval(sample, linkPollMs);
    return () => clearInterval(timer);
  }, [connection, localConnection, uuid]);
  return state;
}

export function useAppliance(uuid: string): ApplianceHandle {
  useDevice(uuid);
  const connection = useConnection();
  const state = useLinkState(uuid);
  const request = useMemo<ApplianceRequest>(
    () => (method, path, body, headers, timeoutMs) =>
      connection.get().webRTC.apiRequest(method, path, body as RequestBody, headers, timeoutMs),
    [connection],
  );
  return useMemo(
    () => ({ uuid, request, online: state.online, lan: state.lan }),
    [uuid, request, state.online, state.lan],
  );
}

// The chosen appliance's name for a screen's header; the screen must be an observer.
export function useChosenApplianceName(): string | undefined {
  const { devicesStore } = useStores();
  const uuid = useChosenAppliance();
  const device = uuid ? devicesStore.find(uuid) : undefined;
  const name = device?.name || device?.serial_number;
  return name ? String(name) : undefined;
}
