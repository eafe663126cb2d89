import { cameraIdOf, type Notice } from '../../core/stores/feedEntry';
import { spanOf } from '../../media/feed/clipSpan';
import { imagePathOf } from '../../media/feed/noticeText';
import { downloadChunked } from '../../media/playback/rangedDownload';
import {
  CHUNK_TIMEOUT_MS,
  exportVideo,
  fetchPartOf,
  recorderFilePath,
  type ExportStage,
  type ExportTexts,
} from '../../media/playback/recorder';
import { withRecorderRetry } from '../../media/playback/recorderRetry';
import { longForm, underscoreForm } from '../../media/playback/recorderTime';
import type { ApiRequest } from '../../media/playback/requestFn';
import { SaveCancelled, saveBinaryFile, type SavePort } from '../../media/playback/save';

// What one archive card can save: the event's video, its snapshot, its snapshot report.
export type ItemDownload = 'mp4' | 'snapshot' | 'report';

export const REPORT_TIMEOUT_MS = 120_000;

export interface DownloadTexts extends ExportTexts {
  snapshotFailed: string;
  reportFailed: string;
}

export interface DownloadOptions {
  api: ApiRequest;
  texts: DownloadTexts;
  logoUrl: string;
  limit1080: boolean;
  onStage: (s: ExportStage) => void;
  signal?: AbortSignal;
  savePort?: SavePort;
}

// The event the card shows, as the files are named and the recorder is asked: camera, time
// (UTC, underscore form) and the clip span around it.
export function eventOf(n: Notice): {
  camera: string;
  stamp: string;
  span: { start: Date; end: Date };
} | null {
  const camera = cameraIdOf(n);
  const at = typeof n.datetime === 'string' ? new Date(n.datetime) : null;
  const span = spanOf({ id: '', receivedAt: 0, topic: '', payload: n });
  if (camera === null || !at || Number.isNaN(at.getTime()) || !span) return null;
  return {
    camera,
    stamp: underscoreForm(at),
    span: { start: new Date(span.from), end: new Date(span.to) },
  };
}

const ok = (status: number) => status >= 200 && status <= 299;

// Fetches a recorder or media file piece by piece, stopping at once when cancelled; an empty
// or missing file says `emptyText`.
async function fetchFile(
  opts: DownloadOptions,
  path: string,
  emptyText: string,
): Promise<Uint8Array> {
  const fetchPart = fetchPartOf(opts.api, CHUNK_TIMEOUT_MS);
  let bytes: Uint8Array;
  try {
    bytes = await downloadChunked(
      async (url, range) => {
        if (opts.signal?.aborted) throw new SaveCancelled();
        return fetchPart(url, range);
      },
      path,
      (progress) => opts.onStage({ stage: 'downloading', progress }),
    );
  } catch (err) {
    if (err instanceof Error && err.message === 'Empty file returned')
      throw new Error(emptyText, { cause: err });
    throw err;
  }
  if (!bytes.length) throw new Error(emptyText);
  if (opts.signal?.aborted) throw new SaveCancelled();
  return bytes;
}

async function save(opts: DownloadOptions, name: string, bytes: Uint8Array): Promise<string> {
  opts.onStage({ stage: 'saving', pct: 0 });
  return saveBinaryFile(name, bytes, {
    port: opts.savePort,
    signal: opts.signal,
    onProgress: (pct) => opts.onStage({ stage: 'saving', pct }),
  });
}

export async function downloadSnapshot(n: Notice, opts: DownloadOptions): Promise<string> {
  const ev = eventOf(n);
  const path = imagePathOf(n);
  if (!ev || !path) throw new Error(opts.texts.snapshotFailed);
  opts.onStage({ stage: 'preparing' });
  const bytes = await fetchFile(opts, path, opts.texts.snapshotFailed);
  return save(opts, `Desktop_camera${ev.camera}_${ev.stamp}.jpeg`, bytes);
}

// A video assembled by the appliance from the event's snapshots; saved as it comes.
export async function downloadReport(n: Notice, opts: DownloadOptions): Promise<string> {
  const ev = eventOf(n);
  if (!ev) throw new Error(opts.texts.reportFailed);
  opts.onStage({ stage: 'preparing' });
  const file = await withRecorderRetry(
    async () => {
      if (opts.signal?.aborted) throw new SaveCancelled();
      const r = await opts.api(
        'POST',
        '/api/recorder/mobile/get_report/',
        {
          camera_id: Number(ev.camera),
          start: longForm(ev.span.start),
          end: longForm(ev.span.end),
          mp4: true,
        },
        {},
        REPORT_TIMEOUT_MS,
      );
      const d = r.data as { detail?: unknown; mp4?: unknown } | null;
      if (!ok(r.status))
        throw new Error(
          typeof d?.detail === 'string' && d.detail
            ? d.detail
            : `Report HTTP ${r.status} — no snapshots in span?`,
        );
      if (typeof d?.mp4 !== 'string' || !d.mp4)
        throw new Error("Appliance didn't return a report file");
      return recorderFilePath(d.mp4);
    },
    undefined,
    undefined,
    (retry) => opts.onStage({ stage: 'preparing', retry }),
  );
  const bytes = await fetchFile(opts, file, 'Empty report returned');
  return save(opts, `Desktop_report_camera${ev.camera}_${ev.stamp}.mp4`, bytes);
}

async function downloadVideo(n: Notice, opts: DownloadOptions): Promise<string> {
  const ev = eventOf(n);
  if (!ev) throw new Error('Event has no camera id');
  const r = await exportVideo(
    opts.api,
    {
      cameraId: ev.camera,
      start: ev.span.start,
      end: ev.span.end,
      baseName: `Desktop_camera${ev.camera}_${ev.stamp}`,
      logoUrl: opts.logoUrl,
      limit1080: opts.limit1080,
    },
    opts.texts,
    opts.onStage,
    opts.signal,
    opts.savePort,
  );
  return r.path;
}

export async function runDownload(
  kind: ItemDownload,
  n: Notice,
  opts: DownloadOptions,
): Promise<string> {
  if (kind === 'mp4') return downloadVideo(n, opts);
  return kind === 'snapshot' ? downloadSnapshot(n, opts) : downloadReport(n, opts);
}
