import { describe, expect, it } from 'vitest';
import { FrameWatch, type FrameSample } from './frameWatch';

const playing = (decoded: number | null, time = 0): FrameSample => ({
  decodedFrames: decoded,
  currentTime: time,
  hasPicture: true,
  paused: false,
  videoTrackLive: true,
});

describe('FrameWatch', () => {
  it('advancing decoded frames keep the tile quiet even when the clock stands still', () => {
    const w = new FrameWatch(0, false);
    for (let s = 1; s <= 20; s++) expect(w.tick(s * 1000, playing(s * 15, 0)).noFrames).toBe(false);
    expect(w.sawFrame).toBe(true);
  });

  it('a frozen stream shows the no-frames overlay after 8 s, without a substream switch once frames were seen', () => {
    const w = new FrameWatch(0, false);
    w.tick(1000, playing(10));
    w.tick(2000, playing(20));
    const frozen = [3, 5, 9, 10].map((s) => w.tick(s * 1000, playing(20)));
    expect(frozen.map((v) => v.noFrames)).toEqual([false, false, false, true]);
    expect(frozen.some((v) => v.trySubstream)).toBe(false);
  });

  it('a stream that never sent a frame asks for the substream once', () => {
    const w = new FrameWatch(0, false);
    const verdicts = [7, 8, 9, 10].map((s) => w.tick(s * 1000, playing(0)));
    expect(verdicts.map((v) => v.trySubstream)).toEqual([false, true, false, false]);
    expect(verdicts.map((v) => v.noFrames)).toEqual([false, true, true, true]);
  });

  it('a paused element retries playback every 5 s, and still reaches the no-frames overlay', () => {
    const w = new FrameWatch(0, false);
    const paused = { ...playing(0), paused: true, hasPicture: false };
    const verdicts = [4, 5, 6, 7, 8, 9, 10].map((s) => w.tick(s * 1000, paused));
    expect(verdicts.map((v) => v.retryPlay)).toEqual([
      false,
      true,
      false,
      false,
      false,
      false,
      true,
    ]);
    // The retry second skips the other checks; the next one shows the overlay.
    expect(verdicts[4]).toMatchObject({ noFrames: true, trySubstream: true });
    expect(verdicts[5]).toMatchObject({ noFrames: true, trySubstream: false });
    expect(verdicts[6]).toMatchObject({ noFrames: false });
  });

  it('only the WebKit engine stops a camera that never showed a frame in 20 s', () => {
    const webkit = new FrameWatch(0, true);
    const chromium = new FrameWatch(0, false);
    expect(webkit.tick(20_000, playing(0)).stopNoFirstFrame).toBe(true);
    expect(chromium.tick(20_000, playing(0)).stopNoFirstFrame).toBe(false);
  });

  it('frame callbacks count as frames', () => {
    const w = new FrameWatch(0, false);
    w.frame(7000);
    expect(w.tick(9000, playing(null)).noFrames).toBe(false);
    expect(w.tick(15_000, playing(null)).noFrames).toBe(true);
  });
});
