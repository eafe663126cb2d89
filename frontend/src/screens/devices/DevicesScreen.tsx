import { observer } from 'mobx-react-lite';
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { deviceDisplayName } from '../../core/deviceName';
import { t, tPlural } from '../../core/i18n';
import { info, redact, warn } from '../../core/log';
import { ScreenHeader } from '../../core/shell/ScreenHeader';
import { useStores } from '../../core/stores/context';
import type { DeviceRecord } from '../../core/stores/devices';
import { Icon } from '../../core/ui/Icon';
import { Button, Spinner } from '../../core/ui/kit';
import { useLink } from '../../link/context';
import type { ConnectionState } from '../../link/connectionManager';
import { useConnection } from '../../link/useDevice';
import { paths } from '../../app/routes';
import { ApplianceCard } from './ApplianceCard';
import { ByIpPanel } from './ByIpPanel';
import { cardView } from './cardState';
import { errorMessage, filterAppliances } from './rules';
import { useApplianceList } from './useApplianceList';
import './devices.css';

const socketLabels: Record<string, { key: Parameters<typeof t>[0]; tone: string }> = {
  open: { key: 'dev_ws_live', tone: 'ok' },
  connecting: { key: 'dev_ws_connecting', tone: 'warn' },
  closed: { key: 'dev_ws_disconnected', tone: 'off' },
  error: { key: 'dev_ws_error', tone: 'bad' },
};

// The connection manager is plain state; the cards follow it by reading it once a second.
function useManagerSnapshot() {
  const connection = useConnection();
  const read = () => {
    if (!connection.started)
      return { uuid: null, state: 'idle' as ConnectionState, arming: 'unknown' as const };
    const m = connection.get().webRTC;
    return { uuid: m.deviceUuid, state: m.state, arming: m.armingMode };
  };
  const [snap, setSnap] = useState(read);
  useEffect(() => {
    const timer = setInterval(() => {
      const next = read();
      setSnap((s) =>
        s.uuid === next.uuid && s.state === next.state && s.arming === next.arming ? s : next,
      );
    }, 1000);
    return () => clearInterval(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [connection]);
  return snap;
}

export const DevicesScreen = observer(function DevicesScreen() {
  const { devicesStore, toastStore, currentDeviceStore, brandStore, fontScaleStore } = useStores();
  const { cloudApi, localConnection, session } = useLink();
  const connection = useConnection();
  const navigate = useNavigate();
  const list = useApplianceList();
  const manager = useManagerSnapshot();
  const [filter, setFilter] = useState('');
  const [byIp, setByIp] = useState(false);
  const socket = connection.get().webSocketApp;

  const all = devicesStore.sortedDevices;
  const shown = filterAppliances(all, filter);
  const online = devicesStore.devices.filter((d) => d.is_online).length;
  const socketLabel = socketLabels[socket.state];

  const open = (d: DeviceRecord, lanAvailable: boolean) => {
    info({ 'device card clicked': { uuid: d.uuid } });
    if (!d.is_online) {
      if (!lanAvailable) {
        toastStore.show(t('main_alert_error_offline'), 'danger', 3500);
        return;
      }
      info({ 'offline in cloud but LAN-reachable — opening for local connect': d.uuid });
    }
    currentDeviceStore.setDeviceError(false);
    navigate(`/device/${d.uuid}`);
  };

  const rename = async (d: DeviceRecord, draft: string): Promise<boolean> => {
    const name = draft.trim();
    if (!name || name === d.name) return true;
    try {
      await cloudApi.request({ method: 'PATCH', url: `devices/${d.uuid}/`, data: { name } });
      devicesStore.setDevices(
        devicesStore.devices.map((x) => (x.uuid === d.uuid ? { ...x, name } : x)),
      );
      toastStore.show(t('card_name_updated'), 'success', 1500);
      return true;
    } catch (err) {
      warn({ 'rename device failed': errorMessage(err) });
      toastStore.show(t('card_rename_failed', { error: errorMessage(err) }), 'danger', 3500);
      return false;
    }
  };

  const remove = async (d: DeviceRecord) => {
    const name = deviceDisplayName(d);
    try {
      await cloudApi.request({ method: 'DELETE', url: `devices/${d.uuid}/` });
      if (connection.started && connection.get().webRTC.deviceUuid === d.uuid) {
        connection.get().webRTC.disconnect();
      }
      devicesStore.setDevices(devicesStore.devices.filter((x) => x.uuid !== d.uuid));
      toastStore.show(t('card_removed', { name }), 'success', 2500);
    } catch (err) {
      warn({ 'delete device failed': errorMessage(err) });
      toastStore.show(t('card_delete_failed', { error: errorMessage(err) }), 'danger', 3500);
    }
  };

  const muteAll = () => {
    if (devicesStore.allDevicesMuted) {
      devicesStore.unmuteAllDevices();
      toastStore.show(t('dev_all_unmuted'), 'success', 2000);
    } else {
      devicesStore.muteAllDevices();
      toastStore.show(t('dev_all_muted'), 'success', 2000);
    }
  };

  const err = list.loadError;
  const authFailed = err?.status === 401 || err?.status === 403;
  const showSocketBox =
    socket.state === 'error' || (socket.state === 'closed' && socket.lastCloseCode !== null);

  return (
    <div className="screen devices-screen">
      <ScreenHeader
        title={t('dev_my_appliances')}
        context={tPlural('hdr_appliances_context', all.length, { n: all.length, online })}
        actions={
          <Button
            icon="plus"
            title={t('dev_add_device_hint')}
            onClick={() => navigate(paths.DevicesSearch)}
          >
            {t('dev_add_device')}
          </Button>
        }
      />
      <div className="screen-body devices-body">
        <div className="devices-toolbar">
          <label className="field-box devices-filter">
            <Icon name="search" size={16} />
            <input
              className="field-input"
              type="search"
              placeholder={t('aud_search')}
              aria-label={t('aud_search')}
              value={filter}
              onChange={(e) => setFilter(e.target.value)}
            />
          </label>
          <span className="devices-stats" title={redact(socket.url)}>
            {t('nav_appliances')}: {shown.length} · {t('dev_signal_server')}:{' '}
            <span className={`ws-state ws-${socketLabel?.tone ?? 'none'}`}>
              {socketLabel ? t(socketLabel.key) : '—'}
            </span>
            {socket.messagesReceived > 0 && ` · ${socket.messagesReceived} msg`}
          </span>
          <div className="devices-actions">
            <Button
              variant={byIp ? 'primary' : 'secondary'}
              size="sm"
              title={t('dev_byip_button_hint')}
              aria-pressed={byIp}
              onClick={() => setByIp((v) => !v)}
            >
              {t('dev_byip_button')}
            </Button>
            {all.length > 0 && (
              <Button
                variant="secondary"
                size="sm"
                title={t('dev_mute_all_hint')}
                onClick={muteAll}
              >
                {t(devicesStore.allDevicesMuted ? 'dev_unmute_all' : 'dev_mute_all')}
              </Button>
            )}
            <Button
              variant="secondary"
              size="sm"
              icon="refresh"
              busy={list.refreshing}
              onClick={() => void list.refresh()}
            >
              {t('dev_refresh')}
            </Button>
          </div>
        </div>

        {byIp && (
          <ByIpPanel
            devices={devicesStore.devices}
            local={localConnection}
            onClose={() => setByIp(false)}
            onOpen={(uuid) => navigate(`/device/${uuid}`)}
            onPair={(ip) => navigate(`${paths.DevicesSearch}?ip=${encodeURIComponent(ip)}`)}
          />
        )}

        {err && (
          <div className="notice notice-danger" role="alert">
            <p className="notice-title">
              {t('dev_load_failed')}
              {err.status !== null ? ` (HTTP ${err.status})` : ''}: {err.message}
            </p>
            <p className="notice-url">{err.url}</p>
            {authFailed ? (
              <div className="notice-row">
                <Button size="sm" onClick={() => void session.signOut()}>
                  {t('dev_reauthenticate')}
                </Button>
                <span>{t('dev_session_expired_hint')}</span>
              </div>
            ) : (
              <p className="notice-hint">
                {t('dev_load_hint_before')}
                <code>device_status</code>
                {t('dev_load_hint_after')}
              </p>
            )}
          </div>
        )}

        {showSocketBox && (
          <div className="notice notice-warn" role="status">
            <p>{t('dev_signal_disconnected')}</p>
            <div className="notice-row">
              <Button
                variant="secondary"
                size="sm"
                busy={socket.probing}
                title={t('dev_diagnose_hint')}
                onClick={() => void socket.probe()}
              >
                {t('dev_diagnose')}
              </Button>
              {socket.probeResult && !socket.probing && (
                <code>HTTP {socket.probeResult.status}</code>
              )}
            </div>
          </div>
        )}

        {!list.loaded ? (
          <div className="devices-loading" role="status">
            <Spinner size={28} />
            <span>{t('component_loader')}</span>
          </div>
        ) : all.length === 0 ? (
          <div className="devices-empty">
            <Icon name="appliance" size={36} />
            <p>{t('main_empty1')}</p>
            <p>{t('main_empty2')}</p>
            <p>{t('main_empty3')}</p>
          </div>
        ) : (
          <div className="appliance-grid" data-lan={list.lanTick}>
            {shown.map((d) => {
              const presence = d.serial_number ? list.presence.get(d.serial_number) : undefined;
              const view = cardView({
                device: d,
                managerUuid: manager.uuid,
                managerState: manager.state,
                managerArming: manager.arming,
                lanAddress: presence?.address ?? '',
                savedSessionReachable: localConnection.savedSessionReachable(d.uuid),
                lanSessionActive: localConnection.isActiveFor(d.uuid),
              });
              const name = deviceDisplayName(d);
              const favorite = devicesStore.favoriteDeviceUuid === d.uuid;
              const muted = devicesStore.isMuted(d.uuid);
              return (
                <ApplianceCard
                  key={d.uuid}
                  device={d}
                  view={view}
                  presence={presence}
                  favorite={favorite}
                  muted={muted}
                  canMoveUp={devicesStore.canMoveDevice(d.uuid, -1)}
                  canMoveDown={devicesStore.canMoveDevice(d.uuid, 1)}
                  fontScale={fontScaleStore.scale}
                  picture={brandStore.fields.applianceDataUrl}
                  actions={{
                    open: () => open(d, view.lanAvailable),
                    toggleFavorite: () => {
                      devicesStore.setFavorite(d.uuid);
                      toastStore.show(
                        favorite ? t('card_default_cleared') : t('card_default_set', { name }),
                        'success',
                        1500,
                      );
                    },
                    toggleMute: () => {
                      devicesStore.toggleDeviceMuted(d.uuid);
                      toastStore.show(
                        t(muted ? 'card_alerts_unmuted' : 'card_alerts_muted', { name }),
                        'success',
                        2000,
                      );
                    },
                    move: (step) => devicesStore.moveDevice(d.uuid, step),
                    rename: (draft) => rename(d, draft),
                    remove: () => remove(d),
                  }}
                />
              );
            })}
          </div>
        )}
      </div>
    </div>
  );
});
