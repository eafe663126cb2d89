import { useState } from 'react';
import { t } from '../../core/i18n';
import type { CameraRecord } from '../../core/stores/currentDevice';
import { Dialog } from '../../core/ui/Dialog';
import { Button, Spinner } from '../../core/ui/kit';
import { cameraName } from '../../media/live/camera';
import { errorText, updateCamera, type ApiRequest } from './cameraActions';

interface Settings {
  motion: number;
  priority: number;
  notify: boolean;
  active: boolean;
}
type Tick = keyof Settings;

const clamp = (v: number, lo: number, hi: number) =>
  Math.min(hi, Math.max(lo, Math.round(Number.isFinite(v) ? v : lo)));

export interface BulkFailure {
  name: string;
  error: string;
}

// Applies the ticked settings camera by camera, then switches cameras on or off in one
// request; nothing stops at the first error, every failure is listed.
export async function applyBulk(
  api: ApiRequest,
  cameras: readonly CameraRecord[],
  ticks: ReadonlySet<Tick>,
  s: Settings,
): Promise<{ ok: number; failed: BulkFailure[] }> {
  const failed = new Map<string, BulkFailure>();
  const fail = (c: CameraRecord, error: string) =>
    failed.set(String(c.id), { name: cameraName(c), error: error.slice(0, 160) });
  const fields: Record<string, unknown> = {};
  if (ticks.has('motion')) fields.motion_detection_sensitivity = clamp(s.motion, 1, 100);
  if (ticks.has('priority')) fields.priority = clamp(s.priority, 1, 10);
  if (ticks.has('notify')) fields.notify = s.notify;
  if (Object.keys(fields).length > 0) {
    for (const c of cameras) {
      await updateCamera(api, c.id, fields).catch((err: unknown) =>
        fail(c, String((err as Error).message ?? err)),
      );
    }
  }
  if (ticks.has('active')) {
    const change = cameras.filter((c) => (c.active === true) !== s.active);
    if (change.length > 0) {
      try {
        const r = await api(
          'POST',
          '/api/camera/bulk-active/',
          { camera_ids: change.map((c) => c.id), active: s.active },
          {},
          90_000,
        );
        if (r.status < 200 || r.status >= 300) {
          for (const c of change) fail(c, errorText(r));
        } else {
          const refused = (r.data as { refused?: Record<string, unknown> } | null)?.refused ?? {};
          for (const [id, reason] of Object.entries(refused)) {
            const c = change.find((x) => String(x.id) === id);
            if (c) fail(c, String(reason));
          }
        }
      } catch (err) {
        for (const c of change) fail(c, err instanceof Error ? err.message : String(err));
      }
    }
  }
  return { ok: cameras.length - failed.size, failed: [...failed.values()] };
}

export function BulkDialog({
  api,
  cameras,
  allowed,
  onClose,
  onApplied,
}: {
  api: ApiRequest;
  cameras: readonly CameraRecord[];
  allowed: boolean;
  onClose: () => void;
  onApplied: (failures: number) => void;
}) {
  const [selected, setSelected] = useState<Set<string>>(
    () => new Set(cameras.map((c) => String(c.id))),
  );
  const [ticks, setTicks] = useState<Set<Tick>>(new Set());
  const [s, setS] = useState<Settings>({ motion: 50, priority: 5, notify: true, active: true });
  const [running, setRunning] = useState(false);
  const [result, setResult] = useState<{ ok: number; failed: BulkFailure[] } | null>(null);
  const tick = (k: Tick) =>
    setTicks((prev) => {
      const next = new Set(prev);
      if (next.has(k)) next.delete(k);
      else next.add(k);
      return next;
    });
  const chosen = cameras.filter((c) => selected.has(String(c.id)));
  const blocked =
    chosen.length === 0 ? t('bulk_pick_cameras') : ticks.size === 0 ? t('bulk_pick_fields') : null;
  const run = async () => {
    setRunning(true);
    setResult(null);
    const r = await applyBulk(api, chosen, ticks, s);
    setResult(r);
    setRunning(false);
    onApplied(r.failed.length);
  };
  return (
    <Dialog
      title={t('bulk_title')}
      onClose={onClose}
      width={640}
      footer={
        allowed ? (
          <>
            {blocked && <span className="bulk-blocked">{blocked}</span>}
            <Button variant="secondary" onClick={onClose}>
              {t('common_close')}
            </Button>
            <Button busy={running} disabled={!!blocked || running} onClick={() => void run()}>
              {running ? t('bulk_applying') : t('bulk_apply_btn')}
            </Button>
          </>
        ) : undefined
      }
    >
      {!allowed ? (
        <p>{t('bulk_no_permission')}</p>
      ) : (
        <div className="bulk">
          <p className="bulk-count">{t('bulk_cameras_count', { n: String(cameras.length) })}</p>
          <div className="bulk-cols">
            <fieldset className="bulk-cams">
              <label>
                <input
                  type="checkbox"
                  checked={selected.size === cameras.length}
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
                  {cameraName(c)}
                  {c.added_manually === true && (
                    <span className="bulk-manual"> · {t('bulk_manual')}</span>
                  )}
                </label>
              ))}
            </fieldset>
            <fieldset className="bulk-fields">
              <label>
                <input
                  type="checkbox"
                  checked={ticks.has('motion')}
                  onChange={() => tick('motion')}
                />{' '}
                {t('bulk_f_motion')}
                <input
                  type="number"
                  min={1}
                  max={100}
                  value={s.motion}
                  onChange={(e) => setS({ ...s, motion: Number(e.target.value) })}
                  onBlur={() => setS({ ...s, motion: clamp(s.motion, 1, 100) })}
                />
              </label>
              <label>
                <input
                  type="checkbox"
                  checked={ticks.has('priority')}
                  onChange={() => tick('priority')}
                />{' '}
                {t('bulk_f_priority')}
                <input
                  type="number"
                  min={1}
                  max={10}
                  value={s.priority}
                  onChange={(e) => setS({ ...s, priority: Number(e.target.value) })}
                  onBlur={() => setS({ ...s, priority: clamp(s.priority, 1, 10) })}
                />
              </label>
              <label>
                <input
                  type="checkbox"
                  checked={ticks.has('notify')}
                  onChange={() => tick('notify')}
                />{' '}
                {t('bulk_f_notify')}
                <input
                  type="checkbox"
                  checked={s.notify}
                  onChange={(e) => setS({ ...s, notify: e.target.checked })}
                />
              </label>
              <label>
                <input
                  type="checkbox"
                  checked={ticks.has('active')}
                  onChange={() => tick('active')}
                />{' '}
                {t('bulk_f_active')}
                <input
                  type="checkbox"
                  checked={s.active}
                  onChange={(e) => setS({ ...s, active: e.target.checked })}
                />
              </label>
            </fieldset>
          </div>
          {running && (
            <p>
              <Spinner size={16} /> {t('bulk_applying')}
            </p>
          )}
          {result && (
            <div className="bulk-result" role="status">
              <p>{t('bulk_result_ok', { n: String(result.ok) })}</p>
              {result.failed.length > 0 && (
                <>
                  <p className="form-error">{t('bulk_result_failed')}</p>
                  <ul>
                    {result.failed.map((f) => (
                      <li key={f.name}>
                        <strong>{f.name}</strong>: {f.error}
                      </li>
                    ))}
                  </ul>
                </>
              )}
            </div>
          )}
        </div>
      )}
    </Dialog>
  );
}
