import { useEffect, useRef, useState } from 'react';
import { t } from '../../core/i18n';
import { callNative, hasNative } from '../../core/native';
import { useStores } from '../../core/stores/context';
import { Button, Spinner } from '../../core/ui/kit';
import { progressText } from '../../media/playback/rangedDownload';
import { exportVideo, type ExportRequest, type ExportStage } from '../../media/playback/recorder';
import type { ApiRequest } from '../../media/playback/requestFn';
import { SaveCancelled } from '../../media/playback/save';
import { videoQualityStore } from '../../media/playback/videoQuality';

export interface ExportJob extends Omit<ExportRequest, 'logoUrl' | 'limit1080'> {
  id: number;
}

function stageText(s: ExportStage): { text: string; pct: number | null } {
  switch (s.stage) {
    case 'preparing':
      return { text: s.retry ? t('arch_packaging_mp4') : t('arch_preparing_mp4'), pct: null };
    case 'downloading':
      return {
        text: `${t('arch_downloading_mp4_note')} ${progressText(s.progress)}`,
        pct: s.progress.pct >= 0 ? s.progress.pct : null,
      };
    case 'watermarking':
      return { text: `${t('arch_watermarking')}${s.pct}%`, pct: s.pct };
    case 'saving':
      return { text: t('rec_saving', { pct: s.pct }), pct: s.pct };
  }
}

type Outcome =
  { kind: 'saved'; path: string; note: string | null } | { kind: 'failed'; text: string };

// One export at a time: its stage and progress, a cancel that asks first, and where the file
// went.
export function ExportPanel({
  api,
  job,
  onDone,
  onSettled,
}: {
  api: ApiRequest;
  job: ExportJob | null;
  onDone: () => void;
  // The job has ended (saved or failed); its result stays shown until closed or replaced.
  onSettled: () => void;
}) {
  const { brandStore, confirmStore, toastStore } = useStores();
  // Keyed by job, so a new job starts clean without resetting state from the effect.
  const [progress, setProgress] = useState<{ id: number; stage: ExportStage }>({
    id: 0,
    stage: { stage: 'preparing' },
  });
  const [result, setResult] = useState<{ id: number; outcome: Outcome } | null>(null);
  const abort = useRef<AbortController | null>(null);

  useEffect(() => {
    if (!job) return;
    const ctrl = new AbortController();
    abort.current = ctrl;
    void exportVideo(
      api,
      { ...job, logoUrl: brandStore.sign, limit1080: videoQualityStore.limit1080 },
      {
        gone: t('arch_video_unavailable'),
        noMp4Url: t('arch_no_mp4_url'),
        emptyMp4: t('arch_empty_mp4'),
      },
      (s) => {
        if (!ctrl.signal.aborted) setProgress({ id: job.id, stage: s });
      },
      ctrl.signal,
    ).then(
      (r) => {
        const note =
          r.skipped === 'too-long'
            ? t('rec_watermark_skipped_long')
            : r.skipped === 'too-large'
              ? t('rec_watermark_skipped_large')
              : r.watermark
                ? null
                : t('rec_watermark_failed');
        setResult({ id: job.id, outcome: { kind: 'saved', path: r.path, note } });
        onSettled();
        toastStore.show(t('rec_saved_to', { path: r.path }), 'success', 8000);
      },
      (err: unknown) => {
        if (err instanceof SaveCancelled) {
          toastStore.show(t('rec_export_cancelled'), 'primary', 4000);
          onDone();
          return;
        }
        const text = t('arch_download_failed', {
          error: err instanceof Error ? err.message : String(err),
        });
        setResult({ id: job.id, outcome: { kind: 'failed', text } });
        onSettled();
        toastStore.show(text, 'danger', 6000);
      },
    );
    return () => ctrl.abort();
    // A job runs once; its identity is its id.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [job?.id]);

  if (!job) return null;
  const outcome = result?.id === job.id ? result.outcome : null;
  const running = !outcome;
  const shown = stageText(progress.id === job.id ? progress.stage : { stage: 'preparing' });
  const name = job.baseName;
  const cancel = async () => {
    const yes = await confirmStore.ask(t('rec_export_cancel_question'), {
      danger: true,
      okLabel: t('rec_export_stop'),
      cancelLabel: t('rec_export_keep_going'),
    });
    if (yes) abort.current?.abort();
  };
  return (
    <div className="va-export" role="status" aria-live="polite">
      <div className="va-export-head">
        <strong>{t('arch_exporting_title', { name })}</strong>
        {running ? (
          <Button variant="ghost" size="sm" onClick={() => void cancel()}>
            {t('rec_export_cancel')}
          </Button>
        ) : (
          <Button
            variant="ghost"
            size="sm"
            icon="close"
            aria-label={t('common_close')}
            onClick={onDone}
          />
        )}
      </div>
      {running && shown && (
        <>
          <div className="va-export-line">
            <Spinner size={16} />
            <span>{shown.text}</span>
          </div>
          <div className={`va-progress${shown.pct === null ? ' va-progress-unknown' : ''}`}>
            <span style={{ width: `${shown.pct ?? 100}%` }} />
          </div>
        </>
      )}
      {outcome?.kind === 'saved' && (
        <div className="va-export-line va-export-done">
          <span className="va-export-path">{t('rec_saved_to', { path: outcome.path })}</span>
          {hasNative('RevealPath') && (
            <Button
              variant="secondary"
              size="sm"
              onClick={() => void callNative('RevealPath', outcome.path)}
            >
              {t('rec_show_in_folder')}
            </Button>
          )}
        </div>
      )}
      {outcome?.kind === 'saved' && outcome.note && (
        <p className="va-export-note">{outcome.note}</p>
      )}
      {outcome?.kind === 'failed' && <p className="va-export-error">{outcome.text}</p>}
    </div>
  );
}
