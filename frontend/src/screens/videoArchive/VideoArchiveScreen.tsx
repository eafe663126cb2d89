import { observer } from 'mobx-react-lite';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router-dom';
import { t } from '../../core/i18n';
import { ScreenHeader } from '../../core/shell/ScreenHeader';
import { useStores } from '../../core/stores/context';
import type { CameraRecord } from '../../core/stores/currentDevice';
import { readLocal, writeLocal } from '../../core/storage';
import { Button, EmptyState, ErrorState, Spinner } from '../../core/ui/kit';
import { useLink } from '../../link/context';
import { useConnection, useDevice } from '../../link/useDevice';
import {
  RecordingPlayer,
  type RecordingPlayerHandle,
  type RecordingSpan,
} from '../../media/playback/RecordingPlayer';
import { withRecorderRetry } from '../../media/playback/recorderRetry';
import { clockText, underscoreForm } from '../../media/playback/recorderTime';
import type { ApiRequest } from '../../media/playback/requestFn';
import { ExportPanel, type ExportJob } from './ExportPanel';
import { Timeline } from './Timeline';
import {
  clipOf,
  dayBounds,
  dayOf,
  nearestRecorded,
  parseBuckets,
  shiftDay,
  type Bucket,
} from './timeline';
import './videoArchive.css';

const SPLIT_TIMEOUT_MS = 45_000;
const ARCHIVE_CHUNK_TIMEOUT_MS = 180_000;

const lastKey = (uuid: string) => `videoArchive:last:${uuid}`;

interface Last {
  cameraId?: string;
  date?: string;
}

function readLast(uuid: string): Last {
  try {
    const v = JSON.parse(readLocal(lastKey(uuid)) ?? '{}') as Last;
    return v && typeof v === 'object' ? v : {};
  } catch {
    return {};
  }
}

// A stored day counts only when it is today or yesterday; older ones would surprise.
function startDay(stored: string | undefined): string {
  const today = dayOf(new Date());
  return stored === today || stored === shiftDay(today, -1) ? stored : today;
}

const timeText = clockText;
const errText = (err: unknown) => (err instanceof Error ? err.message : String(err));

export const VideoArchiveScreen = observer(function VideoArchiveScreen() {
  const { currentDeviceStore } = useStores();
  const navigate = useNavigate();
  const uuid = currentDeviceStore.currentDeviceUuid;
  if (!uuid)
    return (
      <div className="screen">
        <ScreenHeader title={t('nav_video_archive')} />
        <div className="screen-body">
          <EmptyState
            icon="video"
            title={t('nav_video_archive')}
            hint={t('arch_connect_first_archive')}
            action={<Button onClick={() => navigate('/devices')}>{t('arch_go_dashboard')}</Button>}
          />
        </div>
      </div>
    );
  return <Archive uuid={uuid} />;
});

const Archive = observer(function Archive({ uuid }: { uuid: string }) {
  useDevice(uuid);
  const connection = useConnection();
  const { localConnection } = useLink();
  const { currentDeviceStore, toastStore } = useStores();
  const [params] = useSearchParams();
  const api = useMemo<ApiRequest>(
    () => (method, path, body, headers, timeoutMs) =>
      connection.get().webRTC.apiRequest(method, path, body as never, headers, timeoutMs),
    [connection],
  );
  const cameras: CameraRecord[] = currentDeviceStore.cameras;
  const last = useMemo(() => readLast(uuid), [uuid]);

  // A clip opened from elsewhere names its camera and span in the query.
  const asked = useMemo(() => {
    const from = params.get('from');
    const to = params.get('to');
    const start = from ? new Date(from) : null;
    const end = to ? new Date(to) : null;
    return {
      camera: params.get('camera'),
      span: start && end && !Number.isNaN(start.getTime()) && end > start ? { start, end } : null,
    };
  }, [params]);

  const [cameraId, setCameraId] = useState<string | null>(asked.camera ?? last.cameraId ?? null);
  const [day, setDay] = useState(() =>
    asked.span ? dayOf(asked.span.start) : startDay(last.date),
  );
  const [buckets, setBuckets] = useState<Bucket[] | null>(null);
  const [timelineNote, setTimelineNote] = useState<string | null>(null);
  const [timelineError, setTimelineError] = useState<string | null>(null);
  const [reloadKey, setReloadKey] = useState(0);
  const [playing, setPlaying] = useState<RecordingSpan | null>(null);
  const [playingIndex, setPlayingIndex] = useState<number | null>(null);
  const [position, setPosition] = useState<Date | null>(null);
  const [selecting, setSelecting] = useState(false);
  const [selection, setSelection] = useState<{ a: number; b: number | null } | null>(null);
  const [job, setJob] = useState<ExportJob | null>(null);
  const [exporting, setExporting] = useState(false);
  const playerRef = useRef<RecordingPlayerHandle>(null);
  const jobSeq = useRef(0);

  const camera = cameras.find((c) => String(c.id) === cameraId) ?? cameras[0] ?? null;
  const cameraKey = camera ? String(camera.id) : null;

  useEffect(() => {
    if (cameraKey) writeLocal(lastKey(uuid), JSON.stringify({ cameraId: cameraKey, date: day }));
  }, [uuid, cameraKey, day]);

  // Each clip asked for in the query plays once, as soon as the camera list is known; another
  // link followed while the screen is open asks again.
  const askedKey = params.toString();
  const appliedKey = useRef<string | null>(null);
  const camerasKnown = cameras.length > 0;
  useEffect(() => {
    if (appliedKey.current === askedKey || !asked.span || !camerasKnown) return;
    appliedKey.current = askedKey;
    const id = asked.camera ?? cameraKey;
    const target = cameras.find((c) => String(c.id) === id) ?? cameras[0]!;
    setCameraId(String(target.id));
    setDay(dayOf(asked.span.start));
    setSelection(null);
    setPlayingIndex(null);
    setPlaying({ cameraId: target.id, ...asked.span });
    // cameras and cameraKey are read at the moment the query changes, not followed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [askedKey, asked, camerasKnown]);

  useEffect(() => {
    const bounds = dayBounds(day);
    if (!camera || !bounds) return;
    let alive = true;
    setBuckets(null);
    setTimelineError(null);
    setTimelineNote(null);
    withRecorderRetry(
      async () => {
        const r = await api(
          'POST',
          '/api/report/events/split/',
          {
            camera_id: camera.id,
            start: bounds.start.toISOString(),
            end: bounds.end.toISOString(),
            full_report: true,
          },
          {},
          SPLIT_TIMEOUT_MS,
        );
        if (r.status < 200 || r.status > 299) {
          const detail = (r.data as { detail?: unknown } | null)?.detail;
          throw new Error(typeof detail === 'string' ? detail : `HTTP ${r.status}`);
        }
        return parseBuckets(r.data);
      },
      undefined,
      undefined,
      () => alive && setTimelineNote(t('arch_computing_retry')),
    ).then(
      (list) => {
        if (!alive) return;
        setBuckets(list);
        setTimelineNote(null);
        if (!list.some((b) => b.recorded || b.detections.length))
          toastStore.show(t('arch_no_events_date'), 'primary', 2000);
      },
      (err: unknown) => alive && setTimelineError(errText(err)),
    );
    return () => {
      alive = false;
    };
    // camera identity is its id; the object is replaced on every list refresh.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [api, cameraKey, day, reloadKey, toastStore]);

  const playBucket = useCallback(
    (i: number) => {
      const b = buckets?.[i];
      if (!b || !camera) return;
      if (selecting) {
        setSelection((s) => (!s || s.b !== null ? { a: i, b: null } : { a: s.a, b: i }));
        return;
      }
      if (!b.recorded) {
        toastStore.show(t('arch_no_recording_interval'), 'primary', 2000);
        return;
      }
      setPlayingIndex(i);
      setPlaying({ cameraId: camera.id, start: b.from, end: b.to });
    },
    [buckets, camera, selecting, toastStore],
  );

  const step = (direction: 1 | -1) => {
    if (!buckets) return;
    const from = playingIndex ?? (direction === 1 ? -1 : buckets.length);
    const next = nearestRecorded(buckets, from, direction);
    if (next === null) toastStore.show(t('arch_no_more_recordings'), 'primary', 2000);
    else playBucket(next);
  };

  const clip =
    buckets && selection && selection.b !== null
      ? clipOf(buckets[selection.a]!, buckets[selection.b]!)
      : null;

  const startExport = (span: { start: Date; end: Date }, suffix: string) => {
    if (!camera) return;
    setExporting(true);
    setJob({
      id: ++jobSeq.current,
      cameraId: camera.id,
      start: span.start,
      end: span.end,
      baseName: `Desktop_camera${camera.id}_${underscoreForm(span.start)}${suffix}`,
      chunkTimeoutMs: ARCHIVE_CHUNK_TIMEOUT_MS,
    });
  };

  const cameraName = (c: CameraRecord) =>
    typeof c.name === 'string' && c.name ? c.name : `${t('arch_camera')} ${String(c.id)}`;

  const lanAddress = localConnection.isActiveFor(uuid) ? localConnection.ip : null;
  const lan = useMemo(
    () => (lanAddress ? { address: lanAddress, bearer: localConnection.accessToken } : null),
    [lanAddress, localConnection],
  );

  let body;
  if (currentDeviceStore.cameraListError) {
    body = (
      <ErrorState
        title={t('arch_cameras_failed', { error: currentDeviceStore.cameraListError })}
        action={
          <Button
            variant="secondary"
            onClick={() => void connection.get().webRTC.cameras.retryCameraList()}
          >
            {t('common_retry')}
          </Button>
        }
      />
    );
  } else if (!currentDeviceStore.camerasFetched && !cameras.length) {
    body = (
      <div className="va-wait" role="status">
        <Spinner size={28} />
        <span>{t('arch_connecting')}</span>
      </div>
    );
  } else if (!cameras.length) {
    body = <EmptyState icon="video" title={t('arch_no_cameras')} />;
  } else {
    body = (
      <>
        <div className="va-controls">
          <label className="va-field">
            <span>{t('arch_camera')}</span>
            <select
              value={cameraKey ?? ''}
              onChange={(e) => {
                setCameraId(e.target.value);
                setPlaying(null);
                setSelection(null);
              }}
            >
              {cameras.map((c) => (
                <option key={String(c.id)} value={String(c.id)}>
                  {cameraName(c)}
                </option>
              ))}
            </select>
          </label>
          <div className="va-day">
            <Button
              variant="ghost"
              size="sm"
              icon="chevronLeft"
              aria-label={t('arch_previous_day')}
              title={t('arch_previous_day')}
              onClick={() => setDay(shiftDay(day, -1))}
            />
            <label className="va-field">
              <span className="va-sr">{t('arch_date')}</span>
              <input
                type="date"
                value={day}
                max={dayOf(new Date())}
                onChange={(e) => e.target.value && setDay(e.target.value)}
              />
            </label>
            <Button
              variant="ghost"
              size="sm"
              icon="chevronRight"
              aria-label={t('arch_next_day')}
              title={t('arch_next_day')}
              disabled={day >= dayOf(new Date())}
              onClick={() => setDay(shiftDay(day, 1))}
            />
          </div>
          <div className="va-actions">
            <Button variant="secondary" size="sm" onClick={() => step(-1)} disabled={!buckets}>
              {t('arch_prev_recording')}
            </Button>
            <Button variant="secondary" size="sm" onClick={() => step(1)} disabled={!buckets}>
              {t('arch_next_recording')}
            </Button>
            <Button
              variant={selecting ? 'primary' : 'secondary'}
              size="sm"
              aria-pressed={selecting}
              onClick={() => {
                setSelecting(!selecting);
                setSelection(null);
              }}
            >
              {t('arch_select_clip')}
            </Button>
          </div>
        </div>
        {selecting && (
          <div className="va-selection">
            <span>
              {clip
                ? t('arch_clip_selected', { from: timeText(clip.start), to: timeText(clip.end) })
                : selection
                  ? t('arch_select_clip_end_hint')
                  : t('arch_select_clip_hint')}
            </span>
            {clip && (
              <>
                <Button
                  size="sm"
                  variant="secondary"
                  onClick={() => camera && setPlaying({ cameraId: camera.id, ...clip })}
                >
                  {t('arch_play_selection')}
                </Button>
                <Button
                  size="sm"
                  icon="arrowRight"
                  disabled={exporting}
                  onClick={() => startExport(clip, '_clip')}
                >
                  {t('arch_export_clip')}
                </Button>
              </>
            )}
            {selection && (
              <Button size="sm" variant="ghost" onClick={() => setSelection(null)}>
                {t('arch_clear_selection')}
              </Button>
            )}
          </div>
        )}
        <ExportPanel
          api={api}
          job={job}
          onDone={() => {
            setJob(null);
            setExporting(false);
          }}
          onSettled={() => setExporting(false)}
        />
        {playing ? (
          <div className="va-player">
            <div className="va-player-head">
              <strong>
                {t('arch_playing_span', {
                  from: timeText(playing.start),
                  to: timeText(playing.end),
                })}
              </strong>
              <Button
                size="sm"
                variant="secondary"
                disabled={exporting}
                onClick={() => startExport(playing, '')}
              >
                {t('arch_export_span')}
              </Button>
            </div>
            <RecordingPlayer
              api={api}
              span={playing}
              lan={lan}
              onPosition={setPosition}
              handleRef={playerRef}
            />
          </div>
        ) : null}
        {timelineError ? (
          <ErrorState
            title={t('arch_timeline_failed', { error: timelineError })}
            action={
              <Button variant="secondary" onClick={() => setReloadKey((n) => n + 1)}>
                {t('common_retry')}
              </Button>
            }
          />
        ) : buckets ? (
          <Timeline
            day={day}
            buckets={buckets}
            playing={playing}
            position={position}
            selection={selection}
            onPick={playBucket}
            onSeek={(at) => playerRef.current?.seekTo(at)}
          />
        ) : (
          <div className="va-wait va-wait-strip" role="status">
            <Spinner size={20} />
            <span>{timelineNote ?? t('arch_loading_timeline')}</span>
          </div>
        )}
        {!playing && buckets && <p className="va-hint">{t('arch_pick_interval')}</p>}
      </>
    );
  }
  return (
    <div className="screen">
      <ScreenHeader title={t('nav_video_archive')} />
      <div className="screen-body va-body">{body}</div>
    </div>
  );
});
