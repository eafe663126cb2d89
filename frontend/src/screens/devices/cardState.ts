import type { ConnectionState } from '../../link/connectionManager';
import type { DeviceRecord } from '../../core/stores/devices';
import type { TranslationKey } from '../../core/i18n';

export interface CardInputs {
  device: DeviceRecord;
  // The connection manager's appliance and state, when it has one.
  managerUuid: string | null;
  managerState: ConnectionState;
  managerArming: 'arm' | 'disarm' | 'unknown';
  lanAddress: string;
  savedSessionReachable: boolean;
  lanSessionActive: boolean;
}

export interface CardView {
  live: boolean;
  connecting: boolean;
  failed: boolean;
  openable: boolean;
  lanAvailable: boolean;
  statusKey: TranslationKey;
  statusTone: 'success' | 'accent' | 'danger' | 'neutral';
  arming: 'armed' | 'disarmed' | null;
  armingStale: boolean;
  offlineHintKey: TranslationKey | null;
}

const liveStates: ReadonlySet<ConnectionState> = new Set(['pc-connected', 'answered']);
const connectingStates: ReadonlySet<ConnectionState> = new Set([
  'offering',
  'pc-connecting',
  'no-signaling',
]);
const failedStates: ReadonlySet<ConnectionState> = new Set(['pc-failed', 'error']);

// What one appliance card shows, from the cloud record, the connection and the LAN.
export function cardView(i: CardInputs): CardView {
  const current = i.managerUuid === i.device.uuid;
  const live = current && liveStates.has(i.managerState);
  const connecting = current && connectingStates.has(i.managerState);
  const failed = current && failedStates.has(i.managerState);
  const online = i.device.is_online === true;
  const lanAvailable = !!i.lanAddress || i.savedSessionReachable;
  const statusKey: TranslationKey = connecting
    ? 'device_connecting'
    : live
      ? 'card_connected'
      : failed
        ? 'card_disconnected'
        : online
          ? 'main_online'
          : 'main_offline';
  const statusTone =
    live || (online && !connecting && !failed)
      ? 'success'
      : connecting
        ? 'accent'
        : failed
          ? 'danger'
          : 'neutral';
  const mode = Number(i.device.mode);
  const arming: CardView['arming'] =
    current && i.managerArming !== 'unknown'
      ? i.managerArming === 'arm'
        ? 'armed'
        : 'disarmed'
      : mode === 1
        ? 'armed'
        : mode === 2
          ? 'disarmed'
          : null;
  return {
    live,
    connecting,
    failed,
    openable: online || lanAvailable,
    lanAvailable,
    statusKey,
    statusTone,
    arming,
    armingStale: !online,
    offlineHintKey: online
      ? null
      : i.lanSessionActive
        ? 'card_local_connected'
        : lanAvailable
          ? 'card_local_available'
          : 'main_alert_error_offline',
  };
}
