import type { Timers } from './timers';

// Polls a condition on the injected clock: true once it holds, false when the time is up.
// Polling rather than events keeps every wait bounded and lets the caller re-check its own
// guards afterwards.
export function waitFor(
  timers: Timers,
  condition: () => boolean,
  everyMs: number,
  maxMs: number,
): Promise<boolean> {
  if (condition()) return Promise.resolve(true);
  const deadline = timers.now() + maxMs;
  return new Promise((resolve) => {
    const tick = () => {
      if (condition()) resolve(true);
      else if (timers.now() >= deadline) resolve(false);
      else timers.setTimeout(tick, everyMs);
    };
    timers.setTimeout(tick, everyMs);
  });
}
