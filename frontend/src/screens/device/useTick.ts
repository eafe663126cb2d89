import { useEffect, useState } from 'react';

// The connection manager is plain state, not observable: its panel reads it once a second.
export function useTick(ms: number): number {
  const [n, setN] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setN((v) => v + 1), ms);
    return () => clearInterval(timer);
  }, [ms]);
  return n;
}

// A problem shown only once it has lasted `showAfter`, and kept `hideAfter` past its end, so
// a short hiccup does not flash a banner.
export function useSettledFlag(problem: boolean, showAfter: number, hideAfter: number): boolean {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    if (problem === shown) return;
    const timer = setTimeout(() => setShown(problem), problem ? showAfter : hideAfter);
    return () => clearTimeout(timer);
  }, [problem, shown, showAfter, hideAfter]);
  return shown;
}
