import { callNative } from '../core/native';
import { devicesStore } from '../core/stores/devices';
import { secureStore } from '../core/storage';
import { WebSocketApp, type NetworkSignals } from './cloudSocket';
import { env } from './env';
import { onSignOut, refreshCloudTokens } from './session';
import { wakeDetector, type WakeDetector } from './wakeDetector';

// The page's signals that a dead socket is worth retrying now rather than at its next
// back-off step: the network returned, the window came back, or the computer woke.
export function pageNetworkSignals(
  win: Window,
  doc: Document,
  wake: Pick<WakeDetector, 'onWake'>,
): NetworkSignals {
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

export const webSocketApp = new WebSocketApp({
  socketBase: () => env().URL_WSS,
  tokens: {
    stored: () => secureStore.read('accessToken'),
    hasRefreshToken: async () => !!(await secureStore.read('refreshToken')),
    refresh: refreshCloudTokens,
  },
  onDeviceStatus: (status) => devicesStore.updateDeviceStatus(status),
  networkSignals: pageNetworkSignals(window, document, wakeDetector),
  probe: (url) => callNative('ProbeWebSocket', url),
});

onSignOut(() => webSocketApp.close());
