import { downloadChunked, type DownloadProgress, type FetchPart } from './rangedDownload';
import { withRecorderRetry } from './recorderRetry';
import { longForm, underscoreForm } from './recorderTime';
import type { ApiRequest } from './requestFn';
import { SaveCancelled, saveBinaryFile, type SavePort } from './save';
import { watermarkVideo, type WatermarkResult } from './watermark';

export const PLAYLIST_TIMEOUT_MS = 45_000;
export const MP4_TIMEOUT_MS = 60_000;
export const CHUNK_TIMEOUT_MS = 120_000;

function detailOf(data: unknown): string | null {
  const d = (data as { detail?: unknown } | null)?.detail;
  return typeof d === 'string' && d ? d : null;
}

function recorderFailure(status: number, data: unknown, goneText: string): Error {
  return new Error(detailOf(data) ?? (status === 404 ? goneText : `Recorder HTTP ${status}`));
}

const ok = (status: number) => status >= 200 && status <= 299;

export interface PlaylistTexts {
  gone: string;
  none: string;
}

// The playlists of a camera's span, first to last.
export async function requestPlaylists(
  api: ApiRequest,
  cameraId: number | string,
  start: Date,
  end: Date,
  texts: PlaylistTexts,
  onRetry?: (attempt: number) => void,
): Promise<string[]> {
  const data = await withRecorderRetry(
    async () => {
      const r = await api(
        'POST',
        '/api/recorder/web/hls_playlist/',
        { camera_id: cameraId, start: longForm(start), end: longForm(end) },
        {},
        PLAYLIST_TIMEOUT_MS,
      );
      if (!ok(r.status)) throw recorderFailure(r.status, r.data, texts.gone);
      return r.data as { playlists?: unknown; playlist?: unknown } | null;
    },
    undefined,
    undefined,
    onRetry,
  );
  const list = Array.isArray(data?.playlists)
    ? data.playlists.filter((p): p is string => typeof p === 'string')
    : typeof data?.playlist === 'string'
      ? [data.playlist]
      : [];
  if (!list.length) throw new Error(texts.none);
  return list;
}

// Recorder answers name files by their path inside the appliance's container.
export const recorderFilePath = (path: string): string => path.replace(/^\/app(?=\/)/, '');

export type ExportStage =
  | { stage: 'preparing'; retry?: number }
  | { stage: 'downloading'; progress: DownloadProgress }
  | { stage: 'watermarking'; pct: number }
  | { stage: 'saving'; pct: number };

export interface ExportTexts {
  gone: string;
  noMp4Url: string;
  emptyMp4: string;
}

export interface ExportRequest {
  cameraId: number | string;
  start: Date;
  end: Date;
  // File name without extension; the extension follows the saved container.
  baseName: string;
  logoUrl: string;
  limit1080: boolean;
  chunkTimeoutMs?: number;
}

export interface ExportResult {
  path: string;
  watermark: WatermarkResult['watermarked'];
  skipped?: WatermarkResult['skipped'];
}

export function fetchPartOf(api: ApiRequest, timeoutMs: number): FetchPart {
  return async (url, range) => {
    const r = await api('GET', url, undefined, { Range: range }, timeoutMs);
    return { status: r.status, bytes: r.bytes, headers: r.headers };
  };
}

// Packages a span as MP4 on the appliance, downloads it, burns in the watermark and saves it.
export async function exportVideo(
  api: ApiRequest,
  req: ExportRequest,
  texts: ExportTexts,
  onStage: (s: ExportStage) => void,
  signal?: AbortSignal,
  savePort?: SavePort,
): Promise<ExportResult> {
  const check = () => {
    if (signal?.aborted) throw new SaveCancelled();
  };
  onStage({ stage: 'preparing' });
  const query = `start=${underscoreForm(req.start)}&end=${underscoreForm(req.end)}`;
  const file = await withRecorderRetry(
    async () => {
      check();
      const r = await api(
        'GET',
        `/api/recorder/${req.cameraId}/mp4/?${query}`,
        undefined,
        {},
        MP4_TIMEOUT_MS,
      );
      if (!ok(r.status)) throw recorderFailure(r.status, r.data, texts.gone);
      const d = r.data as { mp4?: unknown; url?: unknown } | null;
      const path =
        typeof d?.mp4 === 'string' && d.mp4 ? d.mp4 : typeof d?.url === 'string' ? d.url : '';
      if (!path) throw new Error(texts.noMp4Url);
      return recorderFilePath(path);
    },
    undefined,
    undefined,
    (retry) => onStage({ stage: 'preparing', retry }),
  );
  check();
  const fetchPart = fetchPartOf(api, req.chunkTimeoutMs ?? CHUNK_TIMEOUT_MS);
  const bytes = await downloadChunked(
    async (url, range) => {
      check();
      return fetchPart(url, range);
    },
    file,
    (progress) => onStage({ stage: 'downloading', progress }),
  );
  if (!bytes.length) throw new Error(texts.emptyMp4);
  check();
  onStage({ stage: 'watermarking', pct: 0 });
  const seconds = (req.end.getTime() - req.start.getTime()) / 1000;
  const marked = await watermarkVideo(bytes, seconds, {
    logoUrl: req.logoUrl,
    limit1080: req.limit1080,
    signal,
    onProgress: (f) => onStage({ stage: 'watermarking', pct: Math.round(f * 100) }),
  });
  check();
  onStage({ stage: 'saving', pct: 0 });
  const path = await saveBinaryFile(`${req.baseName}.${marked.extension}`, marked.bytes, {
    port: savePort,
    signal,
    onProgress: (pct) => onStage({ stage: 'saving', pct }),
  });
  return {
    path,
    watermark: marked.watermarked,
    ...(marked.skipped ? { skipped: marked.skipped } : {}),
  };
}

export const REPORT_TIMEOUT_MS = 120_000;

export interface ReportRequest {
  cameraId: number | string;
  start: Date;
  end: Date;
  baseName: string;
}

// A video the appliance assembles from the detection's snapshots, downloaded and saved as it
// comes: it shows what the detector saw, so no watermark is burned into it.
export async function exportReport(
  api: ApiRequest,
  req: ReportRequest,
  onStage: (s: ExportStage) => void,
  signal?: AbortSignal,
  savePort?: SavePort,
): Promise<ExportResult> {
  const check = () => {
    if (signal?.aborted) throw new SaveCancelled();
  };
  onStage({ stage: 'preparing' });
  const file = await withRecorderRetry(
    async () => {
      check();
      const r = await api(
        'POST',
        '/api/recorder/mobile/get_report/',
        { camera_id: req.cameraId, start: longForm(req.start), end: longForm(req.end), mp4: true },
        {},
        REPORT_TIMEOUT_MS,
      );
      if (!ok(r.status))
        throw new Error(detailOf(r.data) ?? `Report HTTP ${r.status} — no snapshots in span?`);
      const mp4 = (r.data as { mp4?: unknown } | null)?.mp4;
      if (typeof mp4 !== 'string' || !mp4) throw new Error("Appliance didn't return a report file");
      return recorderFilePath(mp4);
    },
    undefined,
    undefined,
    (retry) => onStage({ stage: 'preparing', retry }),
  );
  check();
  const fetchPart = fetchPartOf(api, CHUNK_TIMEOUT_MS);
  const bytes = await downloadChunked(
    async (url, range) => {
      check();
      return fetchPart(url, range);
    },
    file,
    (progress) => onStage({ stage: 'downloading', progress }),
  );
  if (!bytes.length) throw new Error('Empty report returned');
  check();
  onStage({ stage: 'saving', pct: 0 });
  const path = await saveBinaryFile(`${req.baseName}.mp4`, bytes, {
    port: savePort,
    signal,
    onProgress: (pct) => onStage({ stage: 'saving', pct }),
  });
  return { path, watermark: false };
}
