import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { info, warn } from '../../core/log';
import { callNative, hasNative, type LocalDevice } from '../../core/native';
import { useStores } from '../../core/stores/context';
import type { DeviceRecord } from '../../core/stores/devices';
import type { CloudApi } from '../../link/cloudApi';
import { deviceListOf } from '../../app/startupPick';
import { useLink } from '../../link/context';
import { useConnection } from '../../link/useDevice';
import { errorMessage, lanPresenceMap, statusOf } from './rules';

export const RELOAD_EVERY_MS = 30_000;
export const LIST_DISCOVERY_MS = 4000;

export interface LoadError {
  status: number | null;
  message: string;
  url: string;
}

type ListOutcome = { ok: true; list: DeviceRecord[] } | { ok: false; error: LoadError };

async function fetchList(cloudApi: CloudApi, url: string): Promise<ListOutcome> {
  try {
    const list = deviceListOf((await cloudApi.get('devices/')).data);
    info({ 'GET /devices/ returned': list });
    return { ok: true, list };
  } catch (err) {
    warn({ 'GET /devices/ failed': errorMessage(err) || String(err) });
    return {
      ok: false,
      error: { status: statusOf(err), message: errorMessage(err) || 'Network error', url },
    };
  }
}

// The list's data: the account's appliances from the cloud (reloaded while the page is
// visible), where discovery saw them on this LAN, and which saved LAN sessions still answer.
export function useApplianceList() {
  const { devicesStore } = useStores();
  const { cloudApi, envStore, tokens, localConnection } = useLink();
  const connection = useConnection();
  const [loaded, setLoaded] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const [loadError, setLoadError] = useState<LoadError | null>(null);
  // LocalConnection is not observable: bumped whenever its sessions or probes change.
  const [lanTick, setLanTick] = useState(0);
  const alive = useRef(true);

  const load = useCallback(
    () =>
      fetchList(cloudApi, `${envStore.config.URL}devices/`).then((outcome) => {
        if (!alive.current) return;
        if (outcome.ok) {
          devicesStore.setDevices(outcome.list);
          if (outcome.list.length > 0) setLoadError(null);
        } else {
          setLoadError(outcome.error);
        }
        setLoaded(true);
      }),
    [cloudApi, devicesStore, envStore],
  );

  const refresh = useCallback(async () => {
    setRefreshing(true);
    await load();
    if (alive.current) setRefreshing(false);
  }, [load]);

  useEffect(() => {
    alive.current = true;
    void load();
    const timer = setInterval(() => {
      if (document.visibilityState === 'visible') void load();
    }, RELOAD_EVERY_MS);
    // Status pushes arrive on the cloud socket; the list is where they are watched.
    const socket = connection.get().webSocketApp;
    void tokens.read('accessToken').then((token) => {
      if (token && alive.current) socket.ensureAccount(token);
    });
    const offLan = localConnection.onChange(() => setLanTick((n) => n + 1));
    return () => {
      alive.current = false;
      clearInterval(timer);
      offLan();
    };
  }, [load, connection, tokens, localConnection]);

  // One discovery per visit: enough to tell which appliances this LAN can reach directly.
  const [found, setFound] = useState<LocalDevice[]>([]);
  useEffect(() => {
    if (!hasNative('DiscoverLocalDevices')) return;
    callNative('DiscoverLocalDevices', LIST_DISCOVERY_MS)
      .then((list) => {
        if (alive.current) setFound(list ?? []);
      })
      .catch((err: unknown) => warn({ 'local discovery failed': String(err) }));
  }, []);
  const devices = devicesStore.devices;
  const presence = useMemo(() => lanPresenceMap(found, devices), [found, devices]);

  const count = devices.length;
  useEffect(() => {
    const offline = devicesStore.devices.filter(
      (d) => !d.is_online && localConnection.savedSessionFor(d.uuid),
    );
    for (const d of offline) {
      void localConnection.probeSavedSession(d.uuid).then(() => {
        if (alive.current) setLanTick((n) => n + 1);
      });
    }
    // Only a change in the number of appliances is worth new probes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [count, localConnection]);

  return { loaded, refreshing, refresh, loadError, presence, lanTick };
}
