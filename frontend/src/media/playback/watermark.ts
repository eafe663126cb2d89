import { warn } from '../../core/log';
import { SaveCancelled } from './save';

// H.264 in WebM comes before VP9 and VP8: measured in this engine under load, its VP8/VP9
// recorder produced no bytes at all for a 1920×1080 canvas (the encoder never caught up),
// while H.264 kept up; most players also take H.264 more readily.
export const RECORDER_TYPES = [
  'video/mp4;codecs=avc1.42E01E,mp4a.40.2',
  'video/mp4;codecs=h264,aac',
  'video/mp4',
  'video/webm;codecs=h264,opus',
  'video/webm;codecs=h264',
  'video/webm;codecs=vp9,opus',
  'video/webm;codecs=vp8,opus',
  'video/webm',
] as const;

export const EXPORT_HEIGHT_LIMIT = 1080;
const LOGO_CANVAS_WIDTH = 512;
const LOGO_OPACITY = 0.5;
const FRAME_RATE = 30;
const SLICE_MS = 1000;
const METADATA_TIMEOUT_MS = 20_000;

// The pass runs in real time, so very long or very large recordings are saved as they came
// (and the user is told) rather than holding the window for an hour.
export const WATERMARK_MAX_SECONDS = 15 * 60;
export const WATERMARK_MAX_BYTES = 300 * 1024 * 1024;

export function pickRecorderType(isSupported: (type: string) => boolean): string | null {
  return RECORDER_TYPES.find((type) => isSupported(type)) ?? null;
}

// This engine's recorder cannot write MP4; the file is named by the container it did write
// (H.264 comes out as Matroska, VP8/VP9 as WebM).
export type ExportExtension = 'mp4' | 'webm' | 'mkv';

export function extensionFor(mimeType: string): ExportExtension {
  if (/^video\/webm/i.test(mimeType)) return 'webm';
  if (/^video\/x-matroska/i.test(mimeType)) return 'mkv';
  return 'mp4';
}

export function outputSize(
  width: number,
  height: number,
  limit1080: boolean,
): { width: number; height: number } {
  if (!limit1080 || height <= EXPORT_HEIGHT_LIMIT) return { width, height };
  const scale = EXPORT_HEIGHT_LIMIT / height;
  return { width: Math.round(width * scale), height: EXPORT_HEIGHT_LIMIT };
}

export function markGeometry(
  outputWidth: number,
  ratio: number,
): { width: number; height: number; margin: number } {
  const width = Math.max(40, Math.round(0.04 * outputWidth));
  return {
    width,
    height: Math.max(1, Math.round(width * ratio)),
    margin: Math.round(0.02 * outputWidth),
  };
}

export interface WatermarkResult {
  bytes: Uint8Array;
  watermarked: boolean;
  extension: ExportExtension;
  // Why the pass was skipped, for the user; absent when it ran or failed.
  skipped?: 'too-long' | 'too-large';
}

export interface WatermarkOptions {
  logoUrl: string;
  limit1080: boolean;
  onProgress?: (fraction: number) => void;
  signal?: AbortSignal;
}

function loadImage(src: string, failure: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error(failure));
    img.src = src;
  });
}

const prepared = new Map<string, Promise<{ image: HTMLImageElement; ratio: number }>>();

// The brand's sign drawn once at half opacity: drawing a pre-faded image per frame is cheaper
// than changing the canvas alpha for every frame.
function preparedMark(logoUrl: string) {
  let job = prepared.get(logoUrl);
  if (!job) {
    job = (async () => {
      const logo = await loadImage(logoUrl, 'watermark logo failed to load');
      const ratio = logo.naturalWidth > 0 ? logo.naturalHeight / logo.naturalWidth : 0.3;
      const canvas = document.createElement('canvas');
      canvas.width = LOGO_CANVAS_WIDTH;
      canvas.height = Math.max(1, Math.round(LOGO_CANVAS_WIDTH * ratio));
      const g = canvas.getContext('2d');
      if (!g) throw new Error('watermark toBlob failed');
      g.globalAlpha = LOGO_OPACITY;
      g.drawImage(logo, 0, 0, canvas.width, canvas.height);
      const blob = await new Promise<Blob | null>((r) => canvas.toBlob(r, 'image/png'));
      if (!blob) throw new Error('watermark toBlob failed');
      const url = URL.createObjectURL(blob);
      return { image: await loadImage(url, 'watermark logo failed to load'), ratio };
    })();
    job.catch(() => prepared.delete(logoUrl));
    prepared.set(logoUrl, job);
  }
  return job;
}

function metadata(video: HTMLVideoElement): Promise<void> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new Error('watermark: metadata timeout')),
      METADATA_TIMEOUT_MS,
    );
    video.onloadedmetadata = () => {
      clearTimeout(timer);
      resolve();
    };
    video.onerror = () => {
      clearTimeout(timer);
      reject(new Error('watermark: video decode failed'));
    };
  });
}

async function burnIn(input: Uint8Array, opts: WatermarkOptions): Promise<WatermarkResult> {
  const type = pickRecorderType((t) => MediaRecorder.isTypeSupported(t));
  if (!type) throw new Error('MediaRecorder has no usable mime type');
  const mark = await preparedMark(opts.logoUrl);
  const video = document.createElement('video');
  const srcUrl = URL.createObjectURL(
    new Blob([input as Uint8Array<ArrayBuffer>], { type: 'video/mp4' }),
  );
  let audio: AudioContext | null = null;
  let frame = 0;
  try {
    video.muted = true;
    video.playsInline = true;
    video.src = srcUrl;
    await metadata(video);
    if (!video.videoWidth || !video.videoHeight)
      throw new Error('watermark: zero video dimensions');
    const size = outputSize(video.videoWidth, video.videoHeight, opts.limit1080);
    const geo = markGeometry(size.width, mark.ratio);
    const canvas = document.createElement('canvas');
    canvas.width = size.width;
    canvas.height = size.height;
    const g = canvas.getContext('2d');
    if (!g) throw new Error('watermark: no canvas');
    const draw = () => {
      g.drawImage(video, 0, 0, size.width, size.height);
      g.drawImage(
        mark.image,
        size.width - geo.margin - geo.width,
        size.height - geo.margin - geo.height,
        geo.width,
        geo.height,
      );
    };
    const stream = canvas.captureStream(FRAME_RATE);
    try {
      audio = new AudioContext();
      const dest = audio.createMediaStreamDestination();
      audio.createMediaElementSource(video).connect(dest);
      video.muted = false;
      for (const track of dest.stream.getAudioTracks()) stream.addTrack(track);
    } catch {
      // A silent export beats none.
    }
    const recorder = new MediaRecorder(stream, { mimeType: type });
    const slices: Blob[] = [];
    recorder.ondataavailable = (e) => {
      if (e.data.size) slices.push(e.data);
    };
    const stopped = new Promise<void>((r) => (recorder.onstop = () => r()));
    const duration = Number.isFinite(video.duration) ? video.duration : 0;
    const limit = Math.round((duration || 60) * 2000) + 15_000;
    const ended = new Promise<void>((resolve, reject) => {
      video.onended = () => resolve();
      opts.signal?.addEventListener('abort', () => reject(new SaveCancelled()), { once: true });
      // A stalled element would otherwise hold the export for ever.
      setTimeout(() => reject(new Error('watermark: recording timeout')), limit);
    });
    ended.catch(() => undefined);
    const tick = () => {
      draw();
      if (duration > 0) opts.onProgress?.(Math.min(1, video.currentTime / duration));
      frame = requestAnimationFrame(tick);
    };
    // Frames are drawn from the start, so the recorder has a picture to begin with; playback
    // waits until it has begun (the encoder can take a moment at 1080 lines), or at most 5 s.
    frame = requestAnimationFrame(tick);
    const started = new Promise<void>((r) => {
      recorder.onstart = () => r();
      setTimeout(r, 5000);
    });
    recorder.start(SLICE_MS);
    await started;
    // The file runs on the recorder's clock: it records only while the element plays, so a
    // slow start or a stall under load does not lengthen the export.
    if (recorder.state === 'recording') recorder.pause();
    video.onplaying = () => {
      if (recorder.state === 'paused') recorder.resume();
    };
    video.onwaiting = () => {
      if (recorder.state === 'recording') recorder.pause();
    };
    await video.play();
    try {
      await ended;
    } finally {
      cancelAnimationFrame(frame);
      if (recorder.state !== 'inactive') {
        draw();
        recorder.stop();
      }
    }
    await Promise.race([
      stopped,
      new Promise((_r, reject) =>
        setTimeout(() => reject(new Error('watermark: recording timeout')), limit),
      ),
    ]);
    const out = new Uint8Array(await new Blob(slices, { type }).arrayBuffer());
    if (!out.length) throw new Error('watermark: empty recording');
    return { bytes: out, watermarked: true, extension: extensionFor(recorder.mimeType || type) };
  } finally {
    cancelAnimationFrame(frame);
    video.pause();
    video.removeAttribute('src');
    video.load();
    URL.revokeObjectURL(srcUrl);
    void audio?.close().catch(() => undefined);
  }
}

// Burns the brand's sign into a downloaded recording. Never fails the export: a failure
// leaves the downloaded bytes as they came. A cancel does pass through.
export async function watermarkVideo(
  input: Uint8Array,
  durationSeconds: number,
  opts: WatermarkOptions,
): Promise<WatermarkResult> {
  const unchanged = (skipped?: WatermarkResult['skipped']): WatermarkResult => ({
    bytes: input,
    watermarked: false,
    extension: 'mp4',
    ...(skipped ? { skipped } : {}),
  });
  if (durationSeconds > WATERMARK_MAX_SECONDS) return unchanged('too-long');
  if (input.length > WATERMARK_MAX_BYTES) return unchanged('too-large');
  try {
    return await burnIn(input, opts);
  } catch (err) {
    if (err instanceof SaveCancelled) throw err;
    warn({
      'video watermark failed — saving original': err instanceof Error ? err.message : String(err),
    });
    return unchanged();
  }
}
