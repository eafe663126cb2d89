import { observer } from 'mobx-react-lite';
import { useNavigate } from 'react-router-dom';
import { paths } from '../../app/routes';
import { t } from '../../core/i18n';
import { warn } from '../../core/log';
import { useStores } from '../../core/stores/context';
import { cameraIdOf, type FeedEntry } from '../../core/stores/feedEntry';
import { Button } from '../../core/ui/kit';
import type { LazyConnection } from '../../link/connection';
import { useConnection } from '../../link/useDevice';
import {
  exportReport,
  exportVideo,
  type ExportResult,
  type ExportStage,
} from '../playback/recorder';
import { SaveCancelled } from '../playback/save';
import { videoQualityStore } from '../playback/videoQuality';
import { apiFor } from './applianceApi';
import { feedExports, stageProgress, type FeedExportKind } from './feedExports';
import { clipSpan, exportBaseName, reportSpan, rowActions } from './rowActions';
import { SpeakerCache, speakerIdOf } from './speakers';

const RESULT_TOAST_MS = 3500;
const NOTE_TOAST_MS = 3000;

const dashboardPath = (uuid: string) => paths.Device.replace(':uuid', encodeURIComponent(uuid));

const speakerCaches = new WeakMap<LazyConnection, SpeakerCache>();

// A video saved without its watermark says so, and why.
function watermarkNote(r: ExportResult): string | null {
  if (r.skipped === 'too-long') return t('rec_watermark_skipped_long');
  if (r.skipped === 'too-large') return t('rec_watermark_skipped_large');
  return r.watermark ? null : t('rec_watermark_failed');
}

export const FeedRowActions = observer(function FeedRowActions({
  entry,
  onPlay,
}: {
  entry: FeedEntry;
  onPlay: (entry: FeedEntry) => void;
}) {
  const stores = useStores();
  const { toastStore, confirmStore, liveActionStore, currentDeviceStore, devicesStore } = stores;
  const connection = useConnection();
  const navigate = useNavigate();
  const n = entry.payload;
  const show = rowActions(n);
  const camera = cameraIdOf(n);
  const uuid = entry.deviceUuid ?? currentDeviceStore.currentDeviceUuid ?? '';
  const own = uuid === currentDeviceStore.currentDeviceUuid;
  const running = feedExports.running.get(entry.id);
  const listed = own ? currentDeviceStore.cameras.find((c) => String(c.id) === camera) : undefined;
  const noSpeaker = !!listed && 'ip_speaker' in listed && speakerIdOf(listed) === null;

  const speakers = () => {
    let cache = speakerCaches.get(connection);
    if (!cache) {
      cache = new SpeakerCache({
        listedCamera: (u, id) =>
          u === currentDeviceStore.currentDeviceUuid
            ? currentDeviceStore.cameras.find((c) => String(c.id) === id)
            : undefined,
        get: (u, path, timeoutMs) =>
          connection.get().feedPool.apiRequestFor(u, 'GET', path, timeoutMs),
      });
      speakerCaches.set(connection, cache);
    }
    return cache;
  };

  const runExport = (kind: FeedExportKind) => {
    if (camera === null) return;
    const signal = feedExports.begin(entry.id, kind);
    if (!signal) return;
    const api = apiFor(connection, uuid);
    const onStage = (s: ExportStage) => feedExports.update(entry.id, s);
    let job;
    if (kind === 'report') {
      const span = reportSpan(n)!;
      toastStore.show(t('feed_assembling_snapshot'), 'primary', NOTE_TOAST_MS);
      job = exportReport(
        api,
        { cameraId: camera, ...span, baseName: exportBaseName('report', n) },
        onStage,
        signal,
      );
    } else {
      const span = clipSpan(n)!;
      toastStore.show(t('feed_preparing_video'), 'primary', NOTE_TOAST_MS);
      job = exportVideo(
        api,
        {
          cameraId: camera,
          ...span,
          baseName: exportBaseName('video', n),
          logoUrl: stores.brandStore.sign,
          limit1080: videoQualityStore.limit1080,
        },
        {
          gone: 'Video is no longer available.',
          noMp4Url: "Recorder didn't return an mp4 URL",
          emptyMp4: 'Empty MP4 returned',
        },
        onStage,
        signal,
      );
    }
    job
      .then(
        (r) => {
          const note = kind === 'video' ? watermarkNote(r) : null;
          const saved = t('feed_saved_to', { path: r.path });
          toastStore.show(note ? `${saved} ${note}` : saved, 'success', RESULT_TOAST_MS);
        },
        (err: unknown) => {
          if (err instanceof SaveCancelled) {
            toastStore.show(t('rec_export_cancelled'), 'primary', RESULT_TOAST_MS);
            return;
          }
          const text = err instanceof Error ? err.message : String(err);
          warn({ 'feed export failed': { kind, error: text } });
          toastStore.show(text, 'danger', RESULT_TOAST_MS);
        },
      )
      .finally(() => feedExports.end(entry.id));
  };

  // Live and Talk act on the notice's appliance: another one is switched to first, after asking.
  const goLive = async (talk: boolean) => {
    if (camera === null || !uuid) return;
    if (talk) {
      const speaker = await speakers().lookup(uuid, camera);
      if (speaker === null) {
        toastStore.show(t('feed_no_speaker'), 'danger', NOTE_TOAST_MS);
        return;
      }
    }
    if (!own) {
      const d = devicesStore.find(uuid);
      const name = (d?.name && String(d.name)) || uuid.slice(0, 8);
      const yes = await confirmStore.ask(t('feed_switch_prompt', { name }), {
        okLabel: t('feed_switch_continue'),
        cancelLabel: t('feed_switch_cancel'),
      });
      if (!yes) return;
    }
    liveActionStore.request(uuid, camera, talk, talk);
    navigate(dashboardPath(uuid));
  };

  // The running export's button stops it, after asking: what was fetched so far is lost.
  const stopExport = async () => {
    const yes = await confirmStore.ask(t('rec_export_cancel_question'), {
      danger: true,
      okLabel: t('rec_export_stop'),
      cancelLabel: t('rec_export_keep_going'),
    });
    if (yes) feedExports.cancel(entry.id);
  };
  const exportButton = (kind: FeedExportKind) =>
    running?.kind === kind
      ? { icon: 'close' as const, title: t('rec_export_cancel'), onClick: () => void stopExport() }
      : { disabled: !!running, onClick: () => runExport(kind) };

  const progress = (kind: FeedExportKind) =>
    running?.kind === kind ? ` ${stageProgress(running.stage)}` : '';

  return (
    <>
      {show.report && (
        <Button
          variant="ghost"
          size="sm"
          icon="bulletin"
          title={t('feed_report_hint')}
          aria-label={t('feed_report') + progress('report')}
          {...exportButton('report')}
        >
          {t('feed_report')}
          {progress('report')}
        </Button>
      )}
      {show.play && (
        <Button
          variant="ghost"
          size="sm"
          icon="play"
          title={t('feed_play')}
          aria-label={t('feed_play')}
          onClick={() => onPlay(entry)}
        >
          {t('feed_play')}
        </Button>
      )}
      {show.video && (
        <Button
          variant="ghost"
          size="sm"
          icon="download"
          title={t('feed_video_hint')}
          aria-label={t('feed_video') + progress('video')}
          {...exportButton('video')}
        >
          {t('feed_video')}
          {progress('video')}
        </Button>
      )}
      {show.live && (
        <Button
          variant="ghost"
          size="sm"
          icon="video"
          title={t('feed_live')}
          aria-label={t('feed_live')}
          onClick={() => void goLive(false)}
        >
          {t('feed_live')}
        </Button>
      )}
      {show.talk && (
        <Button
          variant="ghost"
          size="sm"
          icon="mic"
          disabled={noSpeaker}
          title={noSpeaker ? t('feed_no_speaker') : t('talk_talk')}
          aria-label={t('talk_talk')}
          onClick={() => void goLive(true)}
        >
          {t('talk_talk')}
        </Button>
      )}
    </>
  );
});
