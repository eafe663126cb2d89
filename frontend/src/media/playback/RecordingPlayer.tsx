import {
  useCallback,
  useEffect,
  useImperativeHandle,
  useMemo,
  useRef,
  useState,
  type Ref,
} from 'react';
import { t } from '../../core/i18n';
import { Button, Spinner } from '../../core/ui/kit';
import { Icon } from '../../core/ui/Icon';
import type { PlayerHandle } from './bridge';
import { playHls } from './playHls';
import { requestPlaylists, type PlaylistTexts } from './recorder';
import { BUSY_ATTEMPTS } from './recorderRetry';
import { clockText, playlistSpan } from './recorderTime';
import { requestFnOf, type ApiRequest } from './requestFn';
import { locateInParts, partOffsetTime } from './seekMap';
import './playback.css';

export interface RecordingSpan {
  cameraId: number | string;
  start: Date;
  end: Date;
}

export interface RecordingPlayerHandle {
  // Plays from this moment: the part holding it, at the right offset.
  seekTo(at: Date): void;
}

export interface RecordingPlayerProps {
  api: ApiRequest;
  span: RecordingSpan;
  texts?: PlaylistTexts;
  // The LAN session of the recording's appliance, for engines that play through the bridge.
  lan?: { address: string; bearer: string } | null;
  onPosition?: (at: Date | null) => void;
  handleRef?: Ref<RecordingPlayerHandle>;
  className?: string;
  // What the overlay says while the recorder is asked for the span.
  requestingText?: string;
}

type Phase =
  | { kind: 'requesting'; retry?: number }
  | { kind: 'loading' }
  | { kind: 'playing' }
  | { kind: 'error'; text: string };

const speeds = ['0.5', '1', '2', '4', '8'] as const;

// A recorded span of one camera: asks the recorder for its playlists, plays them in order and
// says plainly when it cannot.
export function RecordingPlayer({
  api,
  span,
  texts,
  lan = null,
  onPosition,
  handleRef,
  className,
  requestingText,
}: RecordingPlayerProps) {
  const videoRef = useRef<HTMLVideoElement>(null);
  const [attempt, setAttempt] = useState(0);
  const [speed, setSpeed] = useState<(typeof speeds)[number]>('1');
  const pendingOffset = useRef<number | null>(null);
  const positionCb = useRef(onPosition);
  useEffect(() => {
    positionCb.current = onPosition;
  }, [onPosition]);
  const playTexts = useMemo<PlaylistTexts>(
    () => texts ?? { gone: t('arch_video_unavailable'), none: t('arch_no_playlists') },
    [texts],
  );
  const startMs = span.start.getTime();
  const endMs = span.end.getTime();
  // Each request and each playback is keyed, so an answer for an older span or playlist is
  // recognised as stale instead of being reset by hand.
  const listKey = `${String(span.cameraId)}|${startMs}|${endMs}|${attempt}`;
  const [listing, setListing] = useState<{
    key: string;
    playlists?: string[];
    error?: string;
    retry?: number;
  }>({ key: '' });
  const [partOf, setPartOf] = useState<{ key: string; part: number }>({ key: '', part: 0 });
  const [play, setPlay] = useState<{ key: string; kind: 'playing' | 'error'; text?: string }>({
    key: '',
    kind: 'playing',
  });

  useEffect(() => {
    let alive = true;
    requestPlaylists(api, span.cameraId, new Date(startMs), new Date(endMs), playTexts, (n) => {
      if (alive) setListing({ key: listKey, retry: n });
    }).then(
      (list) => {
        if (!alive) return;
        pendingOffset.current = null;
        setListing({ key: listKey, playlists: list });
      },
      (err: unknown) => {
        if (alive)
          setListing({ key: listKey, error: err instanceof Error ? err.message : String(err) });
      },
    );
    return () => {
      alive = false;
    };
  }, [api, span.cameraId, startMs, endMs, playTexts, listKey]);

  const current = listing.key === listKey ? listing : { key: listKey };
  const playlists = useMemo(() => current.playlists ?? [], [current.playlists]);
  const part = partOf.key === listKey ? partOf.part : 0;
  const setPart = useCallback((n: number) => setPartOf({ key: listKey, part: n }), [listKey]);
  const playlist = playlists[part];
  const playKey = `${listKey}|${part}`;

  useEffect(() => {
    const video = videoRef.current;
    if (!video || !playlist) return;
    let handle: PlayerHandle | null = playHls(
      video,
      playlist,
      (text) => {
        handle?.destroy();
        handle = null;
        setPlay({ key: playKey, kind: 'error', text });
      },
      { request: requestFnOf(api), lan },
    );
    return () => {
      handle?.destroy();
      handle = null;
    };
  }, [api, playlist, lan, playKey]);

  useEffect(() => {
    if (videoRef.current) videoRef.current.playbackRate = Number(speed);
  }, [speed, playlist]);

  let phase: Phase;
  if (current.error) phase = { kind: 'error', text: current.error };
  else if (!playlist) phase = { kind: 'requesting', retry: current.retry };
  else if (play.key !== playKey) phase = { kind: 'loading' };
  else if (play.kind === 'error') phase = { kind: 'error', text: play.text ?? '' };
  else phase = { kind: 'playing' };

  const seekTo = useCallback(
    (at: Date) => {
      const spot = locateInParts(playlists, at, { start: new Date(startMs), end: new Date(endMs) });
      if (!spot) return;
      if (spot.part === part && videoRef.current && phase.kind !== 'error') {
        videoRef.current.currentTime = spot.offsetSeconds;
        return;
      }
      pendingOffset.current = spot.offsetSeconds;
      setPart(spot.part);
    },
    [playlists, part, phase.kind, startMs, endMs, setPart],
  );
  useImperativeHandle(handleRef, () => ({ seekTo }), [seekTo]);

  const onLoadedMetadata = () => {
    const video = videoRef.current;
    if (!video) return;
    video.playbackRate = Number(speed);
    if (pendingOffset.current !== null) {
      video.currentTime = pendingOffset.current;
      pendingOffset.current = null;
    }
  };
  const onTimeUpdate = () => {
    const video = videoRef.current;
    if (!video || !playlist) return;
    positionCb.current?.(
      partOffsetTime(playlist, video.currentTime, video.duration, {
        start: new Date(startMs),
        end: new Date(endMs),
      }),
    );
  };
  const onEnded = () => {
    if (part + 1 < playlists.length) setPart(part + 1);
  };

  const retryNote =
    phase.kind === 'requesting' && phase.retry
      ? `${t('arch_preparing_retry')} ${t('rec_retry_attempt', { n: phase.retry + 1, count: BUSY_ATTEMPTS })}`
      : null;
  const partSpan = playlist ? playlistSpan(playlist) : null;

  return (
    <div className={['rec-player', className].filter(Boolean).join(' ')}>
      <div className="rec-stage">
        <video
          ref={videoRef}
          className="rec-video"
          muted
          playsInline
          controls={phase.kind === 'playing'}
          onLoadedMetadata={onLoadedMetadata}
          onTimeUpdate={onTimeUpdate}
          onPlaying={() => setPlay({ key: playKey, kind: 'playing' })}
          onEnded={onEnded}
          data-testid="recording-video"
        />
        {(phase.kind === 'requesting' || phase.kind === 'loading') && (
          <div className="rec-overlay" role="status">
            <Spinner size={32} />
            <span>
              {retryNote ??
                (phase.kind === 'requesting'
                  ? (requestingText ?? t('rec_requesting'))
                  : t('rec_loading_video'))}
            </span>
          </div>
        )}
        {phase.kind === 'error' && (
          <div className="rec-overlay rec-overlay-error" role="alert">
            <Icon name="warning" size={28} />
            <p className="rec-error-text">{phase.text}</p>
            {phase.text !== t('rec_unplayable') && (
              <>
                <p className="rec-error-hint">{t('rec_playback_failed_hint')}</p>
                <Button variant="secondary" size="sm" onClick={() => setAttempt((n) => n + 1)}>
                  {t('rec_try_again')}
                </Button>
              </>
            )}
          </div>
        )}
      </div>
      {playlists.length > 0 && (
        <div className="rec-bar">
          {playlists.length > 1 ? (
            <div className="rec-parts">
              <Button
                variant="ghost"
                size="sm"
                icon="chevronLeft"
                aria-label={t('rec_previous_part')}
                title={t('rec_previous_part')}
                disabled={part === 0}
                onClick={() => setPart(part - 1)}
              />
              <span className="rec-part-label">
                {t('rec_part_of', { n: part + 1, count: playlists.length })}
              </span>
              <Button
                variant="ghost"
                size="sm"
                icon="chevronRight"
                aria-label={t('rec_next_part')}
                title={t('rec_next_part')}
                disabled={part + 1 >= playlists.length}
                onClick={() => setPart(part + 1)}
              />
            </div>
          ) : (
            <span />
          )}
          {partSpan && (
            <span className="rec-part-span">
              {clockText(partSpan.from)} – {clockText(partSpan.to)}
            </span>
          )}
          <label className="rec-speed">
            <span>{t('rec_speed')}</span>
            <select
              value={speed}
              onChange={(e) => setSpeed(e.target.value as (typeof speeds)[number])}
            >
              {speeds.map((s) => (
                <option key={s} value={s}>
                  {s}×
                </option>
              ))}
            </select>
          </label>
        </div>
      )}
    </div>
  );
}
