import { useState } from 'react';
import { t } from '../../core/i18n';
import { useStores } from '../../core/stores/context';
import { Dialog } from '../../core/ui/Dialog';
import { Button } from '../../core/ui/kit';
import { isOk } from '../system/systemModel';
import type { ApplianceHandle } from '../applianceFrame/useAppliance';
import { clampShare, formatSize, modeLabels, modeSuffix, shareChange } from './storageModel';

export interface ShareInfo {
  raw: Record<string, unknown>;
  video: number;
  snapshots: number;
  min: number;
  max: number;
  mode: string | null;
  modes: string[];
}

export function SplitDialog({
  handle,
  share,
  onClose,
  onApplied,
}: {
  handle: ApplianceHandle;
  share: ShareInfo;
  onClose: () => void;
  onApplied: (next: ShareInfo | null) => void;
}) {
  const { brandStore, toastStore } = useStores();
  const [video, setVideo] = useState(share.video);
  const [field, setField] = useState(String(share.video));
  const [mode, setMode] = useState(share.mode);
  const [warning, setWarning] = useState(false);
  const [understood, setUnderstood] = useState(false);
  const [busy, setBusy] = useState(false);
  const change = shareChange({ video: share.video, mode: share.mode }, { video, mode });
  const changed = Object.keys(change).length > 0;
  const usage = share.raw['usage'] as { video_bytes?: number; snapshots_bytes?: number } | null;

  const confirm = async () => {
    setBusy(true);
    try {
      const res = await handle.request(
        'POST',
        '/api/kvtool/system/storage/share',
        change,
        undefined,
        20_000,
      );
      if (!isOk(res.status)) throw new Error(`HTTP ${res.status}`);
      const d = (res.data ?? {}) as Record<string, unknown>;
      const v = typeof d['video_percent'] === 'number' ? d['video_percent'] : video;
      const s = typeof d['snapshots_percent'] === 'number' ? d['snapshots_percent'] : 100 - v;
      const m = typeof d['cleanup_mode'] === 'string' ? d['cleanup_mode'] : mode;
      toastStore.show(
        t('st_split_set', { video: v, snapshots: s, modeSuffix: modeSuffix(m) }),
        'success',
        5000,
      );
      onApplied({ ...share, raw: { ...share.raw, ...d }, video: v, snapshots: s, mode: m });
    } catch {
      toastStore.show(t('st_split_failed'), 'danger', 5000);
      setBusy(false);
    }
  };

  if (warning)
    return (
      <Dialog
        title={t('st_warning_title')}
        onClose={onClose}
        width={560}
        footer={
          <>
            <Button variant="secondary" onClick={() => setWarning(false)}>
              {t('sys_cancel')}
            </Button>
            <Button
              variant="danger"
              busy={busy}
              disabled={!understood}
              onClick={() => void confirm()}
            >
              {t('st_confirm_changes')}
            </Button>
          </>
        }
      >
        <p>{t('st_warning_1')}</p>
        <p>{t('st_warning_2', { brand: brandStore.brandName })}</p>
        <p>{t('st_warning_3')}</p>
        <p>
          <strong>
            {t('st_new_split', { video, snapshots: 100 - video, modeSuffix: modeSuffix(mode) })}
          </strong>
        </p>
        <label className="st-check">
          <input
            type="checkbox"
            checked={understood}
            onChange={(e) => setUnderstood(e.target.checked)}
          />
          {t('st_understand')}
        </label>
      </Dialog>
    );

  const total = (usage?.video_bytes ?? 0) + (usage?.snapshots_bytes ?? 0);
  const videoShare = total ? ((usage?.video_bytes ?? 0) / total) * 100 : 0;
  return (
    <Dialog
      title={t('st_split')}
      onClose={onClose}
      width={560}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            {t('sys_cancel')}
          </Button>
          <Button disabled={!changed} onClick={() => setWarning(true)}>
            {t('st_apply')}
          </Button>
        </>
      }
    >
      <div className="st-split-values">
        <span>
          {t('st_video')}: <strong>{video}%</strong>
        </span>
        <span>
          {t('st_snapshots')}: <strong>{100 - video}%</strong>
        </span>
      </div>
      <div className="st-slider">
        <input
          type="range"
          min={share.min}
          max={share.max}
          value={video}
          aria-label={t('st_video')}
          onChange={(e) => {
            setVideo(Number(e.target.value));
            setField(e.target.value);
          }}
        />
        <input
          className="st-number"
          inputMode="numeric"
          aria-label={`${t('st_video')} %`}
          value={field}
          onChange={(e) => setField(e.target.value)}
          onBlur={() => {
            const v = clampShare(field, share.video, share.min, share.max);
            setVideo(v);
            setField(String(v));
          }}
        />
      </div>
      {share.modes.length > 0 && (
        <fieldset className="st-modes">
          <legend>{t('st_cleanup_title')}</legend>
          {share.modes.map((m) => {
            const label = modeLabels[m];
            return (
              <label key={m}>
                <input type="radio" checked={mode === m} onChange={() => setMode(m)} />
                <span>
                  <strong>{label ? t(label.label) : m}</strong>
                  {label && <span className="sys-hint">{t(label.hint)}</span>}
                </span>
              </label>
            );
          })}
        </fieldset>
      )}
      {usage && (
        <>
          <p className="sys-muted">
            {t('st_in_use', {
              video: formatSize(usage.video_bytes),
              snapshots: formatSize(usage.snapshots_bytes),
            })}
          </p>
          <span className="st-two-bar" aria-hidden="true">
            <span style={{ width: `${videoShare}%` }}>
              {videoShare > 8 ? `${Math.round(videoShare)}%` : ''}
            </span>
            <span style={{ width: `${100 - videoShare}%` }}>
              {total && 100 - videoShare > 8 ? `${Math.round(100 - videoShare)}%` : ''}
            </span>
          </span>
        </>
      )}
    </Dialog>
  );
}
