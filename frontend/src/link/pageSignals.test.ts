import { beforeEach, describe, expect, it } from 'vitest';
import { pageNetworkSignals, pageWakeSignals } from './pageSignals';
import type { WakeListener } from './wakeDetector';

let wakeListener: WakeListener | null = null;
const wake = {
  onWake: (l: WakeListener) => {
    wakeListener = l;
    return () => {
      wakeListener = null;
    };
  },
};
let visibility: DocumentVisibilityState = 'hidden';

beforeEach(() => {
  wakeListener = null;
  visibility = 'hidden';
  Object.defineProperty(document, 'visibilityState', {
    configurable: true,
    get: () => visibility,
  });
});

// Every page event once, the document first hidden and then visible.
function firePageEvents(gapMs: number): void {
  window.dispatchEvent(new Event('online'));
  window.dispatchEvent(new Event('focus'));
  document.dispatchEvent(new Event('visibilitychange'));
  visibility = 'visible';
  document.dispatchEvent(new Event('visibilitychange'));
  visibility = 'hidden';
  (wakeListener as WakeListener | null)?.(gapMs, 'timer-gap');
}

describe('page network signals', () => {
  it('turns window, document and wake events into reopen requests until removed', () => {
    const heard: string[] = [];
    const remove = pageNetworkSignals(
      window,
      document,
      wake,
    )({
      online: () => heard.push('online'),
      focus: () => heard.push('focus'),
      visible: () => heard.push('visible'),
      wake: (gap) => heard.push(`wake ${gap}`),
    });
    firePageEvents(31_000);
    expect(heard).toEqual(['online', 'focus', 'visible', 'wake 31000']);

    remove();
    firePageEvents(31_000);
    expect(heard).toHaveLength(4);
    expect(wakeListener).toBe(null);
  });
});

describe('page wake signals', () => {
  it('reports the network returning, the page becoming visible and a sleep, until removed', () => {
    const heard: string[] = [];
    const remove = pageWakeSignals(window, document, wake)((reason) => heard.push(reason));
    firePageEvents(89_600);
    expect(heard).toEqual(['online', 'visible', 'timer-gap ~90s']);

    remove();
    firePageEvents(89_600);
    expect(heard).toHaveLength(3);
    expect(wakeListener).toBe(null);
  });
});
