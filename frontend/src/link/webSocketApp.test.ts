import { describe, expect, it } from 'vitest';
import type { WakeListener } from './wakeDetector';
import { pageNetworkSignals } from './webSocketApp';

describe('page network signals', () => {
  it('turns window, document and wake events into reopen requests until removed', () => {
    let wakeListener: WakeListener | null = null;
    const wake = {
      onWake: (l: WakeListener) => {
        wakeListener = l;
        return () => {
          wakeListener = null;
        };
      },
    };
    const heard: string[] = [];
    let visibility: DocumentVisibilityState = 'hidden';
    Object.defineProperty(document, 'visibilityState', {
      configurable: true,
      get: () => visibility,
    });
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
    window.dispatchEvent(new Event('online'));
    window.dispatchEvent(new Event('focus'));
    document.dispatchEvent(new Event('visibilitychange'));
    visibility = 'visible';
    document.dispatchEvent(new Event('visibilitychange'));
    (wakeListener as WakeListener | null)?.(31_000, 'timer-gap');
    expect(heard).toEqual(['online', 'focus', 'visible', 'wake 31000']);

    remove();
    window.dispatchEvent(new Event('online'));
    window.dispatchEvent(new Event('focus'));
    document.dispatchEvent(new Event('visibilitychange'));
    expect(heard).toHaveLength(4);
    expect(wakeListener).toBe(null);
  });
});
