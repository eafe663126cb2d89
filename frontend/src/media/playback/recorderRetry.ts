import { info } from '../../core/log';

export const BUSY_ATTEMPTS = 4;
export const BUSY_DELAY_MS = 4000;

// How the recorder (or the road to it) says it is still preparing the file.
const busyPattern = /error 201|deadline exceeded|Client\.Timeout|timed out/i;

export function isRecorderBusy(err: unknown): boolean {
  const text = err instanceof Error ? err.message : String(err);
  return busyPattern.test(text);
}

const realSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// Retries an action while the recorder reports it is busy; anything else fails at once.
export async function withRecorderRetry<T>(
  action: () => Promise<T>,
  attempts = BUSY_ATTEMPTS,
  delayMs = BUSY_DELAY_MS,
  onRetry?: (attempt: number) => void,
  sleep: (ms: number) => Promise<void> = realSleep,
): Promise<T> {
  for (let attempt = 1; ; attempt++) {
    try {
      return await action();
    } catch (err) {
      if (attempt >= attempts || !isRecorderBusy(err)) throw err;
      info('device busy (recorder still preparing) — retrying');
      onRetry?.(attempt);
      await sleep(delayMs);
    }
  }
}
