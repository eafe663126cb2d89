import { testPictureFilter } from './camera-feed.js';
import { runFfmpeg } from './ffmpeg-run.js';

/** Preview images of the cameras: a still of the test picture, made again on every snapshot request. */
export class Stills {
  private readonly cache = new Map<string, Promise<Buffer>>();

  constructor(
    private readonly ffmpeg: string,
    private readonly fontFile: string,
  ) {}

  image(cameraName: string, version: number, thumb: boolean): Promise<Buffer> {
    const key = `${cameraName}\u0000${version}\u0000${thumb}`;
    let image = this.cache.get(key);
    if (!image) {
      const [w, h] = thumb ? [320, 180] : [640, 360];
      image = runFfmpeg(this.ffmpeg, [
        '-f',
        'lavfi',
        '-i',
        `testsrc=size=${w}x${h}:rate=1`,
        '-vf',
        testPictureFilter(cameraName, h, this.fontFile),
        '-frames:v',
        '1',
        '-f',
        'image2',
        '-c:v',
        'mjpeg',
        'pipe:1',
      ]);
      image.catch(() => this.cache.delete(key));
      this.cache.set(key, image);
    }
    return image;
  }

  forget(cameraName: string, version: number): void {
    for (const thumb of [true, false])
      this.cache.delete(`${cameraName}\u0000${version}\u0000${thumb}`);
  }
}
