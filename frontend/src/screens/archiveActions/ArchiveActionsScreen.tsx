import { observer } from 'mobx-react-lite';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { paths } from '../../app/routes';
import { t } from '../../core/i18n';
import { info, warn } from '../../core/log';
import { ScreenHeader } from '../../core/shell/ScreenHeader';
import { useStores } from '../../core/stores/context';
import { Dialog } from '../../core/ui/Dialog';
import { Button, Card, Pill, Spinner } from '../../core/ui/kit';
import { followTask, taskIdOf, taskPolicies } from '../../link/applianceTask';
import { isOk } from '../system/systemModel';
import {
  useAppliance,
  useChosenAppliance,
  useChosenApplianceName,
  type ApplianceHandle,
} from '../applianceFrame/useAppliance';
import { SplitDialog, type ShareInfo } from './SplitDialog';
import {
  canFormat,
  copyProgress,
  diskState,
  disksOf,
  drivesOf,
  formatResults,
  formatSize,
  modeSuffix,
  parseRetention,
  percentText,
  sharedEnclosure,
  shownDisks,
  tableOpensItself,
  type Disk,
  type DisksAnswer,
  type Drive,
} from './storageModel';
import '../system/system.css';
import './archiveActions.css';

const copyTaskName = 'system.tasks.copy_archive_task';

function Bar({ percent, label }: { percent: number; label?: boolean }) {
  const p = Math.max(0, Math.min(100, percent));
  return (
    <span className="st-bar" aria-hidden="true">
      <span style={{ width: `${p}%` }}>{label && p > 8 ? `${Math.round(p)}%` : ''}</span>
    </span>
  );
}

function shareOf(data: unknown): ShareInfo | null {
  if (!data || typeof data !== 'object') return null;
  const d = data as Record<string, unknown>;
  const n = (v: unknown, f: number) => (typeof v === 'number' && Number.isFinite(v) ? v : f);
  const video = n(d['video_percent'], 50);
  return {
    raw: d,
    video,
    snapshots: n(d['snapshots_percent'], 100 - video),
    min: n(d['min_percent'], 0),
    max: n(d['max_percent'], 100),
    mode: typeof d['cleanup_mode'] === 'string' ? d['cleanup_mode'] : null,
    modes: Array.isArray(d['cleanup_modes']) ? d['cleanup_modes'].map(String) : [],
  };
}

interface CopyState {
  id: string;
  text: string;
  percent: number | null;
}

export const ArchiveActions = observer(function ArchiveActions({
  handle,
}: {
  handle: ApplianceHandle;
}) {
  const { confirmStore, permissionsStore, toastStore } = useStores();
  const canAct = permissionsStore.has('archive_actions');
  const [disks, setDisks] = useState<DisksAnswer | null>(null);
  const [noExternal, setNoExternal] = useState(false);
  const [share, setShare] = useState<ShareInfo | null>(null);
  const [loaded, setLoaded] = useState(false);
  const [formatting, setFormatting] = useState(false);
  const [tableOpen, setTableOpen] = useState<boolean | null>(null);
  const [helpOpen, setHelpOpen] = useState(false);
  const [splitOpen, setSplitOpen] = useState(false);
  const [drivesOpen, setDrivesOpen] = useState(false);
  const [copy, setCopy] = useState<CopyState | null>(null);
  const previous = useRef<Disk[]>([]);
  const abort = useRef(new AbortController());
  useEffect(() => () => abort.current.abort(), []);

  const refresh = useCallback(async () => {
    try {
      const res = await handle.request(
        'GET',
        '/api/kvtool/system/storage/disks',
        undefined,
        undefined,
        15_000,
      );
      if (res.status === 404) {
        setNoExternal(true);
        setDisks(null);
      } else if (isOk(res.status)) {
        const next = disksOf(res.data);
        const ended = formatResults(previous.current, next.disks);
        for (const r of ended)
          toastStore.show(
            t(r.joined ? 'st_formatted' : 'st_format_failed', { name: r.name }),
            r.joined ? 'success' : 'danger',
            5000,
          );
        if (ended.length) setFormatting(false);
        previous.current = next.disks;
        setNoExternal(false);
        setDisks(next);
      } else throw new Error(`HTTP ${res.status}`);
    } catch (err) {
      warn({ 'storage disks fetch failed': String(err) });
    }
    try {
      const res = await handle.request(
        'GET',
        '/api/kvtool/system/storage/share',
        undefined,
        undefined,
        15_000,
      );
      if (!isOk(res.status)) throw new Error(`HTTP ${res.status}`);
      setShare(shareOf(res.data));
    } catch (err) {
      warn({ 'storage share fetch failed': String(err) });
    }
    setLoaded(true);
  }, [handle, toastStore]);

  useEffect(() => {
    void refresh();
    const timer = setInterval(() => void refresh(), 10_000);
    return () => clearInterval(timer);
  }, [refresh]);

  const following = useRef<string | null>(null);
  const followCopy = useCallback(
    async (id: string) => {
      if (following.current === id) return;
      following.current = id;
      setCopy({ id, text: '', percent: null });
      const end = await followTask(handle.request, id, taskPolicies.archiveCopy, {
        signal: abort.current.signal,
        onState: (s) => setCopy({ id, ...copyProgress(s.info) }),
      });
      following.current = null;
      if (end.kind === 'cancelled') return;
      setCopy(null);
      if (end.kind === 'success') {
        const r = (end.state.results ?? {}) as { success?: unknown; error?: unknown };
        if (r.success === true) toastStore.show(t('st_copied'), 'success', 5000);
        else
          toastStore.show(
            typeof r.error === 'string' && r.error ? r.error : t('st_copy_failed', { error: '' }),
            'danger',
            5000,
          );
      } else toastStore.show(t('st_copy_failed', { error: 'task' }), 'danger', 5000);
    },
    [handle, toastStore],
  );

  // A copy keeps running on the appliance when the page closes; pick it up again.
  useEffect(() => {
    let alive = true;
    handle
      .request(
        'GET',
        `/api/system/task/check_if_running/${copyTaskName}/`,
        undefined,
        undefined,
        10_000,
      )
      .then((res) => {
        const id = isOk(res.status) ? taskIdOf(res.data) : null;
        if (alive && id) void followCopy(id);
      })
      .catch(() => undefined);
    return () => {
      alive = false;
    };
  }, [handle, followCopy]);

  const format = async (d: Disk) => {
    if (
      !(await confirmStore.ask(t('st_format_confirm', { name: d.name }), {
        danger: true,
        okLabel: t('st_format'),
      }))
    )
      return;
    setFormatting(true);
    try {
      const res = await handle.request(
        'POST',
        '/api/kvtool/system/storage/disk/format',
        { name: d.name },
        undefined,
        20_000,
      );
      info({ 'disk format': { name: d.name, status: res.status } });
      if (!isOk(res.status)) throw new Error(`HTTP ${res.status}`);
      toastStore.show(t('st_format_started', { name: d.name }), 'success', 5000);
    } catch {
      setFormatting(false);
      toastStore.show(t('st_format_failed_start', { name: d.name }), 'danger', 5000);
    }
    void refresh();
  };

  const clear = async () => {
    if (!(await confirmStore.ask(t('st_clear_confirm'), { danger: true, okLabel: t('st_clear') })))
      return;
    try {
      const res = await handle.request('POST', '/api/system/clear_archive/', {}, undefined, 10_000);
      if (!isOk(res.status)) throw new Error(`HTTP ${res.status}`);
      toastStore.show(t('st_cleared'), 'success', 1500);
      void refresh();
    } catch (err) {
      toastStore.show(t('st_clear_failed', { error: (err as Error).message }), 'danger', 3000);
    }
  };

  const stopCopy = async () => {
    if (!copy) return;
    if (!(await confirmStore.ask(t('st_stop_copy'), { danger: true, okLabel: t('st_stop') })))
      return;
    try {
      const res = await handle.request(
        'GET',
        `/api/system/task/${encodeURIComponent(copy.id)}/kill/`,
        undefined,
        undefined,
        10_000,
      );
      if (!isOk(res.status)) throw new Error(`HTTP ${res.status}`);
    } catch (err) {
      toastStore.show((err as Error).message, 'danger', 4000);
    }
  };

  if (!loaded)
    return (
      <div className="sys-progress" role="status">
        <Spinner size={18} />
        <span>{t('st_loading')}</span>
      </div>
    );

  const shown = disks ? shownDisks(disks.disks) : [];
  const volume = disks?.volume ?? null;
  const anyFormatting = formatting || shown.some((d) => d.status === 'formatting');
  const open = tableOpen ?? tableOpensItself(shown);
  const internal = share?.raw['internal'] as
    | Record<
        string,
        { path?: string; used_bytes?: number; size_bytes?: number; used_percent?: number }
      >
    | undefined;
  const usage = share?.raw['usage'] as
    { capacity_bytes?: number; video_bytes?: number; snapshots_bytes?: number } | null | undefined;

  const internalRow = (
    label: string,
    r: { used_bytes?: number; size_bytes?: number; used_percent?: number },
  ) => {
    const pct =
      typeof r.used_percent === 'number'
        ? r.used_percent
        : r.size_bytes
          ? ((r.used_bytes ?? 0) / r.size_bytes) * 100
          : 0;
    return (
      <div className="st-row" key={label}>
        <span className="st-row-label">{label}</span>
        <span className="st-row-value">
          {t('st_row', {
            used: formatSize(r.used_bytes),
            total: formatSize(r.size_bytes),
            percent: percentText(pct),
          })}
        </span>
        <Bar percent={pct} />
      </div>
    );
  };

  return (
    <div className="sys-grid">
      <div className="sys-column">
        <Card>
          <div className="st-card-head">
            <h2>{t('st_internal')}</h2>
            {canAct && (
              <div className="sys-actions">
                <Button
                  size="sm"
                  variant="secondary"
                  disabled={!handle.online || copy !== null}
                  onClick={() => setDrivesOpen(true)}
                >
                  {t('st_copy')}
                </Button>
                <Button
                  size="sm"
                  variant="danger"
                  disabled={!handle.online}
                  onClick={() => void clear()}
                >
                  {t('st_clear')}
                </Button>
              </div>
            )}
          </div>
          {copy && (
            <div className="st-copy" role="status">
              <div className="st-copy-text">
                <Spinner size={14} />
                <span>{copy.text || t('st_copy_started')}</span>
                <button
                  type="button"
                  className="icon-btn"
                  aria-label={t('st_stop_copy')}
                  title={t('st_stop_copy')}
                  onClick={() => void stopCopy()}
                >
                  ×
                </button>
              </div>
              <Bar percent={copy.percent ?? 0} />
            </div>
          )}
          {!noExternal && internal?.['video'] && internal['snapshots'] && (
            <>
              {internal['video'].path === internal['snapshots'].path
                ? internalRow(t('st_video_snapshots'), internal['video'])
                : [
                    internalRow(t('st_video'), internal['video']),
                    internalRow(t('st_snapshots'), internal['snapshots']),
                  ]}
              {volume && (
                <p className="sys-hint">{t('st_external_note', { button: t('st_clear') })}</p>
              )}
            </>
          )}
        </Card>
        {!noExternal && (
          <Card title={t('st_external')}>
            {!volume && shown.length === 0 && <p className="sys-muted">{t('st_none')}</p>}
            {shown.some((d) => d.status === 'usb2_blocked') && (
              <div className="st-alert" role="alert">
                <strong>{t('st_usb2_title')}</strong>
                <span>{t('st_usb2_text')}</span>
              </div>
            )}
            {anyFormatting && (
              <div className="st-alert" role="status">
                <Spinner size={14} />
                <span>{t('st_formatting_note')}</span>
              </div>
            )}
            {sharedEnclosure(shown) && (
              <div className="st-alert" role="alert">
                <span>{t('st_enclosure_warning')}</span>
              </div>
            )}
            {volume && (
              <div className="st-row">
                <span className="st-row-label">{t('st_volume')}</span>
                <span className="st-row-value">
                  {formatSize(volume.used)} / {formatSize(volume.size)}
                </span>
                <Bar percent={volume.size ? (volume.used / volume.size) * 100 : 0} label />
              </div>
            )}
            {volume && share && usage && (
              <>
                {(
                  [
                    ['st_video', usage.video_bytes, share.video],
                    ['st_snapshots', usage.snapshots_bytes, share.snapshots],
                  ] as const
                ).map(([label, used, part]) => {
                  const cap = ((usage.capacity_bytes ?? 0) * part) / 100;
                  return (
                    <div className="st-row" key={label}>
                      <span className="st-row-label">{t(label)}</span>
                      <span className="st-row-value">
                        {formatSize(used)} / {formatSize(cap)}
                      </span>
                      <Bar percent={cap ? ((used ?? 0) / cap) * 100 : 0} />
                    </div>
                  );
                })}
              </>
            )}
            {volume && share && !usage && <p className="sys-muted">{t('st_counting')}</p>}
            {volume && share && (
              <div className="st-split">
                <div>
                  <strong>{t('st_split')}</strong>
                  <p className="sys-muted">
                    {t('st_split_summary', {
                      video: share.video,
                      snapshots: share.snapshots,
                      modeSuffix: modeSuffix(share.mode),
                    })}
                  </p>
                  <p className="sys-hint">{t('st_external_only')}</p>
                </div>
                {canAct && (
                  <Button size="sm" variant="secondary" onClick={() => setSplitOpen(true)}>
                    {t('st_configure')}
                  </Button>
                )}
              </div>
            )}
            {shown.length > 0 && (
              <div className="st-disks">
                <div className="st-disks-head">
                  <button
                    type="button"
                    className="link-btn"
                    aria-expanded={open}
                    onClick={() => setTableOpen(!open)}
                  >
                    {open ? '▾' : '▸'} {t('st_disks', { n: shown.length })}
                  </button>
                  <button
                    type="button"
                    className="icon-btn st-info"
                    aria-label={t('st_states_help')}
                    title={t('st_states_help')}
                    onClick={() => setHelpOpen(!helpOpen)}
                  >
                    i
                  </button>
                </div>
                {helpOpen && (
                  <ul className="st-help">
                    <li>
                      <strong>{t('st_active')}</strong> — {t('st_help_active')}
                    </li>
                    <li>
                      <strong>{t('st_not_active')}</strong> — {t('st_help_not_active')}
                    </li>
                    <li>
                      <strong>{t('st_unavailable')}</strong> — {t('st_help_unavailable')}
                    </li>
                  </ul>
                )}
                {shown.some((d) => d.status === 'format_required') && (
                  <p className="sys-hint">{t('st_help_format')}</p>
                )}
                {open && (
                  <table className="st-table">
                    <thead>
                      <tr>
                        <th>{t('st_col_disk')}</th>
                        <th>{t('st_col_size')}</th>
                        <th>{t('st_col_used')}</th>
                        <th>{t('st_col_state')}</th>
                        <th aria-label={t('st_format')} />
                      </tr>
                    </thead>
                    <tbody>
                      {shown.map((d, i) => {
                        const state = diskState(d.status);
                        return (
                          <tr key={d.name || i}>
                            <td title={d.name}>{t('st_disk_n', { n: i + 1 })}</td>
                            <td>{d.size !== null ? formatSize(d.size) : '—'}</td>
                            <td>
                              {d.status === 'unavailable'
                                ? '—'
                                : `${formatSize(d.used)}${
                                    d.size
                                      ? ` (${Math.round(((d.used ?? 0) / d.size) * 100)}%)`
                                      : ''
                                  }`}
                            </td>
                            <td>
                              <Pill
                                tone={
                                  state.kind === 'active'
                                    ? 'success'
                                    : state.kind === 'unavailable'
                                      ? 'danger'
                                      : 'neutral'
                                }
                              >
                                {t(
                                  state.kind === 'active'
                                    ? 'st_active'
                                    : state.kind === 'unavailable'
                                      ? 'st_unavailable'
                                      : 'st_not_active',
                                )}
                              </Pill>
                              <span className="st-state-hint">{t(state.hint)}</span>
                            </td>
                            <td>
                              {canFormat(d.status) && canAct && (
                                <Button
                                  size="sm"
                                  variant="danger"
                                  disabled={anyFormatting || !handle.online}
                                  onClick={() => void format(d)}
                                >
                                  {t('st_format')}
                                </Button>
                              )}
                            </td>
                          </tr>
                        );
                      })}
                    </tbody>
                  </table>
                )}
              </div>
            )}
          </Card>
        )}
      </div>
      <div className="sys-column">
        <RetentionCard handle={handle} external={volume !== null} />
      </div>
      {splitOpen && share && (
        <SplitDialog
          handle={handle}
          share={share}
          onClose={() => setSplitOpen(false)}
          onApplied={(next) => {
            if (next) setShare(next);
            setSplitOpen(false);
          }}
        />
      )}
      {drivesOpen && (
        <DrivesDialog
          handle={handle}
          onClose={() => setDrivesOpen(false)}
          onStarted={(id) => {
            setDrivesOpen(false);
            void followCopy(id);
          }}
        />
      )}
    </div>
  );
});

function DrivesDialog({
  handle,
  onClose,
  onStarted,
}: {
  handle: ApplianceHandle;
  onClose: () => void;
  onStarted: (id: string) => void;
}) {
  const { toastStore } = useStores();
  const [drives, setDrives] = useState<Drive[] | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  useEffect(() => {
    const abort = new AbortController();
    void (async () => {
      try {
        const res = await handle.request(
          'GET',
          '/api/system/mount_all_drives/',
          undefined,
          undefined,
          20_000,
        );
        const id = isOk(res.status) ? taskIdOf(res.data) : null;
        if (!id) throw new Error(`HTTP ${res.status}`);
        const end = await followTask(handle.request, id, taskPolicies.driveSearch, {
          signal: abort.signal,
        });
        if (end.kind === 'cancelled') return;
        if (end.kind === 'timeout') return setMessage(end.text);
        if (end.kind === 'failure') return setMessage(t('st_copy_failed', { error: end.text }));
        const found = drivesOf(end.state.results);
        if (found.error) {
          toastStore.show(found.error, 'danger', 5000);
          return setMessage(found.error);
        }
        if (found.drives.length === 0) return setMessage(t('st_no_drives'));
        setDrives(found.drives);
      } catch {
        if (!abort.signal.aborted) setMessage(t('st_copy_failed', { error: '500' }));
      }
    })();
    return () => abort.abort();
  }, [handle, toastStore]);

  const choose = async (d: Drive) => {
    try {
      const res = await handle.request(
        'POST',
        '/api/system/copy_archive/',
        { mount_point: d.mountPoint, all: true },
        undefined,
        20_000,
      );
      const id = isOk(res.status) ? taskIdOf(res.data) : null;
      if (!id) {
        const e = (res.data as { error?: unknown } | null)?.error;
        throw new Error(typeof e === 'string' && e ? e : `HTTP ${res.status}`);
      }
      toastStore.show(t('st_copy_started'), 'success', 1500);
      onStarted(id);
    } catch (err) {
      toastStore.show(t('st_copy_failed', { error: (err as Error).message }), 'danger', 5000);
    }
  };

  return (
    <Dialog title={t('st_select_drive')} onClose={onClose}>
      {!drives && !message && (
        <div className="sys-progress" role="status">
          <Spinner size={16} />
          <span>{t('st_searching')}</span>
        </div>
      )}
      {message && <p className="sys-muted">{message}</p>}
      {drives && (
        <div className="st-drives">
          {drives.map((d) => (
            <button
              key={d.mountPoint}
              type="button"
              className="st-drive"
              onClick={() => void choose(d)}
            >
              <strong>{t('st_drive')}</strong>
              <span>{d.mountPoint.replace(/\/$/, '')}</span>
              <span className="sys-muted">{formatSize(d.size)}</span>
            </button>
          ))}
        </div>
      )}
    </Dialog>
  );
}

function RetentionCard({ handle, external }: { handle: ApplianceHandle; external: boolean }) {
  const { toastStore } = useStores();
  const [value, setValue] = useState('');
  const [invalid, setInvalid] = useState(false);
  const [saving, setSaving] = useState(false);
  useEffect(() => {
    let alive = true;
    handle
      .request('GET', '/api/system/cleaner/', undefined, undefined, 10_000)
      .then((res) => {
        const d = (res.data as { retention_limit_days?: unknown } | null)?.retention_limit_days;
        if (alive && isOk(res.status)) setValue(typeof d === 'number' ? String(d) : '');
      })
      .catch(() => undefined);
    return () => {
      alive = false;
    };
  }, [handle]);
  const save = async () => {
    const parsed = parseRetention(value);
    if (!parsed.ok) {
      setInvalid(true);
      return;
    }
    setInvalid(false);
    setSaving(true);
    try {
      const res = await handle.request(
        'POST',
        '/api/system/cleaner/',
        { retention_limit_days: parsed.days },
        undefined,
        10_000,
      );
      if (!isOk(res.status)) throw new Error(`HTTP ${res.status}`);
      toastStore.show(t('st_retention_saved'), 'success', 1500);
    } catch (err) {
      toastStore.show(t('st_save_failed', { error: (err as Error).message }), 'danger', 3000);
    } finally {
      setSaving(false);
    }
  };
  return (
    <Card title={t('st_retention')}>
      <p className="sys-muted">{t('st_retention_text')}</p>
      {external && <p className="sys-muted">{t('st_retention_external')}</p>}
      <label className="field">
        <span className="field-label">{t('st_retention_field')}</span>
        <span className="field-box">
          <input
            className="field-input"
            inputMode="numeric"
            placeholder={t('st_retention_none')}
            value={value}
            aria-invalid={invalid || undefined}
            onChange={(e) => setValue(e.target.value)}
          />
        </span>
      </label>
      {invalid && (
        <p className="sys-error" role="alert">
          {t('st_retention_invalid')}
        </p>
      )}
      <div className="sys-actions">
        <Button busy={saving} disabled={!handle.online} onClick={() => void save()}>
          {t('sys_save')}
        </Button>
      </div>
      <p className="sys-hint">{t('st_retention_note')}</p>
      <p className="sys-hint">{t('st_retention_hint')}</p>
    </Card>
  );
}

function Connected({ uuid }: { uuid: string }) {
  const handle = useAppliance(uuid);
  return <ArchiveActions handle={handle} />;
}

export const ArchiveActionsScreen = observer(function ArchiveActionsScreen() {
  const navigate = useNavigate();
  const uuid = useChosenAppliance();
  const name = useChosenApplianceName();
  return (
    <div className="screen">
      <ScreenHeader
        breadcrumb={{ label: t('sys_title'), onClick: () => navigate(paths.System) }}
        title={t('st_title')}
        context={name}
      />
      <div className="screen-body sys-body">
        {uuid ? <Connected uuid={uuid} /> : <p className="sys-notice">{t('sys_no_device')}</p>}
      </div>
    </div>
  );
});
