export const NO_FRAMES_MS = 8000;
export const PAUSED_RETRY_MS = 5000;
export const LINUX_FIRST_FRAME_MS = 20_000;

export interface FrameSample {
  // Decoded frame count of the playback quality report, when the engine has one.
  decodedFrames: number | null;
  currentTime: number;
  hasPicture: boolean; // width known, enough data, not paused
  paused: boolean;
  videoTrackLive: boolean;
}

export interface FrameVerdict {
  retryPlay: boolean;
  noFrames: boolean;
  trySubstream: boolean;
  stopNoFirstFrame: boolean;
}

// Decides, once a second, whether a tile's video really advances. Frame callbacks report
// frames directly; the sample catches engines and moments without them.
export class FrameWatch {
  private lastFrameAt: number;
  private everFrame = false;
  private lastDecoded: number | null = null;
  private lastTime = -1;
  private substreamTried = false;
  private lastPlayRetryAt: number;

  constructor(
    private readonly startedAt: number,
    private readonly linuxEngine: boolean,
  ) {
    this.lastFrameAt = startedAt;
    this.lastPlayRetryAt = startedAt;
  }

  get sawFrame(): boolean {
    return this.everFrame;
  }

  frame(now: number): void {
    this.lastFrameAt = now;
    this.everFrame = true;
  }

  tick(now: number, s: FrameSample): FrameVerdict {
    const verdict: FrameVerdict = {
      retryPlay: false,
      noFrames: false,
      trySubstream: false,
      stopNoFirstFrame: false,
    };
    if (s.decodedFrames !== null) {
      if (this.lastDecoded !== null && s.decodedFrames > this.lastDecoded) this.frame(now);
      this.lastDecoded = s.decodedFrames;
    }
    if (s.hasPicture) {
      if (this.lastTime >= 0 && s.currentTime > this.lastTime) this.frame(now);
      this.lastTime = s.currentTime;
    }
    const since = now - this.lastFrameAt;
    // A retry skips that second's other checks; retries are spaced so that a stream that
    // never plays still reaches the no-frames overlay.
    if (
      s.paused &&
      s.videoTrackLive &&
      !this.everFrame &&
      since >= PAUSED_RETRY_MS &&
      now - this.lastPlayRetryAt >= PAUSED_RETRY_MS
    ) {
      this.lastPlayRetryAt = now;
      verdict.retryPlay = true;
      return verdict;
    }
    if (this.linuxEngine && !this.everFrame && now - this.startedAt >= LINUX_FIRST_FRAME_MS) {
      verdict.stopNoFirstFrame = true;
      return verdict;
    }
    if (since >= NO_FRAMES_MS) {
      verdict.noFrames = true;
      if (!this.everFrame && !this.substreamTried) {
        this.substreamTried = true;
        verdict.trySubstream = true;
      }
    }
    return verdict;
  }
}
