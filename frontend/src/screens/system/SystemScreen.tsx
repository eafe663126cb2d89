import { observer } from 'mobx-react-lite';
import { Component, useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';
import { fontScales } from '../../core/fontScale';
import {
  currentLanguage,
  languageLabel,
  languages,
  setLanguage,
  t,
  type TranslationKey,
} from '../../core/i18n';
import { error as logError, info } from '../../core/log';
import { openExternal } from '../../core/shell/external';
import { ScreenHeader } from '../../core/shell/ScreenHeader';
import { useServiceReveal } from '../../core/shell/useServiceReveal';
import { useStores } from '../../core/stores/context';
import { videoQualityStore } from '../../media/playback/videoQuality';
import { Button, Card, Select, Spinner, Switch } from '../../core/ui/kit';
import { paths } from '../../app/routes';
import {
  followTask,
  taskIdOf,
  taskPolicies,
  TaskSequence,
  type TaskOutcome,
} from '../../link/applianceTask';
import { ServicePasswordDialog } from '../signin/ServicePasswordDialog';
import { BackupDialog } from './BackupDialog';
import { downloadFile } from './download';
import { SettingsCard } from './SettingsCard';
import { StatusDialog } from './StatusDialog';
import {
  applianceClock,
  fileNameOf,
  isOk,
  pluralForm,
  runApplianceUpdate,
  updateAvailable,
  uptimeParts,
  type UpdateOutcome,
} from './systemModel';
import {
  useAppliance,
  useChosenAppliance,
  useChosenApplianceName,
  type ApplianceHandle,
} from '../applianceFrame/useAppliance';
import './system.css';

type Info = Record<string, unknown>;

export function uptimeText(text: string): string {
  const parts = uptimeParts(text);
  if (!parts) return text;
  return parts
    .map((p) => t(`sys_uptime_${p.unit}_${pluralForm(p.n)}` as TranslationKey, { n: p.n }))
    .join(', ');
}

function Meter({ label, value, unit }: { label: string; value: unknown; unit: string }) {
  const n = typeof value === 'number' ? value : typeof value === 'string' ? Number(value) : NaN;
  return (
    <div className="sys-meter">
      <span className="sys-meter-label">{label}</span>
      {value === undefined || value === null ? (
        <Spinner size={14} />
      ) : Number.isFinite(n) ? (
        <>
          <span className="sys-meter-value">
            {n}
            {unit}
          </span>
          <span className="sys-bar" aria-hidden="true">
            <span style={{ width: `${Math.max(0, Math.min(100, n))}%` }} />
          </span>
        </>
      ) : (
        <span className="sys-meter-value">{String(value)}</span>
      )}
    </div>
  );
}

function Clock({ info: data, readAt }: { info: Info | null; readAt: number }) {
  const { dtStore } = useStores();
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, []);
  const server = typeof data?.['server_time'] === 'string' ? data['server_time'] : null;
  const shown = server ? applianceClock(server, readAt, now) : null;
  const zone =
    typeof data?.['server_timezone'] === 'string' && data['server_timezone']
      ? data['server_timezone']
      : 'UTC';
  return (
    <div className="sys-clock">
      <span>{shown ? t('sys_clock_appliance') : t('sys_clock_local')}</span>
      <strong>{shown ? `${shown} ${zone}` : dtStore.formatDateTime(new Date(now))}</strong>
    </div>
  );
}

const outcomeText: Record<UpdateOutcome['kind'], TranslationKey> = {
  finished: 'sys_update_finished',
  error: 'sys_update_error',
  'not started': 'sys_update_not_started',
  'still running': 'sys_update_still_running',
};

const UpdateBlock = observer(function UpdateBlock({
  handle,
  onFinished,
}: {
  handle: ApplianceHandle;
  onFinished: () => void;
}) {
  const { toastStore } = useStores();
  const [checking, setChecking] = useState(false);
  const [available, setAvailable] = useState<boolean | null>(null);
  const [running, setRunning] = useState(false);
  const [outcome, setOutcome] = useState<UpdateOutcome | null>(null);
  const abort = useRef(new AbortController());
  useEffect(() => () => abort.current.abort(), []);

  const check = async () => {
    setChecking(true);
    try {
      const res = await handle.request(
        'GET',
        '/api/system/update/check/',
        undefined,
        undefined,
        30_000,
      );
      if (!isOk(res.status)) throw new Error(`HTTP ${res.status}`);
      const id = taskIdOf(res.data);
      let result: unknown = res.data;
      if (id && (res.data as { task_id?: unknown }).task_id !== undefined) {
        const end: TaskOutcome = await followTask(handle.request, id, taskPolicies.updateCheck, {
          signal: abort.current.signal,
        });
        if (end.kind === 'cancelled') return;
        if (end.kind !== 'success') throw new Error(end.text);
        result = end.state.results;
      }
      setAvailable(updateAvailable(result));
    } catch (err) {
      toastStore.show(
        t('sys_update_check_failed', { error: (err as Error).message }),
        'danger',
        3000,
      );
    } finally {
      setChecking(false);
    }
  };

  const run = async () => {
    setRunning(true);
    setOutcome(null);
    const end = await runApplianceUpdate({
      request: handle.request,
      signal: abort.current.signal,
      onNotice: (n) =>
        toastStore.show(
          t(n === 'following' ? 'sys_update_following' : 'sys_update_started'),
          'primary',
          3500,
        ),
    });
    if (abort.current.signal.aborted) return;
    info({ 'appliance update': end });
    setRunning(false);
    setOutcome(end);
    if (end.kind === 'finished') {
      toastStore.show(t('sys_update_finished'), 'success', 5000);
      setAvailable(false);
      onFinished();
    }
  };

  return (
    <>
      <div className="sys-update-row">
        <Button
          variant="secondary"
          size="sm"
          busy={checking}
          disabled={!handle.online || running}
          onClick={() => void check()}
        >
          {checking ? t('sys_checking_update') : t('sys_check_update')}
        </Button>
        {available === false && !outcome && (
          <span className="sys-muted">{t('sys_latest_installed')}</span>
        )}
      </div>
      {(available || running) && (
        <div className="sys-banner" role="status">
          <span>{running ? t('sys_update_progress') : t('sys_update_available')}</span>
          <Button
            size="sm"
            busy={running}
            disabled={!handle.online || running}
            onClick={() => void run()}
          >
            {running ? t('sys_updating') : t('sys_update')}
          </Button>
        </div>
      )}
      {outcome && (
        <div
          className={`sys-outcome sys-outcome-${
            outcome.kind === 'finished'
              ? 'success'
              : outcome.kind === 'still running'
                ? 'warning'
                : 'error'
          }`}
          role="alert"
        >
          <span>
            {t(outcomeText[outcome.kind])}
            {outcome.kind === 'error' && outcome.detail ? ` (${outcome.detail})` : ''}
          </span>
          <button type="button" className="link-btn" onClick={() => setOutcome(null)}>
            {t('sys_close')}
          </button>
        </div>
      )}
    </>
  );
});

type PowerAction = 'restart' | 'recover' | 'reset';

export const PowerButtons = observer(function PowerButtons({
  handle,
}: {
  handle: ApplianceHandle;
}) {
  const { confirmStore, permissionsStore, toastStore } = useStores();
  const [busy, setBusy] = useState<PowerAction | null>(null);
  const act = async (action: PowerAction) => {
    const questions: Record<PowerAction, TranslationKey> = {
      restart: 'sys_restart_confirm',
      recover: 'sys_recover_confirm',
      reset: 'sys_reset_confirm',
    };
    const question = questions[action];
    const ok = await confirmStore.ask(t(question), {
      okLabel: t('sys_confirm'),
      danger: action === 'reset',
    });
    if (!ok) return;
    setBusy(action);
    try {
      const res =
        action === 'restart'
          ? await handle.request('POST', '/api/system/restart/', {}, undefined, 15_000)
          : await handle.request(
              'POST',
              '/api/kvtool/recover',
              { factory_reset: action === 'reset' },
              undefined,
              20_000,
            );
      info({ [`system ${action}`]: res.status });
      if (isOk(res.status))
        toastStore.show(
          t(action === 'restart' ? 'sys_reloading' : 'sys_request_accepted'),
          'success',
          3500,
        );
      else
        toastStore.show(
          res.status === 403
            ? t('sys_forbidden')
            : t('sys_failed', { error: `HTTP ${res.status}` }),
          'danger',
          3000,
        );
    } catch (err) {
      // The appliance may already be going down and never answer.
      logError({ [`system ${action} request`]: String(err) });
      toastStore.show(t('sys_request_sent'), 'success', 2500);
    } finally {
      setBusy(null);
    }
  };
  const off = !handle.online || busy !== null;
  return (
    <div className="sys-power">
      {permissionsStore.has('system_restart') && (
        <Button
          variant="secondary"
          size="sm"
          busy={busy === 'restart'}
          disabled={off}
          onClick={() => void act('restart')}
        >
          {t('sys_restart')}
        </Button>
      )}
      {permissionsStore.has('system_recover') && (
        <>
          <Button
            variant="secondary"
            size="sm"
            busy={busy === 'recover'}
            disabled={off}
            onClick={() => void act('recover')}
          >
            {t('sys_recover')}
          </Button>
          <Button
            variant="danger"
            size="sm"
            busy={busy === 'reset'}
            disabled={off}
            onClick={() => void act('reset')}
          >
            {t('sys_factory_reset')}
          </Button>
        </>
      )}
    </div>
  );
});

const NtpCard = observer(function NtpCard({
  handle,
  info: data,
  readAt,
}: {
  handle: ApplianceHandle;
  info: Info | null;
  readAt: number;
}) {
  const { toastStore } = useStores();
  const [server, setServer] = useState('');
  const [syncing, setSyncing] = useState(false);
  useEffect(() => {
    let alive = true;
    handle
      .request('GET', '/api/system/time/ntp-address/', undefined, undefined, 10_000)
      .then((res) => {
        if (!alive || !isOk(res.status)) return;
        const v =
          typeof res.data === 'string' ? res.data : (res.data as { server?: unknown })?.server;
        if (typeof v === 'string') setServer(v);
      })
      .catch(() => undefined);
    return () => {
      alive = false;
    };
  }, [handle]);
  const sync = async () => {
    if (!server.trim()) {
      toastStore.show(t('sys_ntp_required'), 'danger', 2500);
      return;
    }
    setSyncing(true);
    try {
      const res = await handle.request(
        'POST',
        '/api/system/time/ntp-sync/',
        { server: server.trim(), sync_time: true, timeout: 10 },
        undefined,
        30_000,
      );
      const body = (res.data ?? {}) as { success?: unknown; error?: unknown };
      if (isOk(res.status) && body.success !== false)
        toastStore.show(t('sys_ntp_ok'), 'success', 3000);
      else
        toastStore.show(
          typeof body.error === 'string' && body.error ? body.error : t('sys_ntp_failed'),
          'danger',
          3000,
        );
    } catch (err) {
      toastStore.show(t('sys_ntp_error', { error: (err as Error).message }), 'danger', 3000);
    } finally {
      setSyncing(false);
    }
  };
  return (
    <Card title={t('sys_ntp_title')}>
      <label className="field">
        <span className="field-label">{t('sys_ntp_address')}</span>
        <span className="field-box">
          <input
            className="field-input"
            value={server}
            placeholder={t('sys_ntp_placeholder')}
            onChange={(e) => setServer(e.target.value)}
          />
        </span>
      </label>
      <div className="sys-actions">
        <Button busy={syncing} disabled={!handle.online} onClick={() => void sync()}>
          {syncing ? t('sys_ntp_syncing') : t('sys_ntp_sync')}
        </Button>
      </div>
      <Clock info={data} readAt={readAt} />
    </Card>
  );
});

const LedCard = observer(function LedCard({
  handle,
  features,
}: {
  handle: ApplianceHandle;
  features: unknown;
}) {
  const { toastStore } = useStores();
  const [led, setLed] = useState<{ disabled: boolean; rotate: boolean } | null>(null);
  const hasLed = Array.isArray(features) && features.includes('led');
  useEffect(() => {
    if (!hasLed) return;
    let alive = true;
    handle
      .request('GET', '/api/system/kvtool/config/', undefined, undefined, 10_000)
      .then((res) => {
        if (!alive || !isOk(res.status) || !res.data || typeof res.data !== 'object') return;
        const d = res.data as { led_disabled?: unknown; led_rotate_180?: unknown };
        setLed({ disabled: d.led_disabled === true, rotate: d.led_rotate_180 === true });
      })
      .catch(() => undefined);
    return () => {
      alive = false;
    };
  }, [handle, hasLed]);
  if (!hasLed || !led) return null;
  const toggle = async (which: 'disabled' | 'rotate') => {
    const before = led;
    setLed({ ...led, [which]: !led[which] });
    try {
      const res = await handle.request(
        'POST',
        which === 'disabled' ? '/api/system/led/on-off/' : '/api/system/led/rotate/',
        {},
        undefined,
        10_000,
      );
      if (!isOk(res.status)) throw new Error(`HTTP ${res.status}`);
      toastStore.show(t('sys_settings_saved'), 'success', 2000);
    } catch (err) {
      setLed(before);
      toastStore.show(t('sys_failed', { error: (err as Error).message }), 'danger', 2500);
    }
  };
  return (
    <Card title={t('sys_led_title')}>
      <div className="pref-row">
        <span className="pref-title">{t('sys_led_enabled')}</span>
        <Switch
          label={t('sys_led_enabled')}
          checked={!led.disabled}
          onChange={() => void toggle('disabled')}
        />
      </div>
      <div className="pref-row">
        <span className="pref-title">{t('sys_led_rotate')}</span>
        <Switch
          label={t('sys_led_rotate')}
          checked={led.rotate}
          disabled={led.disabled}
          onChange={() => void toggle('rotate')}
        />
      </div>
    </Card>
  );
});

const Preferences = observer(function Preferences() {
  const { themeStore, fontScaleStore } = useStores();
  const index = Math.max(
    0,
    fontScales.findIndex((f) => f.scale === fontScaleStore.scale),
  );
  const step = (to: number) => fontScaleStore.setScale(fontScales[to]!.scale);
  return (
    <Card title={t('sys_prefs')}>
      <p className="sys-muted">{t('sys_prefs_hint')}</p>
      <div className="pref-row">
        <span className="pref-title">{t('sys_appearance')}</span>
        <div className="sys-segment" role="group" aria-label={t('sys_appearance')}>
          {(['light', 'dark'] as const).map((theme) => (
            <button
              key={theme}
              type="button"
              aria-pressed={themeStore.theme === theme}
              onClick={() => themeStore.setTheme(theme)}
            >
              {t(theme === 'light' ? 'sys_light' : 'sys_dark')}
            </button>
          ))}
        </div>
      </div>
      <div className="pref-row">
        <span className="pref-title">{t('language_title')}</span>
        <Select
          label={t('language_title')}
          value={currentLanguage()}
          options={languages.map((l) => ({ value: l.code, label: languageLabel(l.code) }))}
          onChange={(code) => {
            setLanguage(code);
            window.location.reload();
          }}
        />
      </div>
      <div className="pref-row">
        <span className="pref-title">{t('sys_font_size')}</span>
        <div className="sys-segment" role="group" aria-label={t('sys_font_size')}>
          <button type="button" disabled={index === 0} onClick={() => step(index - 1)}>
            {t('sys_font_smaller')}
          </button>
          <button type="button" aria-pressed={index === 0} onClick={() => step(0)}>
            {t('sys_font_default')}
          </button>
          <button
            type="button"
            disabled={index === fontScales.length - 1}
            onClick={() => step(index + 1)}
          >
            {t('sys_font_larger')}
          </button>
        </div>
      </div>
      <div className="pref-row">
        <span className="pref-title">{t('sys_limit_1080')}</span>
        <Switch
          label={t('sys_limit_1080')}
          checked={videoQualityStore.limit1080}
          onChange={(v) => videoQualityStore.set(v)}
        />
      </div>
    </Card>
  );
});

// Installers reach the service screen from here with Ctrl+B and the service password; a
// success holds for the rest of the run.
export const AdvancedEntry = observer(function AdvancedEntry() {
  const { appStore } = useStores();
  const revealed = useServiceReveal();
  const navigate = useNavigate();
  const [asking, setAsking] = useState(false);
  if (!revealed) return null;
  return (
    <Card>
      <div className="pref-row">
        <div>
          <span className="pref-title">{t('main_screen_connections')}</span>{' '}
          <span className="sys-tag">{t('sys_service_tag')}</span>
          <p className="sys-hint">{t('sys_service_hint')}</p>
        </div>
        <Button
          size="sm"
          variant="secondary"
          onClick={() => (appStore.serviceUnlocked ? navigate(paths.Connections) : setAsking(true))}
        >
          {t('main_screen_connections')}
        </Button>
      </div>
      {asking && (
        <ServicePasswordDialog
          onClose={() => setAsking(false)}
          onUnlocked={() => {
            appStore.setServiceUnlocked(true);
            setAsking(false);
            navigate(paths.Connections);
          }}
        />
      )}
    </Card>
  );
});

function StorageLinks({
  diskPercent,
  external,
}: {
  diskPercent: unknown;
  external: number | null;
}) {
  const navigate = useNavigate();
  const line =
    typeof diskPercent === 'number'
      ? `${t('sys_internal_storage')}: ${diskPercent}%`
      : t('sys_storage_fallback');
  return (
    <Card title={t('sys_storage_card')}>
      <div className="pref-row">
        <span className="sys-muted">
          {line}
          {external !== null ? ` · ${t('sys_external_storage')}: ${external}%` : ''}
        </span>
        <Button size="sm" variant="secondary" onClick={() => navigate(paths.ArchiveActions)}>
          {t('sys_manage')}
        </Button>
      </div>
      <div className="sys-links">
        <button type="button" className="link-btn" onClick={() => navigate(paths.MobileApps)}>
          {t('sys_mobile_apps')}
        </button>
        <button type="button" className="link-btn" onClick={() => navigate(paths.About)}>
          {t('sys_about')}
        </button>
      </div>
    </Card>
  );
}

const ApplianceColumn = observer(function ApplianceColumn({
  handle,
  onInfo,
}: {
  handle: ApplianceHandle;
  onInfo: (info: Info | null, readAt: number, external: number | null) => void;
}) {
  const { brandStore, toastStore } = useStores();
  const [data, setData] = useState<Info | null>(null);
  const [statusOpen, setStatusOpen] = useState(false);
  const [backupOpen, setBackupOpen] = useState(false);
  const [progress, setProgress] = useState<string | null>(null);
  const [logsBusy, setLogsBusy] = useState(false);
  const sequence = useRef(new TaskSequence());
  const alive = useRef(new AbortController());
  useEffect(() => () => alive.current.abort(), []);

  const loadInfo = useCallback(async () => {
    try {
      const res = await handle.request('GET', '/api/system/info/', undefined, undefined, 20_000);
      if (!isOk(res.status) || !res.data || typeof res.data !== 'object')
        throw new Error(`HTTP ${res.status}`);
      const readAt = Date.now();
      setData(res.data as Info);
      let external: number | null = null;
      try {
        const disks = await handle.request(
          'GET',
          '/api/kvtool/system/storage/disks',
          undefined,
          undefined,
          15_000,
        );
        const v = (disks.data as { volume?: { size?: unknown; used?: unknown } } | null)?.volume;
        if (
          isOk(disks.status) &&
          typeof v?.size === 'number' &&
          v.size > 0 &&
          typeof v.used === 'number'
        )
          external = Math.round((v.used / v.size) * 100);
      } catch {
        external = null;
      }
      onInfo(res.data as Info, readAt, external);
    } catch (err) {
      logError({ 'system info failed': String(err) });
    }
  }, [handle, onInfo]);

  useEffect(() => {
    void loadInfo();
  }, [loadInfo]);

  const saveFrom = async (path: string, name: string) => {
    const saved = await downloadFile(handle.request, path, name, (percent) =>
      setProgress(
        percent === null
          ? name
          : t('sys_download_progress', { name, percent: Math.round(percent) }),
      ),
    );
    setProgress(null);
    toastStore.show(t('sys_saved_to', { path: saved }), 'success', 3500);
  };

  const downloadLogs = async () => {
    const isCurrent = sequence.current.next();
    setLogsBusy(true);
    setProgress(t('sys_preparing_logs'));
    try {
      const res = await handle.request('POST', '/api/system/kvtool/logs/', {}, undefined, 30_000);
      info({ 'log archive': res.status });
      if (!isOk(res.status)) throw new Error(`HTTP ${res.status}`);
      const id = taskIdOf(res.data);
      if (!id) throw new Error(t('sys_no_task_id'));
      const end = await followTask(handle.request, id, taskPolicies.download, {
        isCurrent,
        signal: alive.current.signal,
        path: (taskId) => `/api/system/kvtool/logs/result/${encodeURIComponent(taskId)}/`,
        requestTimeoutMs: 20_000,
      });
      if (end.kind === 'cancelled') return;
      if (end.kind !== 'success') throw new Error(end.text);
      const file = end.state['file_name'];
      if (typeof file !== 'string' || !file) throw new Error(t('sys_no_log_archive'));
      await saveFrom(file, fileNameOf(file, 'appliance-logs.tar.gz'));
    } catch (err) {
      setProgress(null);
      toastStore.show(t('sys_logs_error', { error: (err as Error).message }), 'danger', 3500);
    } finally {
      if (isCurrent()) {
        setLogsBusy(false);
        setProgress((p) => (p === t('sys_preparing_logs') ? null : p));
      }
    }
  };

  return (
    <div className="sys-column">
      <Card title={t('sys_info')}>
        <dl className="sys-facts">
          <dt>{t('sys_model')}</dt>
          <dd>{String(data?.['model'] ?? '—')}</dd>
          <dt>{t('sys_serial')}</dt>
          <dd>{String(data?.['serial_number'] ?? '—')}</dd>
          <dt>{t('sys_version')}</dt>
          <dd>
            <span className="sys-version">{String(data?.['version'] ?? '—')}</span>
            {brandStore.releaseNotesUrl && (
              <button
                type="button"
                className="link-btn"
                onClick={() => openExternal(brandStore.releaseNotesUrl)}
              >
                {t('sys_release_notes')}
              </button>
            )}
          </dd>
          <dt>{t('sys_uptime')}</dt>
          <dd>{typeof data?.['uptime'] === 'string' ? uptimeText(data['uptime']) : '—'}</dd>
        </dl>
        <UpdateBlock handle={handle} onFinished={() => void loadInfo()} />
        <div className="sys-meters">
          <Meter label={t('sys_cpu')} value={data?.['cpu']} unit="%" />
          <Meter label={t('sys_cpu_temp')} value={data?.['cpu_temp']} unit=" °C" />
          <Meter label={t('sys_ram')} value={data?.['ram']} unit="%" />
          <Meter label={t('sys_disk')} value={data?.['disk']} unit="%" />
        </div>
        <PowerButtons handle={handle} />
      </Card>
      <div className="sys-links">
        <button type="button" className="link-btn" onClick={() => setStatusOpen(true)}>
          {t('sys_view_status')}
        </button>
        <button
          type="button"
          className="link-btn"
          disabled={!handle.online || logsBusy}
          onClick={() => void downloadLogs()}
        >
          {t('sys_download_logs')}
        </button>
      </div>
      {progress && (
        <div className="sys-progress" role="status">
          <Spinner size={14} />
          <span>{progress}</span>
        </div>
      )}
      <SettingsCard handle={handle} onSaved={() => void loadInfo()} />
      <div className="sys-links">
        <button
          type="button"
          className="link-btn"
          disabled={!handle.online}
          onClick={() => setBackupOpen(true)}
        >
          {t('sys_download_settings')}
        </button>
        <button type="button" className="link-btn" disabled title={t('sys_upload_tooltip')}>
          {t('sys_upload_settings')}
        </button>
      </div>
      {statusOpen && <StatusDialog handle={handle} onClose={() => setStatusOpen(false)} />}
      {backupOpen && (
        <BackupDialog
          handle={handle}
          sequence={sequence.current}
          save={saveFrom}
          onClose={() => setBackupOpen(false)}
        />
      )}
    </div>
  );
});

function ConnectedSystem({ uuid }: { uuid: string }) {
  const handle = useAppliance(uuid);
  const [state, setState] = useState<{
    info: Info | null;
    readAt: number;
    external: number | null;
  }>({ info: null, readAt: 0, external: null });
  const onInfo = useCallback(
    (info: Info | null, readAt: number, external: number | null) =>
      setState({ info, readAt, external }),
    [],
  );
  return (
    <div className="sys-grid">
      <ApplianceColumn handle={handle} onInfo={onInfo} />
      <div className="sys-column">
        <Preferences />
        <AdvancedEntry />
        <StorageLinks diskPercent={state.info?.['disk']} external={state.external} />
        <NtpCard handle={handle} info={state.info} readAt={state.readAt} />
        <LedCard handle={handle} features={state.info?.['features']} />
      </div>
    </div>
  );
}

class RenderGuard extends Component<{ children: ReactNode }, { error: Error | null; key: number }> {
  state = { error: null as Error | null, key: 0 };

  static getDerivedStateFromError(error: Error) {
    return { error };
  }

  componentDidCatch(error: Error) {
    logError({ 'system page render failed': String(error) });
  }

  render() {
    if (this.state.error)
      return (
        <div className="sys-render-failed" role="alert">
          <p>
            {t('sys_render_failed')} {this.state.error.message}
          </p>
          <Button onClick={() => this.setState((s) => ({ error: null, key: s.key + 1 }))}>
            {t('sys_retry')}
          </Button>
        </div>
      );
    return <div key={this.state.key}>{this.props.children}</div>;
  }
}

export const SystemScreen = observer(function SystemScreen() {
  const uuid = useChosenAppliance();
  const name = useChosenApplianceName();
  return (
    <div className="screen">
      <ScreenHeader title={t('sys_title')} context={name} />
      <div className="screen-body sys-body">
        <RenderGuard>
          {uuid ? (
            <ConnectedSystem uuid={uuid} />
          ) : (
            <div className="sys-grid">
              <div className="sys-column">
                <p className="sys-notice">{t('sys_no_device')}</p>
              </div>
              <div className="sys-column">
                <Preferences />
              </div>
            </div>
          )}
        </RenderGuard>
      </div>
    </div>
  );
});
