import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loggedSince, logMark } from '../testing/linkFakes';
import { WakeDetector } from './wakeDetector';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-03-01T10:00:00Z'));
});
afterEach(() => vi.useRealTimers());

// Sleep stops timers while the wall clock runs on: jump the clock, then let the tick run.
async function sleep(ms: number) {
  vi.setSystemTime(Date.now() + ms);
  await vi.advanceTimersByTimeAsync(5000);
}

describe('wake detector', () => {
  it('reports a tick that ran more than 15 s late, with the gap, and keeps watching', async () => {
    const mark = logMark();
    const detector = new WakeDetector();
    const wakes: [number, string][] = [];
    detector.onWake((gap, reason) => wakes.push([gap, reason]));
    detector.onWake(() => {
      throw new Error('listener broke');
    });
    await vi.advanceTimersByTimeAsync(60_000);
    await sleep(15_000);
    expect(wakes).toEqual([]);
    await sleep(15_001);
    await sleep(3_600_000);
    expect(wakes).toEqual([
      [15_001, 'timer-gap'],
      [3_600_000, 'timer-gap'],
    ]);
    expect(loggedSince(mark, 'wake detected')).toEqual([{ gapMs: 15_001 }, { gapMs: 3_600_000 }]);
    expect(loggedSince(mark, 'wake listener error')).toEqual(['listener broke', 'listener broke']);
  });

  it('runs its timer only while someone listens', async () => {
    const detector = new WakeDetector();
    expect(vi.getTimerCount()).toBe(0);
    const wakes: number[] = [];
    const stopA = detector.onWake((gap) => wakes.push(gap));
    const stopB = detector.onWake(() => undefined);
    expect(vi.getTimerCount()).toBe(1);
    stopA();
    expect(vi.getTimerCount()).toBe(1);
    stopB();
    expect(vi.getTimerCount()).toBe(0);
    await sleep(60_000);
    expect(wakes).toEqual([]);
    detector.onWake((gap) => wakes.push(gap));
    await sleep(20_000);
    expect(wakes).toEqual([20_000]);
  });
});
