import { useCallback, useEffect, useRef, useState } from 'react';

export const recoveryPollMs = 1500;
export const recoveryGiveUpMs = 60_000;

export type RecoveryState = 'idle' | 'waiting' | 'late';

// After a network change the appliance drops off for a moment. `probe` is repeated until it
// succeeds; past the give-up time the screen says so but keeps trying, since a slow DHCP
// server can take longer.
export function useRecovery(probe: () => Promise<boolean>, onBack: () => void) {
  const [state, setState] = useState<RecoveryState>('idle');
  const run = useRef(0);
  useEffect(() => () => void run.current++, []);
  const start = useCallback(() => {
    const id = ++run.current;
    const began = Date.now();
    setState('waiting');
    const step = async () => {
      if (run.current !== id) return;
      if (await probe().catch(() => false)) {
        if (run.current !== id) return;
        setState('idle');
        onBack();
        return;
      }
      if (run.current !== id) return;
      if (Date.now() - began > recoveryGiveUpMs) setState('late');
      setTimeout(() => void step(), recoveryPollMs);
    };
    setTimeout(() => void step(), recoveryPollMs);
  }, [probe, onBack]);
  return { state, start };
}
