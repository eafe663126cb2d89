import { info, warn } from '../core/log';
import { realTimers, type TimerHandle, type Timers } from './timers';

export const WAKE_TICK_MS = 5000;
export const WAKE_LATENESS_MS = 15000;

export type WakeListener = (gapMs: number, reason: 'timer-gap') => void;

// A sleeping computer stops every timer; a tick that runs far later than planned means
// the machine was asleep, and connections that look open may be dead.
export class WakeDetector {
  private readonly listeners = new Set<WakeListener>();
  private timer: TimerHandle | null = null;
  private expectedAt = 0;

  constructor(private readonly timers: Timers = realTimers) {}

  onWake(listener: WakeListener): () => void {
    this.listeners.add(listener);
    if (this.timer === null) this.schedule();
    return () => {
      this.listeners.delete(listener);
      if (this.listeners.size === 0 && this.timer !== null) {
        this.timers.clearTimeout(this.timer);
        this.timer = null;
      }
    };
  }

  private schedule(): void {
    this.expectedAt = this.timers.now() + WAKE_TICK_MS;
    this.timer = this.timers.setTimeout(() => this.tick(), WAKE_TICK_MS);
  }

  private tick(): void {
    const gapMs = this.timers.now() - this.expectedAt;
    this.schedule();
    if (gapMs <= WAKE_LATENESS_MS) return;
    info({ 'wake detected': { gapMs } });
    for (const listener of [...this.listeners]) {
      try {
        listener(gapMs, 'timer-gap');
      } catch (err) {
        warn({ 'wake listener error': err instanceof Error ? err.message : String(err) });
      }
    }
  }
}
