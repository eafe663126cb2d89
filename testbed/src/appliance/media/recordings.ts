import { existsSync } from 'node:fs';
import { mkdir, readFile, rename, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { testPictureFilter } from './camera-feed.js';
import { runFfmpeg } from './ffmpeg-run.js';

export type HlsKind = 'ts' | 'fmp4';

/**
 * How a camera records: the usual small H.264 picture, a picture taller than 1080 lines (for the
 * export limit) or HEVC, which the desktop's web engine cannot decode.
 */
export type RecordingProfile = 'h264' | 'h264-1440p' | 'hevc';

/** Bump when the recipe changes so old caches are not served. */
const RECIPE = 'v2';
export const CLIP_SECONDS = 12;
/** One keyframe and one segment per second, so a playlist can cover any whole-second span. */
export const SEGMENT_SECONDS = 1;
const FPS = 15;
/** Longest MP4 the recorder packages in one go. */
export const MAX_EXPORT_SECONDS = 3600;

const encoders: Record<RecordingProfile, { size: string; height: number; codec: string[] }> = {
  h264: {
    size: '640x360',
    height: 360,
    codec: ['-c:v', 'libx264', '-profile:v', 'baseline', '-preset', 'veryfast'],
  },
  'h264-1440p': {
    size: '2560x1440',
    height: 1440,
    codec: ['-c:v', 'libx264', '-profile:v', 'main', '-preset', 'ultrafast'],
  },
  hevc: {
    size: '640x360',
    height: 360,
    codec: [
      '-c:v',
      'libx265',
      '-preset',
      'ultrafast',
      '-tag:v',
      'hvc1',
      '-x265-params',
      'log-level=error',
    ],
  },
};

/**
 * Recorded video of a camera: one MP4 clip of the test picture, repackaged without re-encoding as HLS
 * with MPEG-TS segments and as HLS with fragmented MP4 segments, one second each. Made once per
 * machine and kept in the cache folder. Longer spans are the clip looped.
 */
export class Recordings {
  private readonly making = new Map<string, Promise<string>>();

  constructor(
    private readonly cacheDir: string,
    private readonly ffmpeg: string,
    private readonly fontFile: string,
  ) {}

  private dirOf(cameraName: string, profile: RecordingProfile): string {
    return join(
      this.cacheDir,
      'recordings',
      RECIPE,
      `${cameraName.replace(/[^A-Za-z0-9_-]/g, '_')}-${profile}`,
    );
  }

  /** Folder holding "clip.mp4", "ts/index.m3u8" and "fmp4/index.m3u8" with their segments. */
  ensure(cameraName: string, profile: RecordingProfile = 'h264'): Promise<string> {
    const dir = this.dirOf(cameraName, profile);
    return this.once(dir, () => this.make(cameraName, profile, dir));
  }

  private once(key: string, make: () => Promise<string>): Promise<string> {
    let job = this.making.get(key);
    if (!job) {
      job = make();
      job.catch(() => this.making.delete(key));
      this.making.set(key, job);
    }
    return job;
  }

  async file(
    cameraName: string,
    relative: string,
    profile: RecordingProfile = 'h264',
  ): Promise<Buffer | null> {
    if (!/^(?:(?:ts|fmp4)\/)?[A-Za-z0-9_-]+\.(?:mp4|m4s|ts|m3u8)$/.test(relative)) return null;
    const dir = await this.ensure(cameraName, profile);
    try {
      return await readFile(join(dir, relative));
    } catch {
      return null;
    }
  }

  /** An MP4 of `seconds` (whole, 1..MAX_EXPORT_SECONDS): the clip looped, cut on a keyframe. */
  async spanClip(cameraName: string, profile: RecordingProfile, seconds: number): Promise<Buffer> {
    const n = Math.min(MAX_EXPORT_SECONDS, Math.max(1, Math.round(seconds)));
    const dir = await this.ensure(cameraName, profile);
    const out = join(dir, `span-${n}.mp4`);
    await this.once(out, async () => {
      if (existsSync(out)) return out;
      const tmp = `${out}.tmp-${process.pid}-${Date.now()}.mp4`;
      await runFfmpeg(this.ffmpeg, [
        '-stream_loop',
        '-1',
        '-i',
        join(dir, 'clip.mp4'),
        '-t',
        String(n),
        '-c',
        'copy',
        '-movflags',
        '+faststart',
        tmp,
      ]);
      await rename(tmp, out);
      return out;
    });
    return readFile(out);
  }

  private async make(cameraName: string, profile: RecordingProfile, dir: string): Promise<string> {
    if (existsSync(join(dir, 'done'))) return dir;
    const enc = encoders[profile];
    const tmp = `${dir}.tmp-${process.pid}-${Date.now()}`;
    await mkdir(join(tmp, 'ts'), { recursive: true });
    await mkdir(join(tmp, 'fmp4'), { recursive: true });
    const clip = join(tmp, 'clip.mp4');
    await runFfmpeg(this.ffmpeg, [
      '-f',
      'lavfi',
      '-i',
      `testsrc=size=${enc.size}:rate=${FPS}:duration=${CLIP_SECONDS}`,
      '-vf',
      testPictureFilter(`${cameraName} (recorded)`, enc.height, this.fontFile),
      ...enc.codec,
      '-g',
      String(FPS * SEGMENT_SECONDS),
      '-keyint_min',
      String(FPS * SEGMENT_SECONDS),
      '-sc_threshold',
      '0',
      '-pix_fmt',
      'yuv420p',
      '-movflags',
      '+faststart',
      clip,
    ]);
    const hls = ['-i', clip, '-c', 'copy', '-f', 'hls', '-hls_time', String(SEGMENT_SECONDS)];
    await runFfmpeg(this.ffmpeg, [
      ...hls,
      '-hls_playlist_type',
      'vod',
      '-hls_segment_filename',
      join(tmp, 'ts', 'seg%03d.ts'),
      join(tmp, 'ts', 'index.m3u8'),
    ]);
    await runFfmpeg(this.ffmpeg, [
      ...hls,
      '-hls_playlist_type',
      'vod',
      '-hls_segment_type',
      'fmp4',
      '-hls_fmp4_init_filename',
      'init.mp4',
      '-hls_segment_filename',
      join(tmp, 'fmp4', 'seg%03d.m4s'),
      join(tmp, 'fmp4', 'index.m3u8'),
    ]);
    await writeFile(join(tmp, 'done'), RECIPE);
    await mkdir(join(dir, '..'), { recursive: true });
    if (existsSync(join(dir, 'done'))) {
      await rm(tmp, { recursive: true, force: true });
      return dir;
    }
    await rm(dir, { recursive: true, force: true });
    await rename(tmp, dir);
    return dir;
  }
}

/**
 * A VOD playlist covering exactly [from, to) in whole seconds, cycling through the recorded
 * one-second segments in the order the wall clock passes them; each wrap of the clip is a
 * discontinuity, because its timestamps start over.
 */
export function spanPlaylist(kind: HlsKind, from: Date, to: Date): string {
  const first = Math.floor(from.getTime() / 1000);
  const count = Math.max(1, Math.round(to.getTime() / 1000) - first);
  const lines = [
    '#EXTM3U',
    `#EXT-X-VERSION:${kind === 'fmp4' ? 7 : 3}`,
    `#EXT-X-TARGETDURATION:${SEGMENT_SECONDS}`,
    '#EXT-X-MEDIA-SEQUENCE:0',
    '#EXT-X-PLAYLIST-TYPE:VOD',
    '#EXT-X-INDEPENDENT-SEGMENTS',
  ];
  if (kind === 'fmp4') lines.push('#EXT-X-MAP:URI="init.mp4"');
  const segments = CLIP_SECONDS / SEGMENT_SECONDS;
  for (let k = 0; k < count; k++) {
    const index = (first + k) % segments;
    if (k > 0 && index === 0) lines.push('#EXT-X-DISCONTINUITY');
    if (k === 0) lines.push(`#EXT-X-PROGRAM-DATE-TIME:${new Date(first * 1000).toISOString()}`);
    lines.push(`#EXTINF:${SEGMENT_SECONDS.toFixed(3)},`);
    lines.push(`seg${String(index).padStart(3, '0')}.${kind === 'fmp4' ? 'm4s' : 'ts'}`);
  }
  lines.push('#EXT-X-ENDLIST', '');
  return lines.join('\n');
}
