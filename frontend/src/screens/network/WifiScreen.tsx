import { observer } from 'mobx-react-lite';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate, useParams } from 'react-router-dom';
import { t } from '../../core/i18n';
import { info, warn } from '../../core/log';
import { ScreenHeader } from '../../core/shell/ScreenHeader';
import { useStores } from '../../core/stores/context';
import { Dialog } from '../../core/ui/Dialog';
import { Icon } from '../../core/ui/Icon';
import { Button, Card, Pill, Spinner, TextField } from '../../core/ui/kit';
import { ApplianceFrame } from '../applianceFrame/ApplianceFrame';
import { useChosenApplianceName, type ApplianceHandle } from '../applianceFrame/useAppliance';
import { errorOf } from './NetworkScreen';
import {
  callFailure,
  networksOf,
  signalBars,
  sortNetworks,
  statusOf,
  type WifiNetwork,
} from './networkRules';
import './network.css';

// Rescans after a change, counted from the change: the adapter is busy for a while.
export const rescanAfterMs = [10_000, 20_000, 28_000, 36_000, 44_000];
const armMs = 5000;

export const WifiScreen = observer(function WifiScreen() {
  const { code = '' } = useParams();
  const navigate = useNavigate();
  const name = useChosenApplianceName();
  return (
    <div className="screen">
      <ScreenHeader
        breadcrumb={{ label: t('network_title'), onClick: () => navigate('/network') }}
        title={`${t('net_wifi_networks')} · ${code}`}
        context={name}
      />
      <div className="screen-body network-body">
        <ApplianceFrame>{(api) => <WifiList api={api} code={code} />}</ApplianceFrame>
      </div>
    </div>
  );
});

export const WifiList = observer(function WifiList({
  api,
  code,
}: {
  api: ApplianceHandle;
  code: string;
}) {
  const { toastStore } = useStores();
  const { request } = api;
  const [networks, setNetworks] = useState<WifiNetwork[]>([]);
  const [joined, setJoined] = useState('');
  const [scanning, setScanning] = useState(false);
  const [error, setError] = useState('');
  const [reconfiguring, setReconfiguring] = useState(false);
  const [connecting, setConnecting] = useState<WifiNetwork | null>(null);
  const [armed, setArmed] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  const reconfRef = useRef(false);
  useEffect(() => () => timers.current.forEach(clearTimeout), []);

  const scan = useCallback(async (): Promise<boolean> => {
    setScanning(true);
    try {
      const r = await request(
        'GET',
        `/api/network/wifi/${encodeURIComponent(code)}/`,
        undefined,
        undefined,
        45000,
      );
      if (r.status < 200 || r.status >= 300) {
        if (reconfRef.current && r.status === 500) {
          info('wifi scan 500 while reconfiguring — will retry');
          return false;
        }
        setError(callFailure(r.status, r.data, r.text));
        return false;
      }
      setNetworks(sortNetworks(networksOf(r.data)));
      setError('');
      try {
        const s = await request('GET', '/api/network/status/', undefined, undefined, 15000);
        const iface = statusOf(s.data).interfaces.find((i) => i.code === code);
        if (s.status >= 200 && s.status < 300) setJoined(iface?.ssid ?? '');
      } catch (err) {
        warn({ 'wifi status read failed': errorOf(err) });
      }
      return true;
    } catch (err) {
      if (reconfRef.current) info('wifi scan 500 while reconfiguring — will retry');
      else setError(errorOf(err));
      return false;
    } finally {
      setScanning(false);
    }
  }, [request, code]);

  useEffect(() => {
    const timer = setTimeout(() => void scan(), 150);
    return () => clearTimeout(timer);
  }, [scan]);

  const reconfigure = () => {
    timers.current.forEach(clearTimeout);
    reconfRef.current = true;
    setReconfiguring(true);
    let done = false;
    timers.current = rescanAfterMs.map((ms, i) =>
      setTimeout(() => {
        if (done) return;
        void scan().then((ok) => {
          if (ok || i === rescanAfterMs.length - 1) {
            done = true;
            reconfRef.current = false;
            setReconfiguring(false);
          }
        });
      }, ms),
    );
  };

  const disconnect = async (ssid: string) => {
    if (armed !== ssid) {
      setArmed(ssid);
      const timer = setTimeout(() => setArmed((a) => (a === ssid ? null : a)), armMs);
      timers.current.push(timer);
      return;
    }
    setArmed(null);
    setBusy(true);
    try {
      const r = await request('POST', '/api/network/wifi/disconnect/', { code }, undefined, 20000);
      if (r.status < 200 || r.status >= 300) throw new Error(callFailure(r.status, r.data, r.text));
      if ((r.data as { result?: unknown } | null)?.result === false) {
        toastStore.show(t('net_disconnect_refused'), 'danger', 3500);
        return;
      }
      toastStore.show(t('net_disconnected'), 'success', 1800);
      setJoined('');
      reconfigure();
    } catch (err) {
      toastStore.show(t('net_disconnect_failed', { error: errorOf(err) }), 'danger', 3500);
    } finally {
      setBusy(false);
    }
  };

  const same = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();
  const joinedListed = joined !== '' && networks.some((n) => same(n.ssid, joined));
  return (
    <>
      <div className="net-toolbar">
        <Button
          variant="secondary"
          icon="network"
          busy={scanning}
          title={t('net_scan_tooltip')}
          onClick={() => void scan()}
        >
          {t('net_scan')}
        </Button>
        {error && (
          <span className="form-error" role="alert">
            {error}
          </span>
        )}
      </div>
      {reconfiguring && (
        <div className="net-recovery" role="status">
          <Spinner size={16} />
          <span>{t('net_reconfiguring')}</span>
        </div>
      )}
      <Card className="wifi-card">
        {joined !== '' && !joinedListed && (
          <WifiRow
            net={{
              ssid: joined,
              bssid: '',
              level: null,
              channel: '',
              encrypted: false,
              connected: true,
            }}
            joined
            note={t('net_currently_joined')}
            armed={armed === joined}
            busy={busy || reconfiguring}
            onConnect={() => undefined}
            onDisconnect={() => void disconnect(joined)}
          />
        )}
        {networks.map((n) => (
          <WifiRow
            key={n.bssid || n.ssid}
            net={n}
            joined={n.connected || (joined !== '' && same(n.ssid, joined))}
            armed={armed === (n.ssid || n.bssid)}
            busy={busy || reconfiguring}
            onConnect={() => setConnecting(n)}
            onDisconnect={() => void disconnect(n.ssid || n.bssid)}
          />
        ))}
        {networks.length === 0 && (
          <p className="wifi-empty">
            {scanning ? (
              t('net_scanning')
            ) : (
              <>
                {t('net_no_networks_before')}
                <strong>{t('net_scan')}</strong>
                {t('net_no_networks_after')}
              </>
            )}
          </p>
        )}
      </Card>
      {connecting && (
        <ConnectDialog
          net={connecting}
          code={code}
          api={api}
          onClose={() => setConnecting(null)}
          onStarted={() => {
            setConnecting(null);
            reconfigure();
          }}
        />
      )}
    </>
  );
});

function WifiRow({
  net,
  joined,
  note,
  armed,
  busy,
  onConnect,
  onDisconnect,
}: {
  net: WifiNetwork;
  joined: boolean;
  note?: string;
  armed: boolean;
  busy: boolean;
  onConnect: () => void;
  onDisconnect: () => void;
}) {
  const bars = signalBars(net.level);
  const details = [
    note ?? (net.encrypted ? t('net_secured') : t('net_open')),
    net.bssid,
    net.level !== null ? `${net.level} dBm` : '',
    net.channel ? `ch ${net.channel}` : '',
  ].filter(Boolean);
  return (
    <div className="wifi-row">
      <span
        className="wifi-signal"
        role="img"
        aria-label={t('net_signal_of4', { bars })}
        style={{ opacity: joined ? 1 : 0.45 + 0.14 * bars }}
      >
        <Icon name="network" size={20} />
      </span>
      <div className="wifi-text">
        <span className="wifi-name">
          {net.ssid || t('net_hidden')}
          {net.encrypted && <Icon name="lock" size={14} />}
          {joined && <Pill tone="success">{t('net_connected_tag')}</Pill>}
        </span>
        <span className="wifi-details">{details.join(' · ')}</span>
      </div>
      {joined ? (
        <Button
          variant={armed ? 'danger' : 'secondary'}
          size="sm"
          title={t('net_disconnect_tooltip')}
          disabled={busy}
          onClick={onDisconnect}
        >
          {armed ? t('net_click_confirm') : t('net_disconnect')}
        </Button>
      ) : (
        <Button size="sm" disabled={busy} onClick={onConnect}>
          {t('device_connect')}
        </Button>
      )}
    </div>
  );
}

function ConnectDialog({
  net,
  code,
  api,
  onClose,
  onStarted,
}: {
  net: WifiNetwork;
  code: string;
  api: ApplianceHandle;
  onClose: () => void;
  onStarted: () => void;
}) {
  const { toastStore } = useStores();
  const [ssid, setSsid] = useState('');
  const [key, setKey] = useState('');
  const [show, setShow] = useState(false);
  const [primary, setPrimary] = useState(true);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const hidden = net.ssid === '';
  const connect = async () => {
    if (hidden && ssid.trim() === '') {
      toastStore.show(t('net_wifi_ssid_required'), 'danger', 2500);
      return;
    }
    if (net.encrypted && key === '') {
      toastStore.show(t('net_wifi_password_required'), 'danger', 2500);
      return;
    }
    const name = hidden ? ssid.trim() : net.ssid;
    setBusy(true);
    setError('');
    try {
      const body = {
        code,
        dhcp: true,
        ssid: name,
        bssid: net.bssid,
        primary,
        ...(net.encrypted ? { key } : {}),
      };
      const r = await api.request('POST', '/api/network/wifi/connect/', body, undefined, 45000);
      if (r.status < 200 || r.status >= 300) throw new Error(callFailure(r.status, r.data, r.text));
      toastStore.show(t('net_wifi_connecting', { ssid: name }), 'success', 5000);
      onStarted();
    } catch (err) {
      setError(errorOf(err));
      toastStore.show(t('net_connect_failed', { error: errorOf(err) }), 'danger', 4500);
      warn({ 'wifi connect failed': errorOf(err) });
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog
      title={t('net_connect_to', { ssid: net.ssid || t('net_hidden') })}
      onClose={onClose}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            {t('camera_rule_timecancel')}
          </Button>
          <Button
            busy={busy}
            disabled={net.encrypted && key.trim() === ''}
            onClick={() => void connect()}
          >
            {t('device_connect')}
          </Button>
        </>
      }
    >
      <form
        className="net-dialog-form"
        onSubmit={(e) => {
          e.preventDefault();
          void connect();
        }}
      >
        {hidden && (
          <>
            <TextField
              label={t('net_wifi_ssid_label')}
              placeholder={t('net_wifi_ssid_placeholder')}
              maxLength={32}
              value={ssid}
              onChange={(e) => setSsid(e.target.value)}
            />
            <p className="net-hint">{t('net_wifi_hidden_hint')}</p>
          </>
        )}
        {net.encrypted ? (
          <TextField
            type={show ? 'text' : 'password'}
            placeholder={t('net_wifi_password_placeholder')}
            aria-label={t('net_wifi_password_placeholder')}
            value={key}
            autoFocus
            onChange={(e) => setKey(e.target.value)}
            trailing={
              <button type="button" className="field-toggle" onClick={() => setShow(!show)}>
                {show ? t('net_hide') : t('net_show')}
              </button>
            }
          />
        ) : (
          <p className="net-hint">{t('net_open_network_note')}</p>
        )}
        <label className="net-check">
          <input type="checkbox" checked={primary} onChange={(e) => setPrimary(e.target.checked)} />
          {t('net_primary_gateway')}
        </label>
        {error && (
          <p className="form-error" role="alert">
            {error}
          </p>
        )}
      </form>
    </Dialog>
  );
}
