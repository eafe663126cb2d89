import { observer } from 'mobx-react-lite';
import { useCallback, useEffect, useRef, useState } from 'react';
import { t } from '../../core/i18n';
import { Button, Spinner } from '../../core/ui/kit';
import { cameraName, type LiveCamera } from './camera';
import { FrameWatch } from './frameWatch';
import type { LiveEntry, LiveStreams } from './liveStreams';
import { VolumeControl, type Volume } from './VolumeControl';
import './live.css';

export const BLOCKED_CHECK_MS = 1500;
export const RETRY_PAUSE_MS = 400;
// Below these widths a tile shortens what it shows: a small one keeps one line of an
// overlay's text; a compact one drops the word LIVE for a dot, the volume slider and the
// overlay's text (its title still carries it).
const COMPACT_TILE_PX = 170;
const SMALL_TILE_PX = 300;
const NAME_MARK = '\u0001';
const NO_FIRST_FRAME_TOAST_MS = 6000;
const RETRY_TOAST_MS = 3500;

type Overlay = 'none' | 'blocked' | 'no-frames';

interface Props {
  entry: LiveEntry;
  camera: LiveCamera;
  liveStreams: LiveStreams;
  linuxEngine: boolean;
  enlarged: boolean;
  onToggleEnlarge: () => void;
  toast: (text: string, ms: number) => void;
}

// One live camera: plays the session's stream and watches that frames really arrive, since a
// connected peer can still deliver nothing.
export const LiveTile = observer(function LiveTile({
  entry,
  camera,
  liveStreams,
  linuxEngine,
  enlarged,
  onToggleEnlarge,
  toast,
}: Props) {
  const video = useRef<HTMLVideoElement>(null);
  const tile = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState<'compact' | 'small' | 'normal'>('normal');
  const [overlay, setOverlay] = useState<Overlay>('none');
  const [volume, setVolume] = useState<Volume>({ muted: true, volume: 0 });
  const [fullWindow, setFullWindow] = useState(false);
  const name = cameraName(camera);
  const { stream, status } = entry;
  // The watch must outlive re-renders (the dashboard re-renders every second); it reads the
  // latest camera and toast through these.
  const latest = useRef({ camera, toast, name });
  useEffect(() => {
    latest.current = { camera, toast, name };
  });

  const play = useCallback(() => {
    const el = video.current;
    if (!el) return;
    el.play().then(
      () => setOverlay((o) => (o === 'blocked' ? 'none' : o)),
      (err: unknown) => {
        if (!(err instanceof DOMException) || err.name !== 'NotAllowedError') return;
        setTimeout(() => {
          if (el.paused && el.srcObject) setOverlay('blocked');
        }, BLOCKED_CHECK_MS);
      },
    );
  }, []);

  useEffect(() => {
    const el = video.current;
    if (!el) return;
    el.srcObject = stream;
    if (stream) play();
    return () => {
      if (linuxEngine) {
        el.pause();
        el.srcObject = null;
      }
    };
  }, [stream, play, linuxEngine]);

  useEffect(() => {
    const el = video.current;
    if (!el) return;
    el.muted = volume.muted;
    el.volume = volume.volume;
  }, [volume]);

  const retry = useCallback(() => {
    liveStreams.stop(entry.cameraId);
    setTimeout(() => {
      void liveStreams.start(camera).then((text) => {
        if (text) toast(text, RETRY_TOAST_MS);
      });
    }, RETRY_PAUSE_MS);
  }, [liveStreams, entry.cameraId, camera, toast]);

  useEffect(() => {
    const el = video.current;
    if (!el || !stream) return;
    const watch = new FrameWatch(Date.now(), linuxEngine);
    let handle = 0;
    let alive = true;
    const onFrame = () => {
      if (!alive) return;
      watch.frame(Date.now());
      el.dataset.frames = String(Number(el.dataset.frames ?? 0) + 1);
      handle = el.requestVideoFrameCallback(onFrame);
    };
    if ('requestVideoFrameCallback' in el) handle = el.requestVideoFrameCallback(onFrame);
    const timer = setInterval(() => {
      const quality = el.getVideoPlaybackQuality?.();
      const verdict = watch.tick(Date.now(), {
        decodedFrames: quality ? quality.totalVideoFrames : null,
        currentTime: el.currentTime,
        hasPicture: el.videoWidth > 0 && el.readyState >= 2 && !el.paused,
        paused: el.paused,
        videoTrackLive: stream.getVideoTracks().some((tr) => tr.readyState === 'live'),
      });
      if (verdict.retryPlay) {
        // That second's other checks are skipped: the overlay stays as it was.
        play();
        return;
      }
      if (verdict.stopNoFirstFrame) {
        liveStreams.stop(entry.cameraId);
        latest.current.toast(
          t('live_no_frames_stopped', { name: latest.current.name }),
          NO_FIRST_FRAME_TOAST_MS,
        );
        return;
      }
      setOverlay((o) => (verdict.noFrames ? 'no-frames' : o === 'no-frames' ? 'none' : o));
      if (verdict.trySubstream) liveStreams.retryWithSubstream(latest.current.camera);
    }, 1000);
    return () => {
      alive = false;
      clearInterval(timer);
      if ('cancelVideoFrameCallback' in el) el.cancelVideoFrameCallback(handle);
    };
  }, [stream, linuxEngine, liveStreams, entry.cameraId, play]);

  useEffect(() => {
    const el = tile.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(([e]) => {
      if (!e) return;
      const width = e.contentRect.width;
      setSize(width < COMPACT_TILE_PX ? 'compact' : width < SMALL_TILE_PX ? 'small' : 'normal');
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    if (!fullWindow) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setFullWindow(false);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [fullWindow]);

  // While an overlay asks for action, the tools stay in view: a tile without a picture must
  // still be easy to stop.
  const alert =
    status === 'error' || (status === 'live' && (overlay === 'no-frames' || overlay === 'blocked'));

  // The chip's words around the name, in the order the language puts them.
  const [chipBefore = '', chipAfter = ''] = t('live_chip', { name: NAME_MARK }).split(NAME_MARK);

  return (
    <div
      ref={tile}
      className={[
        'live-tile',
        enlarged && 'live-tile-large',
        fullWindow && 'live-tile-full',
        !fullWindow && size !== 'normal' && `live-tile-${size}`,
        alert && 'live-tile-alert',
      ]
        .filter(Boolean)
        .join(' ')}
      data-camera={entry.cameraId}
      data-status={status}
      title={t('live_fullscreen_hint')}
      onDoubleClick={() => setFullWindow((f) => !f)}
    >
      <video ref={video} muted playsInline autoPlay />
      <div className="live-chip" title={t('live_chip', { name })}>
        {chipBefore && <span className="live-chip-tag">{chipBefore}</span>}
        <span className="live-chip-name">
          {name}
          {chipAfter}
        </span>
      </div>
      <div className="live-tools">
        <VolumeControl value={volume} onChange={setVolume} />
        <button
          type="button"
          className="tile-btn live-enlarge"
          title={enlarged ? t('live_shrink_hint') : t('live_enlarge_hint')}
          aria-label={enlarged ? t('live_shrink_hint') : t('live_enlarge_hint')}
          onClick={(e) => {
            e.stopPropagation();
            onToggleEnlarge();
          }}
        >
          <svg viewBox="0 0 24 24" width="16" height="16" aria-hidden="true">
            <path
              d={
                enlarged
                  ? 'M9 4v5H4M15 4v5h5M9 20v-5H4M15 20v-5h5'
                  : 'M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5'
              }
              stroke="currentColor"
              strokeWidth="2"
              fill="none"
            />
          </svg>
        </button>
        <button
          type="button"
          className="tile-btn"
          title={t('live_stop_hint')}
          aria-label={t('live_stop_hint')}
          onClick={(e) => {
            e.stopPropagation();
            liveStreams.stop(entry.cameraId);
          }}
        >
          <svg viewBox="0 0 24 24" width="16" height="16" aria-hidden="true">
            <path d="M6 6l12 12M18 6L6 18" stroke="currentColor" strokeWidth="2" />
          </svg>
        </button>
      </div>
      {status === 'connecting' && (
        <div className="live-overlay" title={t('live_connecting')}>
          <Spinner size={28} />
          <span className="live-msg">{t('live_connecting')}</span>
        </div>
      )}
      {status === 'error' && (
        <div
          className="live-overlay live-overlay-action live-overlay-error"
          role="alert"
          title={[t('live_stream_failed'), entry.error && `${t('live_why')} ${entry.error}`]
            .filter(Boolean)
            .join(' ')}
        >
          <strong className="live-msg">{t('live_stream_failed')}</strong>
          {entry.error && (
            <span className="live-msg live-why">
              {t('live_why')} {entry.error}
            </span>
          )}
          <Button size="sm" onClick={retry}>
            {t('live_retry')}
          </Button>
        </div>
      )}
      {status === 'live' && overlay === 'no-frames' && (
        <div
          className="live-overlay live-overlay-action live-overlay-error"
          role="alert"
          title={t('live_no_frames')}
        >
          <span className="live-msg">{t('live_no_frames')}</span>
          <Button size="sm" onClick={retry}>
            {t('live_retry')}
          </Button>
        </div>
      )}
      {status === 'live' && overlay === 'blocked' && (
        <div
          className="live-overlay live-overlay-action"
          title={`${t('live_playback_blocked')} ${t('live_low_power_hint')}`}
          onClick={play}
        >
          <span className="live-msg">{t('live_playback_blocked')}</span>
          <Button size="sm" onClick={play}>
            {t('live_play_now')}
          </Button>
          <span className="live-msg live-why">{t('live_low_power_hint')}</span>
        </div>
      )}
    </div>
  );
});
