import { observer } from 'mobx-react-lite';
import { useEffect, useRef, useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router-dom';
import { paths } from '../../app/routes';
import { deviceDisplayName } from '../../core/deviceName';
import { t, tPlural } from '../../core/i18n';
import { info, warn } from '../../core/log';
import { callNative, hasNative, type LocalDevice } from '../../core/native';
import { ScreenHeader } from '../../core/shell/ScreenHeader';
import { useStores } from '../../core/stores/context';
import { Dialog } from '../../core/ui/Dialog';
import { Icon } from '../../core/ui/Icon';
import { Button, TextField } from '../../core/ui/kit';
import {
  addScanned,
  addressOf,
  canPairFirmware,
  dedupeDevices,
  firmwareOf,
  matchAccountAppliance,
  PAIRING_MIN_FIRMWARE,
} from '../devices/rules';
import { PairingDialog } from './PairingDialog';
import '../devices/devices.css';
import './search.css';

export const SEARCH_MS = 8000;
export const SCAN_PROBE_MS = 1500;
const PROGRESS_TICK_MS = 120;

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

// The title of a found device: the account's name for it, else what it calls itself.
export function rowTitle(d: LocalDevice, match: ReturnType<typeof matchAccountAppliance>) {
  if (match) return deviceDisplayName(match);
  return d.txt?.device_id || d.name;
}

export const SearchScreen = observer(function SearchScreen() {
  const { devicesStore, toastStore } = useStores();
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const [results, setResults] = useState<LocalDevice[]>([]);
  const [searching, setSearching] = useState(false);
  const [searched, setSearched] = useState(false);
  const [progress, setProgress] = useState(0);
  const [failure, setFailure] = useState('');
  const [target, setTarget] = useState(params.get('ip') ?? '');
  const [scanning, setScanning] = useState(false);
  const [outdated, setOutdated] = useState<string | null>(null);
  const [pairing, setPairing] = useState<LocalDevice | null>(null);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const search = async () => {
    setResults([]);
    setFailure('');
    setSearched(false);
    setSearching(true);
    setProgress(0);
    const started = Date.now();
    const tick = setInterval(
      () => setProgress(Math.min(1, (Date.now() - started) / SEARCH_MS)),
      PROGRESS_TICK_MS,
    );
    try {
      if (!hasNative('DiscoverLocalDevices')) throw new Error(t('dev_search_unavailable'));
      const found = dedupeDevices((await callNative('DiscoverLocalDevices', SEARCH_MS)) ?? []);
      info({ 'local devices found': found.map((d) => ({ name: d.name, address: addressOf(d) })) });
      if (alive.current) setResults((current) => addScanned(found, current).list);
    } catch (err) {
      warn({ 'local discovery failed': messageOf(err) });
      if (alive.current) setFailure(messageOf(err));
    } finally {
      clearInterval(tick);
      if (alive.current) {
        setSearching(false);
        setSearched(true);
      }
    }
  };

  const scan = async (text: string) => {
    const what = text.trim();
    if (!what) {
      toastStore.show(t('dev_scan_invalid_target'), 'danger', 2500);
      return;
    }
    setScanning(true);
    try {
      if (!hasNative('ScanSubnet')) throw new Error(t('dev_search_unavailable'));
      const hits = (await callNative('ScanSubnet', what, SCAN_PROBE_MS)) ?? [];
      info({ 'subnet scan': { target: what, found: hits.length } });
      if (!alive.current) return;
      setResults((current) => addScanned(current, hits).list);
      if (hits.length > 0)
        toastStore.show(
          tPlural('dev_scan_subnet_found', hits.length, { n: hits.length }),
          'success',
          3000,
        );
      else toastStore.show(t('dev_scan_subnet_none', { target: what }), 'danger', 3000);
    } catch (err) {
      if (alive.current) toastStore.show(messageOf(err), 'danger', 4000);
    } finally {
      if (alive.current) setScanning(false);
    }
  };

  useEffect(() => {
    const ip = params.get('ip');
    if (ip) void scan(ip);
    // Only the address the screen was opened with is scanned on its own.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const select = (d: LocalDevice) => {
    const match = matchAccountAppliance(d, devicesStore.devices);
    if (match) {
      if (!match.is_online) toastStore.show(t('main_alert_error_offline'), 'danger', 3500);
      else navigate(`/device/${match.uuid}`);
      return;
    }
    if (!addressOf(d)) {
      toastStore.show(t('dev_search_no_address'), 'danger', 2500);
      return;
    }
    const version = firmwareOf(d);
    if (version && !canPairFirmware(version)) {
      setOutdated(version);
      return;
    }
    setPairing(d);
  };

  return (
    <div className="screen search-screen">
      <ScreenHeader
        breadcrumb={{ label: t('dev_my_appliances'), onClick: () => navigate(paths.Devices) }}
        title={t('dev_search_title')}
      />
      <div className="screen-body search-body">
        <p className="search-hint">{t('dev_search_hint')}</p>
        <section className="card search-card">
          <div className="search-row">
            <Button icon="search" busy={searching} onClick={() => void search()}>
              {t('dev_search_scan')}
            </Button>
            <Button variant="ghost" onClick={() => navigate(paths.Devices)}>
              {t('camera_rule_timecancel')}
            </Button>
          </div>
          {searching && (
            <div
              className="search-progress"
              role="progressbar"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={Math.round(progress * 100)}
              aria-label={t('dev_search_progress')}
            >
              <div className="search-progress-bar">
                <span style={{ width: `${progress * 100}%` }} />
              </div>
              <span>{t('dev_search_progress')}</span>
            </div>
          )}
          {failure && (
            <div className="notice notice-danger" role="alert">
              <p>
                {t('dev_search_failed')} {failure}
              </p>
              <p className="notice-hint">{t('dev_search_firewall_hint')}</p>
            </div>
          )}
          <form
            className="search-scan"
            onSubmit={(e) => {
              e.preventDefault();
              void scan(target);
            }}
          >
            <TextField
              label={t('dev_scan_subnet_label')}
              placeholder="192.168.50.23 · 192.168.50.0/24 · 192.168.50.1-254"
              value={target}
              onChange={(e) => setTarget(e.target.value)}
            />
            <Button type="submit" variant="secondary" busy={scanning}>
              {scanning ? t('dev_scan_scanning') : t('dev_scan_subnet_btn')}
            </Button>
          </form>
          <p className="search-scan-hint">{t('dev_scan_subnet_hint')}</p>
        </section>

        {results.length > 0 ? (
          <section className="card search-results" aria-label={t('dev_search_results')}>
            <h3 className="card-title">{t('dev_search_results')}</h3>
            <ul>
              {results.map((d) => {
                const match = matchAccountAppliance(d, devicesStore.devices);
                const address = addressOf(d);
                const fw = firmwareOf(d);
                return (
                  <li key={`${d.name}|${address}`}>
                    <button type="button" className="search-result" onClick={() => select(d)}>
                      <Icon name="appliance" size={22} />
                      <span className="search-result-text">
                        <strong>{rowTitle(d, match)}</strong>
                        <span className="search-result-sub">
                          {address}
                          {address && d.port ? `:${d.port}` : ''}
                          {fw ? ` · fw ${fw}` : ''}
                        </span>
                      </span>
                      {match ? (
                        <span className="pill pill-success">{t('dev_search_added')}</span>
                      ) : (
                        <span
                          className="search-add"
                          title={t('dev_search_add')}
                          aria-label={t('dev_search_add')}
                        >
                          <Icon name="plus" size={18} />
                        </span>
                      )}
                    </button>
                  </li>
                );
              })}
            </ul>
          </section>
        ) : (
          searched &&
          !failure && (
            <p className="search-empty" role="status">
              {t('dev_search_empty')}
            </p>
          )
        )}
      </div>
      {outdated !== null && (
        <Dialog
          title={t('dev_search_outdated_title')}
          onClose={() => setOutdated(null)}
          footer={<Button onClick={() => setOutdated(null)}>{t('dev_search_ok')}</Button>}
        >
          <p>
            {t('dev_search_outdated_text', { version: PAIRING_MIN_FIRMWARE, current: outdated })}
          </p>
        </Dialog>
      )}
      {pairing && (
        <PairingDialog
          device={pairing}
          onClose={() => setPairing(null)}
          onDone={() => {
            setPairing(null);
            navigate(paths.Devices);
          }}
        />
      )}
    </div>
  );
});
