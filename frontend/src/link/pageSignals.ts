import type { NetworkSignals } from './cloudSocket';
import type { WakeDetector } from './wakeDetector';

type WakeSource = Pick<WakeDetector, 'onWake'>;

// The page's signals that a dead socket is worth retrying now rather than at its next
// back-off step: the network returned, the window came back, or the computer woke.
export function pageNetworkSignals(win: Window, doc: Document, wake: WakeSource): NetworkSignals {
  return (h) => {
    const online = () => h.online();
    const focus = () => h.focus();
    const visibility = () => {
      if (doc.visibilityState === 'visible') h.visible();
    };
    win.addEventListener('online', online);
    win.addEventListener('focus', focus);
    doc.addEventListener('visibilitychange', visibility);
    const stopWake = wake.onWake((gapMs) => h.wake(gapMs));
    return () => {
      win.removeEventListener('online', online);
      win.removeEventListener('focus', focus);
      doc.removeEventListener('visibilitychange', visibility);
      stopWake();
    };
  };
}

// The same moments as seen by the connection manager, which only needs to know that a
// connection that looks open may be dead, and why (for the log).
export function pageWakeSignals(win: Window, doc: Document, wake: WakeSource) {
  return (onWake: (reason: string) => void): (() => void) => {
    const online = () => onWake('online');
    const visibility = () => {
      if (doc.visibilityState === 'visible') onWake('visible');
    };
    win.addEventListener('online', online);
    doc.addEventListener('visibilitychange', visibility);
    const stopWake = wake.onWake((gapMs, reason) =>
      onWake(`${reason} ~${Math.round(gapMs / 1000)}s`),
    );
    return () => {
      win.removeEventListener('online', online);
      doc.removeEventListener('visibilitychange', visibility);
      stopWake();
    };
  };
}
