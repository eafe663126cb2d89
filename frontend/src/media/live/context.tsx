import { createContext, useContext, type ReactNode } from 'react';
import type { LiveRuntime } from './runtime';

const LiveContext = createContext<LiveRuntime | null>(null);

export function LiveProvider({ live, children }: { live: LiveRuntime; children: ReactNode }) {
  return <LiveContext.Provider value={live}>{children}</LiveContext.Provider>;
}

export function useLive(): LiveRuntime {
  const live = useContext(LiveContext);
  if (!live) throw new Error('useLive() needs a LiveProvider above it');
  return live;
}
