// What the player does about a fatal error. Media errors climb a ladder: recover, then swap
// the audio codec and recover, then leave the media-source player. Where that leads depends
// on the engine: only one that plays HLS by itself can take the native path; elsewhere the
// recording is declared unplayable here.
export type FatalKind = 'network' | 'media' | 'other';

export type LadderStep =
  | { kind: 'report'; text: string }
  | { kind: 'recover' }
  | { kind: 'swapAudioCodecAndRecover' }
  | { kind: 'native' }
  | { kind: 'unplayable' };

export class ErrorLadder {
  private mediaErrors = 0;

  constructor(private readonly nativeHlsAllowed: boolean) {}

  next(kind: FatalKind, details: string): LadderStep {
    if (kind === 'network') return { kind: 'report', text: `Video stream error: ${details}` };
    if (kind === 'other') return { kind: 'report', text: `Playback failed: ${details}` };
    this.mediaErrors++;
    if (this.mediaErrors === 1) return { kind: 'recover' };
    if (this.mediaErrors === 2) return { kind: 'swapAudioCodecAndRecover' };
    return this.leave();
  }

  // Where playback goes when the media-source player cannot play this recording at all.
  leave(): LadderStep {
    return this.nativeHlsAllowed ? { kind: 'native' } : { kind: 'unplayable' };
  }
}
