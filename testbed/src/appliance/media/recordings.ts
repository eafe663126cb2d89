import { existsSync } from 'node:fs';
import { mkdir, readFile, rename, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { testPictureFilter } from './camera-feed.js';
import { runFfmpeg } from './ffmpeg-run.js';

export type HlsKind = 'ts' | 'fmp4';

/** Bump when the recipe changes so old caches are not served. */
const RECIPE = 'v1';
const CLIP_SECONDS = 12;

/**
 * Recorded video of a camera: one MP4 clip of the test picture, repackaged without re-encoding as HLS
 * with MPEG-TS segments and as HLS with fragmented MP4 segments. Made once per machine and kept in the
 * cache folder.
 */
export class Recordings {
  private readonly making = new Map<string, Promise<string>>();

  constructor(
    private readonly cacheDir: string,
    private readonly ffmpeg: string,
    private readonly fontFile: string,
  ) {}

  /** Folder holding "clip.mp4", "ts/index.m3u8" and "fmp4/index.m3u8" with their segments. */
  ensure(cameraName: string): Promise<string> {
    const dir = join(
      this.cacheDir,
      'recordings',
      RECIPE,
      cameraName.replace(/[^A-Za-z0-9_-]/g, '_'),
    );
    let job = this.making.get(dir);
    if (!job) {
      job = this.make(cameraName, dir);
      job.catch(() => this.making.delete(dir));
      this.making.set(dir, job);
    }
    return job;
  }

  async file(cameraName: string, relative: string): Promise<Buffer | null> {
    if (!/^(?:(?:ts|fmp4)\/)?[A-Za-z0-9_-]+\.(?:mp4|m4s|ts|m3u8)$/.test(relative)) return null;
    const dir = await this.ensure(cameraName);
    try {
      return await readFile(join(dir, relative));
    } catch {
      return null;
    }
  }

  private async make(cameraName: string, dir: string): Promise<string> {
    if (existsSync(join(dir, 'done'))) return dir;
    const tmp = `${dir}.tmp-${process.pid}-${Date.now()}`;
    await mkdir(join(tmp, 'ts'), { recursive: true });
    await mkdir(join(tmp, 'fmp4'), { recursive: true });
    const clip = join(tmp, 'clip.mp4');
    await runFfmpeg(this.ffmpeg, [
      '-f',
      'lavfi',
      '-i',
      `testsrc=size=640x360:rate=15:duration=${CLIP_SECONDS}`,
      '-vf',
      testPictureFilter(`${cameraName} (recorded)`, 360, this.fontFile),
      '-c:v',
      'libx264',
      '-profile:v',
      'baseline',
      '-preset',
      'veryfast',
      '-g',
      '30',
      '-pix_fmt',
      'yuv420p',
      '-movflags',
      '+faststart',
      clip,
    ]);
    await runFfmpeg(this.ffmpeg, [
      '-i',
      clip,
      '-c',
      'copy',
      '-f',
      'hls',
      '-hls_time',
      '2',
      '-hls_playlist_type',
      'vod',
      '-hls_segment_filename',
      join(tmp, 'ts', 'seg%03d.ts'),
      join(tmp, 'ts', 'index.m3u8'),
    ]);
    await runFfmpeg(this.ffmpeg, [
      '-i',
      clip,
      '-c',
      'copy',
      '-f',
      'hls',
      '-hls_time',
      '2',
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
