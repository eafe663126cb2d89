import { observer } from 'mobx-react-lite';
import { runInAction } from 'mobx';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate, useParams } from 'react-router-dom';
import { t } from '../../core/i18n';
import { callNative, hasNative } from '../../core/native';
import { useStores } from '../../core/stores/context';
import type { CameraRecord } from '../../core/stores/currentDevice';
import { readLocal, writeLocal } from '../../core/storage';
import { Icon } from '../../core/ui/Icon';
import { Button, ErrorState, Spinner, Switch } from '../../core/ui/kit';
import { useLink } from '../../link/context';
import { useConnection, useDevice } from '../../link/useDevice';
import { cameraName } from '../../media/live/camera';
import { useLive } from '../../media/live/context';
import { isLinuxWebKit } from '../../media/live/engine';
import { AddCameraDialog } from './AddCameraDialog';
import { BulkDialog } from './BulkDialog';
import { CameraSearchDialog } from './CameraSearchDialog';
import { deleteCamera, updateCamera, type ApiRequest } from './cameraActions';
import { CameraColumn } from './CameraColumn';
import { applianceDisplayName, clampSplit, SPLIT_DEFAULT, SPLIT_KEY } from './dashboardModel';
import { EventsPanel, eventItems, type EventItem } from './EventsPanel';
import { LocalPanel } from './LocalPanel';
import { useSettledFlag, useTick } from './useTick';
import './device.css';

const EVENTS_EVERY_MS = 15_000;
const RETRY_HOLD_MS = 8000;

const stateTexts: Record<string, string> = {
  'no-signaling': 'signaling WS not open',
  offering: 'sent offer, awaiting answer…',
  answered: 'answer applied, ICE…',
  'pc-connecting': 'peer: connecting…',
  'pc-connected': 'peer: connected',
  'pc-failed': 'peer: failed',
  error: 'error',
};

export const DeviceScreen = observer(function DeviceScreen() {
  const { uuid = '' } = useParams();
  const navigate = useNavigate();
  const {
    devicesStore,
    currentDeviceStore,
    toastStore,
    permissionsStore,
    brandStore,
    confirmStore,
  } = useStores();
  const link = useLink();
  const connection = useConnection();
  const { liveStreams } = useLive();
  const { reconnect } = useDevice(uuid);
  useTick(1000);
  const webRTC = connection.get().webRTC;
  const local = link.localConnection;
  const linuxEngine = isLinuxWebKit(navigator.userAgent);
  const [dialog, setDialog] = useState<'search' | 'manual' | 'bulk' | null>(null);
  const [arming, setArming] = useState(false);
  const [diag, setDiag] = useState(false);
  const [probe, setProbe] = useState('');
  const [retryHeld, setRetryHeld] = useState(false);
  const [events, setEvents] = useState<{
    items: EventItem[];
    loading: boolean;
    error: string | null;
  }>({
    items: [],
    loading: true,
    error: null,
  });
  const [split, setSplit] = useState(() =>
    clampSplit(Number(readLocal(SPLIT_KEY) ?? SPLIT_DEFAULT)),
  );
  const splitArea = useRef<HTMLDivElement>(null);

  const toast = useCallback(
    (text: string, kind: 'danger' | 'success', ms: number) => toastStore.show(text, kind, ms),
    [toastStore],
  );
  const api: ApiRequest = useCallback(
    (method, path, body, headers, timeoutMs) =>
      webRTC.apiRequest(method, path, body as never, headers, timeoutMs),
    [webRTC],
  );

  // The feed pool follows the opened appliance on its own (see the connection); leaving the
  // dashboard ends only its live views.
  useEffect(() => () => liveStreams.stopAll(), [uuid, liveStreams]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'b') {
        e.preventDefault();
        setDiag((d) => !d);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const ready = webRTC.deviceUuid === uuid && webRTC.channelReady;
  useEffect(() => {
    if (!ready) return;
    let alive = true;
    const load = () => {
      void api('GET', '/api/feed/?page=1&page_size=20', undefined, {}, 15_000).then(
        (r) => {
          if (!alive) return;
          if (r.status >= 200 && r.status < 300)
            setEvents({ items: eventItems(r.data), loading: false, error: null });
          else setEvents((e) => ({ ...e, loading: false, error: `HTTP ${r.status}` }));
        },
        (err: unknown) => {
          if (alive)
            setEvents((e) => ({
              ...e,
              loading: false,
              error: String((err as Error).message ?? err),
            }));
        },
      );
    };
    load();
    const timer = setInterval(load, EVENTS_EVERY_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, [ready, api, uuid]);

  // The link reads the mode when its channel opens; a LAN session adopted later opens none.
  useEffect(() => {
    if (ready && webRTC.armingMode === 'unknown') void webRTC.fetchArmingMode();
  }, [ready, webRTC]);

  const lanServes = local.isActiveFor(uuid);
  const serving = webRTC.deviceUuid === uuid;
  useEffect(() => {
    if (!lanServes || !serving) return;
    // A LAN session that came up while the cloud road is not through carries the appliance.
    if (webRTC.state !== 'pc-connected' && webRTC.state !== 'answered')
      webRTC.adoptLocalOnlySession(uuid);
    // The road changed: read the list over the one that works now.
    if (!currentDeviceStore.camerasFetched) void webRTC.cameras.refetchCameraList();
  }, [lanServes, serving, uuid, webRTC, currentDeviceStore]);

  const device = devicesStore.find(uuid);
  const name = device ? applianceDisplayName(device) : '';
  const lanActive = lanServes;
  const problem =
    ['no-signaling', 'pc-failed', 'error'].includes(webRTC.state) || webRTC.wsCloseCode !== null;
  const banner = useSettledFlag(problem && !lanActive, 6000, 4000);
  const connected = webRTC.state === 'pc-connected' || lanActive || liveStreams.count > 0;
  const connecting = !connected && ['offering', 'answered', 'pc-connecting'].includes(webRTC.state);

  const retry = () => {
    setRetryHeld(true);
    void reconnect();
    setTimeout(() => setRetryHeld(false), RETRY_HOLD_MS);
  };

  const toggleArming = async () => {
    if (arming) return;
    const next = webRTC.armingMode === 'arm' ? 'disarm' : 'arm';
    setArming(true);
    try {
      await webRTC.setArmingMode(next);
      toast(t(next === 'arm' ? 'dash_system_armed' : 'dash_system_disarmed'), 'success', 1500);
    } catch (err) {
      toast(t('dash_action_failed', { error: (err as Error).message }), 'danger', 3500);
    } finally {
      setArming(false);
    }
  };

  const isDefault = devicesStore.favoriteDeviceUuid === uuid;
  const switcher = devicesStore.sortedDevices.filter(
    (d) => d.is_online !== false || d.uuid === uuid,
  );
  const header = (
    <header className="dash-header">
      <div className="dash-title">
        <select
          className="dash-switcher"
          aria-label={t('nav_appliances')}
          value={uuid}
          onChange={(e) => {
            currentDeviceStore.setDeviceError(false);
            navigate(`/device/${e.target.value}`);
          }}
        >
          {switcher.map((d) => (
            <option key={d.uuid} value={d.uuid}>
              {applianceDisplayName(d)}
            </option>
          ))}
        </select>
        <button
          type="button"
          className={`dash-star${isDefault ? ' on' : ''}`}
          aria-pressed={isDefault}
          aria-label={t('dash_default_device')}
          title={t('dash_default_device')}
          onClick={() => {
            devicesStore.setFavorite(uuid);
            toast(
              isDefault ? t('dash_default_device_cleared') : t('dash_default_device_set', { name }),
              'success',
              1500,
            );
          }}
        >
          <Icon name="star" size={18} />
        </button>
        <span
          className={`dash-status ${connected ? 'ok' : connecting ? 'busy' : 'off'}`}
          role="status"
          title={`${connected ? t('dash_connected_to') : t('dash_connecting_to')} ${name}`}
        >
          {connecting ? <Spinner size={12} /> : <span className="dot" aria-hidden="true" />}
          <span className="dash-status-text">
            {connected ? t('dash_connected_to') : t('dash_connecting_to')} <strong>{name}</strong>
          </span>
        </span>
      </div>
      <div className="dash-header-side">
        <LocalPanel
          key={uuid}
          uuid={uuid}
          serial={device?.serial_number ?? ''}
          local={local}
          toast={(text, kind, ms) => toastStore.show(text, kind, ms)}
        />
        {serving && webRTC.armingMode !== 'unknown' && (
          <span
            className={`dash-arming ${webRTC.armingMode}`}
            title={webRTC.armingMode === 'arm' ? t('dash_armed_hint') : t('dash_disarmed_hint')}
          >
            <Switch
              label={webRTC.armingMode === 'arm' ? t('dash_armed') : t('dash_disarmed')}
              checked={webRTC.armingMode === 'arm'}
              disabled={arming}
              onChange={() => void toggleArming()}
            />
          </span>
        )}
      </div>
    </header>
  );

  const diagnostics = (
    <div className="dash-diag" role="status">
      <strong>{t('dash_diag_title')}</strong> {stateTexts[webRTC.state] ?? '—'}
      <span>
        {t('dash_diag_road', {
          road: lanActive ? t('dash_road_lan', { ip: local.ip }) : t('dash_road_cloud'),
        })}
      </span>
      {webRTC.pc && <span>{t('dash_diag_ice', { state: webRTC.pc.iceConnectionState })}</span>}
      {webRTC.wsCloseCode !== null && (
        <span>
          {t('dash_diag_close', { code: String(webRTC.wsCloseCode), reason: webRTC.wsCloseReason })}
        </span>
      )}
      {webRTC.lastError && <span>{t('dash_diag_last_error', { error: webRTC.lastError })}</span>}
      <span>
        {t('dash_diag_outbound', {
          out: String(connection.get().webSocketApp.messagesSent),
          in: String(webRTC.signalingMessagesIn),
        })}
      </span>
      {problem && (
        <Button
          size="sm"
          variant="secondary"
          onClick={() => {
            if (!hasNative('ProbeWebSocket')) {
              setProbe('ProbeWebSocket binding not available');
              return;
            }
            void callNative('ProbeWebSocket', webRTC.wsUrl).then(
              (r) => setProbe(`HTTP ${r.status} — ${r.body.slice(0, 200)}`),
              (err: unknown) => setProbe(err instanceof Error ? err.message : String(err)),
            );
          }}
        >
          {t('dash_diagnose')}
        </Button>
      )}
      {probe && <span>{probe}</span>}
    </div>
  );

  if (!device) {
    return (
      <div className="screen dash">
        <header className="dash-header" />
        <div className="dash-loading">
          <Spinner size={32} label={t('common_loading')} />
        </div>
      </div>
    );
  }

  const offline = device.is_online === false && !lanActive && !connecting;
  if (offline || currentDeviceStore.deviceError) {
    return (
      <div className="screen dash">
        {header}
        {diag && diagnostics}
        <div className="dash-error">
          <ErrorState
            title={offline ? t('errc_offline', { name }) : `${t('component_error_about')} ${name}`}
            hint={offline ? t('errc_offline_desc') : t('component_error_retry')}
            action={
              <Button onClick={retry} disabled={retryHeld} busy={retryHeld}>
                {retryHeld ? `${t('device_connecting')}…` : t('component_error_retry_button')}
              </Button>
            }
          />
          {offline && retryHeld && <p className="dash-note">{t('errc_offer_sent')}</p>}
        </div>
      </div>
    );
  }

  const patch = (id: CameraRecord['id'], fields: Record<string, unknown>) =>
    runInAction(() => {
      currentDeviceStore.cameras = currentDeviceStore.cameras.map((c) =>
        c.id === id ? { ...c, ...fields, image: c.image } : c,
      );
    });

  const onToggle = async (c: CameraRecord, field: 'active' | 'is_recording') => {
    const next = c[field] !== true;
    try {
      patch(c.id, await updateCamera(api, c.id, { [field]: next }));
      const key =
        field === 'active'
          ? next
            ? 'cam_detections_on'
            : 'cam_detections_off'
          : next
            ? 'cam_recording_on'
            : 'cam_recording_off';
      toast(t(key), 'success', 1500);
    } catch (err) {
      toast(t('cam_toggle_failed', { error: (err as Error).message }), 'danger', 3000);
    }
  };

  const onDelete = async (c: CameraRecord) => {
    try {
      await deleteCamera(api, c.id);
      liveStreams.stop(Number(c.id));
      runInAction(() => {
        currentDeviceStore.cameras = currentDeviceStore.cameras.filter((x) => x.id !== c.id);
      });
      toast(t('cam_removed', { name: cameraName(c) }), 'success', 1800);
    } catch (err) {
      toast(t('cam_delete_camera_failed', { error: (err as Error).message }), 'danger', 4000);
    }
  };

  const startDrag = (e: React.PointerEvent) => {
    const area = splitArea.current;
    if (!area) return;
    e.preventDefault();
    const box = area.getBoundingClientRect();
    document.body.classList.add('dragging-split');
    let ratio = split;
    const move = (ev: PointerEvent) => {
      ratio = clampSplit((ev.clientX - box.left) / box.width);
      setSplit(ratio);
    };
    const up = () => {
      document.body.classList.remove('dragging-split');
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      writeLocal(SPLIT_KEY, String(ratio));
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  const recording =
    webRTC.recordingStatus && typeof webRTC.recordingStatus === 'object'
      ? (webRTC.recordingStatus as Record<string, boolean>)
      : {};

  return (
    <div className="screen dash">
      {header}
      {diag
        ? diagnostics
        : banner && (
            <div className="dash-banner" role="alert">
              {webRTC.webrtcUnsupported ? t('dash_no_webrtc') : t('dash_cant_reach', { name })}
              {!webRTC.webrtcUnsupported && (
                <Button size="sm" variant="secondary" onClick={() => void reconnect()}>
                  {t('dash_try_again')}
                </Button>
              )}
            </div>
          )}
      <div
        className="dash-split"
        ref={splitArea}
        style={{ gridTemplateColumns: `minmax(0, ${split}fr) 8px minmax(240px, ${1 - split}fr)` }}
      >
        <CameraColumn
          uuid={uuid}
          cameras={currentDeviceStore.cameras}
          loading={!currentDeviceStore.camerasFetched}
          listError={currentDeviceStore.cameraListError}
          recordingStatus={recording}
          liveStreams={liveStreams}
          linuxEngine={linuxEngine}
          toast={toast}
          onRetryList={() => {
            currentDeviceStore.setCameraListError(null);
            void webRTC.cameras.refreshCameraMetadata();
            void webRTC.cameras.refetchCameraList();
          }}
          onToggle={onToggle}
          onDelete={onDelete}
          onSearch={() => setDialog('search')}
          onAddManual={() => setDialog('manual')}
          onManage={() => setDialog('bulk')}
          confirm={(message) => confirmStore.ask(message)}
        />
        <div className="dash-splitter" title={t('dash_drag_resize')} onPointerDown={startDrag} />
        <EventsPanel items={events.items} loading={events.loading} error={events.error} />
      </div>
      {dialog === 'manual' && (
        <AddCameraDialog
          api={api}
          onClose={() => setDialog(null)}
          onDone={(camName, streamError) => {
            setDialog(null);
            toast(t('addcam_added', { name: camName }), 'success', 3000);
            if (streamError) toast(streamError, 'danger', 5000);
            void webRTC.cameras.refetchCameraList();
          }}
        />
      )}
      {dialog === 'search' && (
        <CameraSearchDialog
          api={api}
          brand={brandStore.brandName}
          onClose={() => setDialog(null)}
          onFinished={() => void webRTC.cameras.refetchCameraList()}
        />
      )}
      {dialog === 'bulk' && (
        <BulkDialog
          api={api}
          cameras={currentDeviceStore.cameras}
          has={(code) => permissionsStore.has(code)}
          toast={toast}
          onClose={() => setDialog(null)}
          onChanged={() => void webRTC.cameras.refreshCameraMetadata()}
        />
      )}
    </div>
  );
});
