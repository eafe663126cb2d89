import { createContext, useContext, type ReactNode } from 'react';
import type { RootStore } from './root';

const RootStoreContext = createContext<RootStore | null>(null);

export function RootStoreProvider({ root, children }: { root: RootStore; children: ReactNode }) {
  return <RootStoreContext.Provider value={root}>{children}</RootStoreContext.Provider>;
}

export function useStores(): RootStore {
  const root = useContext(RootStoreContext);
  if (!root) throw new Error('useStores() needs a RootStoreProvider above it');
  return root;
}
