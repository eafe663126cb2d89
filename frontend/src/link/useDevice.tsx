import { reaction } from 'mobx';
import { createContext, useCallback, useContext, useEffect, useRef, type ReactNode } from 'react';
import { useStores } from '../core/stores/context';
import type { LazyConnection } from './connection';

const ConnectionContext = createContext<LazyConnection | null>(null);

export function ConnectionProvider({
  connection,
  children,
}: {
  connection: LazyConnection;
  children: ReactNode;
}) {
  return <ConnectionContext.Provider value={connection}>{children}</ConnectionContext.Provider>;
}

export function useConnection(): LazyConnection {
  const connection = useContext(ConnectionContext);
  if (!connection) throw new Error('useConnection() needs a ConnectionProvider above it');
  return connection;
}

// An appliance screen's link to its appliance: connects on mount and when `uuid` changes,
// reconnects when the appliance comes back online, and shows its error when it goes offline.
export function useDevice(uuid: string): { reconnect(): Promise<void> } {
  const connection = useConnection();
  const { devicesStore } = useStores();
  const current = useRef<{ reconnect(): Promise<void> } | null>(null);
  useEffect(() => {
    const device = connection.get().openDevice(uuid);
    current.current = device;
    const stopOnline = reaction(
      () => devicesStore.find(uuid)?.is_online ?? false,
      (isOnline, wasOnline) => void device.onlineChanged(wasOnline, isOnline),
    );
    const stopList = reaction(
      () => devicesStore.devices,
      () => device.listChanged(),
    );
    return () => {
      stopOnline();
      stopList();
    };
  }, [connection, devicesStore, uuid]);
  const reconnect = useCallback(() => current.current?.reconnect() ?? Promise.resolve(), []);
  return { reconnect };
}
