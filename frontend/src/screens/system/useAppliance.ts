import { useEffect, useMemo, useState } from 'react';
import { useStores } from '../../core/stores/context';
import type { ApplianceRequest } from '../../link/applianceTask';
import { useConnection, useDevice } from '../../link/useDevice';
import { useLink } from '../../link/context';

export interface ApplianceHandle {
  uuid: string;
  request: ApplianceRequest;
  // Requests can travel now (LAN session or open data channel).
  linkUp: boolean;
  // A direct LAN connection: polls may be quicker than over the cloud link.
  lan: boolean;
}

// The link state lives outside MobX; one cheap read a second keeps the buttons honest.
function useLinkState(uuid: string) {
  const connection = useConnection();
  const { localConnection } = useLink();
  const read = () => {
    const manager = connection.get().webRTC;
    return {
      up: manager.deviceUuid === uuid && manager.channelReady,
      lan: localConnection.isActiveFor(uuid),
    };
  };
  const [state, setState] = useState(read);
  useEffect(() => {
    const timer = setInterval(() => {
      const next = read();
      setState((prev) => (prev.up === next.up && prev.lan === next.lan ? prev : next));
    }, 1000);
    return () => clearInterval(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [uuid]);
  return state;
}

export function useAppliance(uuid: string): ApplianceHandle {
  useDevice(uuid);
  const connection = useConnection();
  const state = useLinkState(uuid);
  const request = useMemo<ApplianceRequest>(
    () => (method, path, body, headers, timeoutMs) =>
      connection
        .get()
        .webRTC.apiRequest(
          method,
          path,
          body as Parameters<ReturnType<typeof connection.get>['webRTC']['apiRequest']>[2],
          headers,
          timeoutMs,
        ),
    [connection],
  );
  return useMemo(
    () => ({ uuid, request, linkUp: state.up, lan: state.lan }),
    [uuid, request, state.up, state.lan],
  );
}

export function useChosenAppliance(): string | null {
  const { currentDeviceStore } = useStores();
  return currentDeviceStore.currentDeviceUuid;
}
