import Hls, { ErrorTypes, Events, type ErrorData } from 'hls.js';
import { t } from '../../core/i18n';
import { info } from '../../core/log';
import { callNative, hasNative, onNativeEvent } from '../../core/native';
import { playNative, type BridgePort, type NativeTarget, type PlayerHandle } from './bridge';
import { ErrorLadder, type FatalKind, type LadderStep } from './errorLadder';
import { playerUrl, requestLoader } from './hlsLoader';

export type { PlayerHandle };

// Once a recording needed the engine's own player, later ones go there at once.
let preferNativeHls = false;

export function nativeBridge(): BridgePort | null {
  if (!hasNative('HlsBridgeStart')) return null;
  return {
    start: () => callNative('HlsBridgeStart'),
    registerLocal: (base, bearer) => callNative('HlsBridgeRegisterLocal', base, bearer),
    registerCloud: (base) => callNative('HlsBridgeRegisterCloud', base),
    unregister: (id) => callNative('HlsBridgeUnregister', id),
    deliver: (reqId, status, type, body) =>
      callNative('HlsBridgeDeliver', reqId, status, type, body),
    onFetch: hasNative('HlsBridgeDeliver') ? (cb) => onNativeEvent('hls:bridge:fetch', cb) : null,
  };
}

// The engine's media element plays HLS by itself only on some engines; this one does not,
// and there the bridge cannot help a codec the engine lacks.
export function enginePlaysHls(video: HTMLVideoElement): boolean {
  return video.canPlayType('application/vnd.apple.mpegurl') !== '';
}

const fatalKind = (data: ErrorData): FatalKind =>
  data.type === ErrorTypes.NETWORK_ERROR
    ? 'network'
    : data.type === ErrorTypes.MEDIA_ERROR
      ? 'media'
      : 'other';

function mediaSourcePlays(codec: string | undefined, container = 'video/mp4'): boolean {
  if (!codec) return true;
  const MS = (window as unknown as { MediaSource?: typeof MediaSource }).MediaSource;
  return !!MS && MS.isTypeSupported(`${container}; codecs="${codec}"`);
}

export interface PlayOptions extends NativeTarget {
  bridge?: BridgePort | null;
}

// Starts a recording in `video`: the media-source player fed through the appliance request
// function, and the engine's own player through the bridge where that is possible.
export function playHls(
  video: HTMLVideoElement,
  playlist: string,
  onError: (text: string) => void,
  opts: PlayOptions,
): PlayerHandle {
  const bridge = opts.bridge === undefined ? nativeBridge() : opts.bridge;
  const nativeAllowed = enginePlaysHls(video);
  if (preferNativeHls && nativeAllowed) return playNative(video, playlist, onError, opts, bridge);
  if (!Hls.isSupported()) {
    onError('HLS playback is not supported in this webview.');
    return { destroy: () => undefined };
  }
  const ladder = new ErrorLadder(nativeAllowed);
  let current: PlayerHandle;
  let hls: Hls | null = new Hls({
    loader: requestLoader(opts.request),
    maxBufferLength: 20,
    maxMaxBufferLength: 40,
    lowLatencyMode: false,
    // A segment the appliance cannot serve is retried twice, then reported: the defaults keep
    // a stalled picture for half a minute before anyone hears why.
    fragLoadPolicy: {
      default: {
        maxTimeToFirstByteMs: 30_000,
        maxLoadTimeMs: 60_000,
        timeoutRetry: { maxNumRetry: 1, retryDelayMs: 0, maxRetryDelayMs: 0 },
        errorRetry: { maxNumRetry: 2, retryDelayMs: 500, maxRetryDelayMs: 2000 },
      },
    },
  });
  const stopMse = () => {
    hls?.destroy();
    hls = null;
  };
  let left = false;
  const act = (step: LadderStep, details: string) => {
    switch (step.kind) {
      case 'recover':
        hls?.recoverMediaError();
        return;
      case 'swapAudioCodecAndRecover':
        hls?.swapAudioCodec();
        hls?.recoverMediaError();
        return;
      case 'report':
        stopMse();
        onError(step.text);
        return;
      case 'native':
        if (left) return;
        left = true;
        preferNativeHls = true;
        stopMse();
        current = playNative(video, playlist, onError, opts, bridge);
        return;
      case 'unplayable':
        if (left) return;
        left = true;
        info({ 'recording not playable in this engine': details });
        stopMse();
        onError(t('rec_unplayable'));
        return;
    }
  };
  hls.on(Events.ERROR, (_e, data) => {
    if (data.fatal) act(ladder.next(fatalKind(data), data.details), data.details);
  });
  hls.on(Events.MANIFEST_PARSED, (_e, data) => {
    const codec = data.levels[0]?.videoCodec;
    if (!mediaSourcePlays(codec)) {
      act(ladder.leave(), `codec ${codec}`);
      return;
    }
    video.muted = true;
    video.play().catch(() => undefined);
  });
  // A media playlist names no codec; the first segment does. Catching it here spares the
  // recover-and-retry ladder for a codec that will never decode.
  hls.on(Events.BUFFER_CODECS, (_e, data) => {
    const track = data.video ?? data.audiovideo;
    if (track && !mediaSourcePlays(track.codec, track.container))
      act(ladder.leave(), `codec ${track.codec}`);
  });
  hls.loadSource(playerUrl(playlist));
  hls.attachMedia(video);
  current = { destroy: stopMse };
  return { destroy: () => current.destroy() };
}
