import { useEffect, useState, type ReactNode } from 'react';
import { t } from '../../core/i18n';
import type { CameraRecord } from '../../core/stores/currentDevice';
import { Dialog } from '../../core/ui/Dialog';
import { Button, Spinner } from '../../core/ui/kit';
import { Tabs } from '../../core/ui/Tabs';
import { cameraName } from '../../media/live/camera';
import type { ApiRequest } from './cameraActions';
import {
  applyBulk,
  BULK_DEFAULTS,
  bulkTabs,
  clampSetting,
  offeredFields,
  policyOf,
  RANGES,
  replyError,
  type BulkField,
  type BulkResult,
  type BulkSettings,
  type BulkTab,
  type RangedField,
  type SavePolicy,
} from './bulkModel';

type Toast = (text: string, kind: 'danger' | 'success', ms: number) => void;

interface Props {
  api: ApiRequest;
  cameras: readonly CameraRecord[];
  has: (codename: string) => boolean;
  toast: Toast;
  onClose: () => void;
  /** Reloads the cameras' settings after a change. */
  onChanged: () => void;
}

const isOk = (status: number) => status >= 200 && status < 300;
const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

export function BulkDialog(p: Props) {
  const tabs = bulkTabs(p.has);
  const [tab, setTab] = useState<BulkTab | undefined>(tabs[0]);
  const labels: Record<BulkTab, string> = {
    apply: t('bulk_tab_apply'),
    recording: t('bulk_tab_recording'),
    policy: t('bulk_tab_policy'),
  };
  const content: Record<BulkTab, () => ReactNode> = {
    apply: () => <ApplyTab {...p} />,
    recording: () => <RecordingTab {...p} />,
    policy: () => <PolicyTab {...p} canChange={p.has('change_rule')} />,
  };
  return (
    <Dialog
      title={t('bulk_title')}
      onClose={p.onClose}
      width={680}
      footer={
        <Button variant="secondary" onClick={p.onClose}>
          {t('common_close')}
        </Button>
      }
    >
      <p className="bulk-count">{t('bulk_cameras_count', { n: String(p.cameras.length) })}</p>
      {tab === undefined ? (
        <p>{t('bulk_no_permission')}</p>
      ) : (
        <Tabs
          label={t('bulk_title')}
          value={tab}
          onChange={setTab}
          tabs={tabs.map((v) => ({ value: v, label: labels[v], content: content[v]() }))}
        />
      )}
    </Dialog>
  );
}

function ApplyTab({ api, cameras, has, onChanged, toast }: Props) {
  const canRecord = has('recording');
  const [selected, setSelected] = useState<Set<string>>(
    () => new Set(cameras.map((c) => String(c.id))),
  );
  const [ticks, setTicks] = useState<Set<BulkField>>(new Set());
  const [s, setS] = useState<BulkSettings>(BULK_DEFAULTS);
  const [running, setRunning] = useState(false);
  const [result, setResult] = useState<BulkResult | null>(null);
  const chosen = cameras.filter((c) => selected.has(String(c.id)));
  const offered = offeredFields(chosen, canRecord);
  const live = new Set([...ticks].filter((f) => offered.has(f)));
  const blocked =
    chosen.length === 0 ? t('bulk_pick_cameras') : live.size === 0 ? t('bulk_pick_fields') : null;

  const tick = (f: BulkField) =>
    setTicks((prev) => {
      const next = new Set(prev);
      if (next.has(f)) next.delete(f);
      else next.add(f);
      return next;
    });
  const set = <K extends keyof BulkSettings>(k: K, v: BulkSettings[K]) =>
    setS((prev) => ({ ...prev, [k]: v }));

  const run = async () => {
    setRunning(true);
    setResult(null);
    const r = await applyBulk(api, chosen, live, s, canRecord);
    setResult(r);
    setRunning(false);
    onChanged();
    if (r.failed.length === 0) toast(t('bulk_applied_ok'), 'success', 3000);
  };

  const row = (f: BulkField, label: string, control: ReactNode) =>
    offered.has(f) && (
      <div className={`bulk-row${ticks.has(f) ? ' ticked' : ''}`} key={f}>
        <label className="bulk-tick">
          <input
            type="checkbox"
            checked={ticks.has(f)}
            onChange={() => tick(f)}
            aria-label={label}
          />
          <span>{label}</span>
        </label>
        <span className="bulk-control">{control}</span>
      </div>
    );
  const number = (f: RangedField, label: string) =>
    row(
      f,
      label,
      <input
        type="number"
        aria-label={`${label} (${RANGES[f][0]}–${RANGES[f][1]})`}
        min={RANGES[f][0]}
        max={RANGES[f][1]}
        value={s[f]}
        onChange={(e) => set(f, Number(e.target.value))}
        onBlur={() => set(f, clampSetting(f, s[f]))}
      />,
    );
  const onOff = (f: BulkField & keyof BulkSettings, label: string) =>
    row(
      f,
      label,
      <select
        aria-label={label}
        value={s[f] ? 'on' : 'off'}
        onChange={(e) => set(f, e.target.value === 'on')}
      >
        <option value="on">{t('bulk_on')}</option>
        <option value="off">{t('bulk_off')}</option>
      </select>,
    );

  return (
    <div className="bulk">
      <div className="bulk-cols">
        <fieldset className="bulk-cams">
          <legend>{t('bulk_cameras')}</legend>
          <label>
            <input
              type="checkbox"
              checked={selected.size === cameras.length && cameras.length > 0}
              onChange={(e) =>
                setSelected(new Set(e.target.checked ? cameras.map((c) => String(c.id)) : []))
              }
            />{' '}
            <strong>{t('bulk_all')}</strong>
          </label>
          {cameras.map((c) => (
            <label key={String(c.id)}>
              <input
                type="checkbox"
                checked={selected.has(String(c.id))}
                onChange={() =>
                  setSelected((prev) => {
                    const next = new Set(prev);
                    const id = String(c.id);
                    if (next.has(id)) next.delete(id);
                    else next.add(id);
                    return next;
                  })
                }
              />{' '}
              <span className="bulk-cam-name">{cameraName(c)}</span>
              {c.added_manually === true && <span className="bulk-manual">{t('bulk_manual')}</span>}
            </label>
          ))}
        </fieldset>
        <fieldset className="bulk-fields">
          <legend>{t('bulk_settings')}</legend>
          {row(
            'source',
            t('bulk_f_source'),
            <select
              aria-label={t('bulk_f_source')}
              value={s.source}
              onChange={(e) => set('source', e.target.value as BulkSettings['source'])}
            >
              <option value="stream">{t('bulk_source_stream')}</option>
              <option value="substream">{t('bulk_source_substream')}</option>
              <option value="snapshot">{t('bulk_source_snapshot')}</option>
            </select>,
          )}
          {number('motion', t('bulk_f_motion'))}
          {number('priority', t('bulk_f_priority'))}
          {number('odAccuracy', t('bulk_f_od_acc'))}
          {onOff('odSecondCheck', t('bulk_f_od_check'))}
          {onOff('notify', t('bulk_f_notify'))}
          {onOff('errorReports', t('bulk_f_errors'))}
          {onOff('deepSight', t('bulk_f_deep_sight'))}
          {onOff('syncTime', t('bulk_f_sync_time'))}
          {onOff('reboot', t('bulk_f_reboot'))}
          {onOff('active', t('bulk_f_active'))}
          {row(
            'recording',
            t('bulk_f_recording_block'),
            <span className="bulk-rec-controls">
              <select
                aria-label={t('bulk_rec_on_label')}
                value={s.recording ? 'on' : 'off'}
                onChange={(e) => set('recording', e.target.value === 'on')}
              >
                <option value="on">{t('bulk_on')}</option>
                <option value="off">{t('bulk_off')}</option>
              </select>
              <select
                aria-label={t('bulk_rec_stream_label')}
                value={s.recordStream}
                onChange={(e) =>
                  set('recordStream', e.target.value as BulkSettings['recordStream'])
                }
              >
                <option value="main">{t('bulk_rec_stream_main')}</option>
                <option value="substream">{t('bulk_rec_stream_sub')}</option>
              </select>
              <select
                aria-label={t('bulk_rec_when_label')}
                value={String(s.recordWhen)}
                onChange={(e) =>
                  set('recordWhen', Number(e.target.value) as BulkSettings['recordWhen'])
                }
              >
                <option value="1">{t('bulk_rec_when_armed')}</option>
                <option value="2">{t('bulk_rec_when_disarmed')}</option>
                <option value="3">{t('bulk_rec_when_always')}</option>
              </select>
            </span>,
          )}
        </fieldset>
      </div>
      {result && (
        <div className="bulk-result" role="status">
          <p>{t('bulk_result_ok', { n: String(result.ok) })}</p>
          {result.failed.length > 0 && (
            <>
              <p className="form-error">{t('bulk_result_failed')}</p>
              <ul>
                {result.failed.map((f) => (
                  <li key={f.id}>
                    <strong>{f.name}</strong>: {f.error}
                  </li>
                ))}
              </ul>
            </>
          )}
        </div>
      )}
      <div className="bulk-foot">
        {blocked && <span className="bulk-blocked">{blocked}</span>}
        <Button busy={running} disabled={!!blocked || running} onClick={() => void run()}>
          {running ? t('bulk_applying') : t('bulk_apply_btn')}
        </Button>
      </div>
    </div>
  );
}

function RecordingTab({ api, cameras, toast, onChanged }: Props) {
  const [asking, setAsking] = useState<boolean | null>(null);
  const [busy, setBusy] = useState(false);
  const on = cameras.filter((c) => c.is_recording === true).length;
  const n = String(cameras.length);
  const send = async (recording: boolean) => {
    setAsking(null);
    setBusy(true);
    try {
      const r = await api(
        'PATCH',
        '/api/camera/recording/',
        { is_recording: recording },
        {},
        30_000,
      );
      if (!isOk(r.status)) throw new Error(replyError(r));
      toast(
        t(recording ? 'bulk_rec_enabled_all' : 'bulk_rec_disabled_all', { n }),
        'success',
        2500,
      );
      onChanged();
    } catch (err) {
      toast(t('bulk_failed', { error: messageOf(err) }), 'danger', 4000);
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="bulk bulk-rec">
      <p className="bulk-rec-status">
        {t('bulk_rec_status', { on: String(on), total: n })}
        {busy && <Spinner size={14} />}
      </p>
      {asking === null ? (
        <div className="bulk-actions">
          <Button disabled={busy} onClick={() => setAsking(true)}>
            {t('bulk_rec_enable_all')}
          </Button>
          <Button variant="secondary" disabled={busy} onClick={() => setAsking(false)}>
            {t('bulk_rec_disable_all')}
          </Button>
        </div>
      ) : (
        <div className="bulk-confirm" role="alertdialog" aria-label={t('bulk_tab_recording')}>
          <p>{t(asking ? 'bulk_rec_confirm_on' : 'bulk_rec_confirm_off', { n })}</p>
          <div className="bulk-actions">
            <Button variant="secondary" onClick={() => setAsking(null)}>
              {t('camera_rule_timecancel')}
            </Button>
            <Button variant={asking ? 'primary' : 'danger'} onClick={() => void send(asking)}>
              {t(asking ? 'bulk_rec_enable_all' : 'bulk_rec_disable_all')}
            </Button>
          </div>
        </div>
      )}
      <p className="bulk-hint">{t('bulk_rec_hint')}</p>
    </div>
  );
}

function PolicyTab({ api, toast, canChange }: Props & { canChange: boolean }) {
  const [state, setState] = useState<
    | { phase: 'loading' }
    | { phase: 'failed'; error: string }
    | { phase: 'ready'; value: SavePolicy; applicable: number }
  >({ phase: 'loading' });
  const [saving, setSaving] = useState(false);
  useEffect(() => {
    let alive = true;
    api('GET', '/api/camera/rule/save-policy/', undefined, {}, 15_000).then(
      (r) => {
        if (!alive) return;
        if (!isOk(r.status)) return setState({ phase: 'failed', error: replyError(r) });
        const d = (r.data ?? {}) as { save_when_unsatisfied?: unknown; applicable?: unknown };
        setState({
          phase: 'ready',
          value: policyOf(d.save_when_unsatisfied),
          applicable: Number(d.applicable) || 0,
        });
      },
      (err: unknown) => alive && setState({ phase: 'failed', error: messageOf(err) }),
    );
    return () => {
      alive = false;
    };
  }, [api]);

  if (state.phase === 'loading')
    return (
      <div className="bulk bulk-policy">
        <Spinner size={20} label={t('common_loading')} />
      </div>
    );
  if (state.phase === 'failed')
    return (
      <p className="form-error" role="alert">
        {t('bulk_failed', { error: state.error })}
      </p>
    );
  if (state.applicable === 0) return <p className="bulk-hint">{t('bulk_policy_none')}</p>;

  const choose = async (value: 'save' | 'skip') => {
    setSaving(true);
    try {
      const r = await api(
        'PUT',
        '/api/camera/rule/save-policy/',
        { save_when_unsatisfied: value === 'save' },
        {},
        20_000,
      );
      if (!isOk(r.status)) throw new Error(replyError(r));
      setState({ ...state, value });
      toast(t('bulk_policy_saved', { n: String(state.applicable) }), 'success', 2500);
    } catch (err) {
      toast(t('bulk_failed', { error: messageOf(err) }), 'danger', 4000);
    } finally {
      setSaving(false);
    }
  };
  return (
    <div className="bulk bulk-policy">
      <label className="bulk-policy-field">
        <span>{t('bulk_policy_label')}</span>
        <select
          value={state.value}
          disabled={!canChange || saving}
          onChange={(e) => void choose(e.target.value as 'save' | 'skip')}
        >
          {state.value === 'mixed' && <option value="mixed">{t('bulk_policy_mixed')}</option>}
          <option value="save">{t('bulk_policy_save')}</option>
          <option value="skip">{t('bulk_policy_skip')}</option>
        </select>
        {saving && <Spinner size={14} />}
      </label>
      <p className="bulk-hint">{t('bulk_policy_applicable', { n: String(state.applicable) })}</p>
    </div>
  );
}
