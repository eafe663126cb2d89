import { observer } from 'mobx-react-lite';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router-dom';
import { t, type TranslationKey } from '../../core/i18n';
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
import { clockText, underscoreForm } from '../../media/playback/recorderTime';
import type { ApiRequest } from '../../media/playback/requestFn';
import { objectLabel } from '../../media/feed/noticeText';
import { ruleNameIn } from '../../media/feed/panelRows';
import { noticeField, type Notice } from '../../core/stores/feedEntry';
import { dayOf, dayStart, shiftDay } from './calendar';
import { ExportPanel, type ExportJob } from './ExportPanel';
import { CalendarPopover } from './MonthCalendar';
import { groupByRule, spanViews, viewSpan, type Grouping, type SpanView } from './spans';
import { hasExternalDisk, loadRecordedDays, loadStrip, toggleDay } from './stripLoader';
import { loadScenes, type SceneMark } from './scenes';
import { ScenesStrip } from './ScenesStrip';
import { Timeline } from './Timeline';
import { useObjectClasses } from './useObjectClasses';
import { classesPresent, clipOf, nearestRecorded, type Bucket } from './timeline';
import './videoArchive.css';

const ARCHIVE_CHUNK_TIMEOUT_MS = 180_000;
// The archive's days follow the engine's clock, as its times do.
const ZONE = null;

const lastKey = (uuid: string) => `videoArchive:last:${uuid}`;

interface Last {
  cameraId?: string;
  date?: string;
  span?: { start?: string; end?: string } | null;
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
function startDay(stored: string | undefined, now: Date): string {
  const today = dayOf(now, ZONE);
  return stored === today || stored === shiftDay(today, -1) ? stored : today;
}

// The span played last on this camera and day, replayed once when the screen opens again.
function lastSpan(last: Last, cameraId: string | null, day: string): RecordingSpan | null {
  if (!cameraId || last.cameraId !== cameraId || last.date !== day || !last.span) return null;
  const start = new Date(last.span.start ?? '');
  const end = new Date(last.span.end ?? '');
  return Number.isNaN(start.getTime()) || Number.isNaN(end.getTime()) || end <= start
    ? null
    : { cameraId, start, end };
}

const viewLabel: Record<SpanView, TranslationKey> = {
  day: 'arch_view_day',
  week: 'arch_view_week',
  month: 'arch_view_month',
  quarter: 'arch_view_quarter',
  selection: 'arch_view_selection',
};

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
  const { currentDeviceStore, toastStore, dtStore } = useStores();
  const [params] = useSearchParams();
  const api = useMemo<ApiRequest>(
    () => (method, path, body, headers, timeoutMs) =>
      connection.get().webRTC.apiRequest(method, path, body as never, headers, timeoutMs),
    [connection],
  );
  const cameras: CameraRecord[] = currentDeviceStore.cameras;
  const last = useMemo(() => readLast(uuid), [uuid]);
  // The camera list arrives once the link is up: the appliance can answer from then on.
  const linked = cameras.length > 0;
  const classTable = useObjectClasses(api, linked);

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
    asked.span ? dayOf(asked.span.start, ZONE) : startDay(last.date, new Date()),
  );
  const [view, setView] = useState<SpanView>('day');
  const [grouping, setGrouping] = useState<Grouping>('class');
  const [pickedDays, setPickedDays] = useState<Set<string>>(() => new Set());
  const [hasDisk, setHasDisk] = useState(false);
  const [marked, setMarked] = useState<{ key: string; days: Set<string> } | null>(null);
  const [strip, setStrip] = useState<{ buckets: Bucket[]; notices: Notice[] } | null>(null);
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
  const [scenes, setScenes] = useState<{ key: string; marks: SceneMark[] } | null>(null);
  const [noticeRule, setNoticeRule] = useState('');
  const playerRef = useRef<RecordingPlayerHandle>(null);
  const jobSeq = useRef(0);

  const camera = cameras.find((c) => String(c.id) === cameraId) ?? cameras[0] ?? null;
  const cameraKey = camera ? String(camera.id) : null;
  const today = dayOf(new Date(), ZONE);
  const shownView = hasDisk ? view : 'day';
  // Long views run until now; the moment is taken when the view or its days change.
  const span = useMemo(
    () =>
      viewSpan(shownView, {
        day,
        now: new Date(),
        zone: ZONE,
        hasDisk,
        selected: [...pickedDays],
      }),
    // reloadKey asks for a fresh "now" as well.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [shownView, day, hasDisk, pickedDays, reloadKey],
  );

  useEffect(() => {
    if (!cameraKey) return;
    const keep =
      playing && String(playing.cameraId) === cameraKey ? playing : lastSpan(last, cameraKey, day);
    const stored = keep ? { start: keep.start.toISOString(), end: keep.end.toISOString() } : null;
    writeLocal(lastKey(uuid), JSON.stringify({ cameraId: cameraKey, date: day, span: stored }));
  }, [uuid, cameraKey, day, playing, last]);

  useEffect(() => {
    if (!linked) return;
    let alive = true;
    void hasExternalDisk(api).then((yes) => alive && setHasDisk(yes));
    return () => {
      alive = false;
    };
  }, [api, linked]);

  // The calendar's marks: every day a recording of this camera touches.
  const markKey = `${cameraKey}|${hasDisk}|${reloadKey}`;
  useEffect(() => {
    if (!camera) return;
    let alive = true;
    loadRecordedDays(api, camera.id, new Date(), ZONE, hasDisk).then(
      (days) => alive && setMarked({ key: markKey, days }),
      () => alive && setMarked({ key: markKey, days: new Set() }),
    );
    return () => {
      alive = false;
    };
    // camera identity is its id; the object is replaced on every list refresh.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [api, markKey]);

  // Each clip asked for in the query plays once, as soon as the camera list is known; another
  // link followed while the screen is open asks again. Without one, the span played last on
  // this camera and day plays again.
  const askedKey = params.toString();
  const appliedKey = useRef<string | null>(null);
  useEffect(() => {
    if (appliedKey.current === askedKey || !linked) return;
    appliedKey.current = askedKey;
    if (!asked.span) {
      const again = lastSpan(last, cameraKey, day);
      if (again) setPlaying(again);
      return;
    }
    const id = asked.camera ?? cameraKey;
    const target = cameras.find((c) => String(c.id) === id) ?? cameras[0]!;
    setCameraId(String(target.id));
    setView('day');
    setDay(dayOf(asked.span.start, ZONE));
    setSelection(null);
    setPlayingIndex(null);
    setPlaying({ cameraId: target.id, ...asked.span });
    // cameras and cameraKey are read at the moment the query changes, not followed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [askedKey, asked, linked]);

  useEffect(() => {
    if (!camera || !span) return;
    let alive = true;
    setStrip(null);
    setTimelineError(null);
    setTimelineNote(null);
    loadStrip(api, camera.id, span.view, span, () =>
      alive ? setTimelineNote(t('arch_computing_retry')) : undefined,
    ).then(
      (data) => {
        if (!alive) return;
        setStrip(data);
        setTimelineNote(null);
        if (!data.buckets.some((b) => b.recorded || b.detections.length))
          toastStore.show(t('arch_no_events_date'), 'primary', 2000);
      },
      (err: unknown) => alive && setTimelineError(errText(err)),
    );
    return () => {
      alive = false;
    };
    // camera identity is its id; the object is replaced on every list refresh.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [api, cameraKey, span, toastStore]);

  // The scenes of the played span, for its own strip.
  const playKey = playing
    ? `${String(playing.cameraId)}|${playing.start.getTime()}|${playing.end.getTime()}`
    : '';
  useEffect(() => {
    if (!playing) return;
    let alive = true;
    loadScenes(api, playing.cameraId, playing).then(
      (marks) => alive && setScenes({ key: playKey, marks }),
      () => alive && setScenes({ key: playKey, marks: [] }),
    );
    return () => {
      alive = false;
    };
    // playKey names the span; the object is replaced whenever it is set.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [api, playKey]);
  const ruleOptions = useMemo(() => {
    const cam = cameras.find((c) => String(c.id) === cameraKey);
    const rules: unknown[] = cam && Array.isArray(cam.rules) ? cam.rules : [];
    return rules
      .map((r) => r as { id?: unknown; name?: unknown })
      .filter((r) => r && r.id !== undefined)
      .map((r) => ({
        value: String(r.id),
        label:
          typeof r.name === 'string' && r.name ? r.name : t('arch_rule_n', { n: String(r.id) }),
      }));
  }, [cameras, cameraKey]);

  const buckets = useMemo(() => {
    if (!strip || !span) return null;
    return grouping === 'rule' ? groupByRule(strip.buckets, strip.notices, span) : strip.buckets;
  }, [strip, span, grouping]);

  const groups = useMemo(() => {
    const order = classesPresent(buckets ?? []);
    const classNames = new Map<number, string>(
      [...classTable].map(([id, name]) => [id, objectLabel(name)]),
    );
    for (const n of strip?.notices ?? []) {
      const id = Number(noticeField(n, 'object_class_id'));
      const name = noticeField(n, 'object');
      if (Number.isFinite(id) && typeof name === 'string' && name && !classNames.has(id))
        classNames.set(id, objectLabel(name));
    }
    const ruleName = ruleNameIn(cameras);
    const classLabel = (id: number) => classNames.get(id) ?? t('arch_class_n', { n: id });
    return {
      classLabel,
      order,
      name: (id: number) =>
        grouping === 'rule'
          ? (ruleName(cameraKey, String(id)) ?? t('arch_rule_n', { n: id }))
          : classLabel(id),
    };
  }, [buckets, strip, grouping, cameras, cameraKey, classTable]);

  // Scene lanes keep the class colours of the strip, whatever it is grouped by.
  const classOrder = useMemo(() => classesPresent(strip?.buckets ?? []), [strip]);

  const playBucket = useCallback(
    (i: number) => {
      const b = buckets?.[i];
      if (!b || !camera || !span) return;
      if (span.view !== 'day') {
        // A longer strip is for finding the day; the day's own strip plays.
        setView('day');
        setDay(dayOf(b.from, ZONE));
        setSelection(null);
        return;
      }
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
    [buckets, camera, span, selecting, toastStore],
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

  const startExport = (what: { start: Date; end: Date }, suffix: string) => {
    if (!camera) return;
    setExporting(true);
    setJob({
      id: ++jobSeq.current,
      cameraId: camera.id,
      start: what.start,
      end: what.end,
      baseName: `Desktop_camera${camera.id}_${underscoreForm(what.start)}${suffix}`,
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

  const markedNow = marked?.key === markKey ? marked.days : null;
  const pickDay = (d: string) => {
    if (shownView === 'selection') {
      setPickedDays((old) => toggleDay(old, d));
      return;
    }
    setView('day');
    setDay(d);
    setSelection(null);
  };
  const dayText = (d: string) =>
    new Date(`${d}T12:00:00Z`).toLocaleDateString([], {
      weekday: 'short',
      day: 'numeric',
      month: 'short',
      year: 'numeric',
      timeZone: 'UTC',
    });
  const spanText =
    shownView === 'day'
      ? dayText(day)
      : span
        ? `${dayText(dayOf(span.start, ZONE))} – ${t('arch_until_now')}`
        : '';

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
          <div className="va-field">
            <span>{t('arch_view')}</span>
            <div className="va-views" role="group" aria-label={t('arch_view')}>
              {spanViews.map((v) => (
                <button
                  key={v}
                  type="button"
                  className={`feed-scope-btn${shownView === v ? ' is-active' : ''}`}
                  aria-pressed={shownView === v}
                  disabled={v !== 'day' && !hasDisk}
                  title={v !== 'day' && !hasDisk ? t('arch_view_needs_disk') : undefined}
                  onClick={() => {
                    setView(v);
                    setSelection(null);
                    setSelecting(false);
                  }}
                >
                  {t(viewLabel[v])}
                </button>
              ))}
            </div>
          </div>
          <div className="va-day">
            {shownView === 'day' && (
              <Button
                variant="ghost"
                size="sm"
                icon="chevronLeft"
                aria-label={t('arch_previous_day')}
                title={t('arch_previous_day')}
                onClick={() => setDay(shiftDay(day, -1))}
              />
            )}
            <div className="va-field">
              <span>{shownView === 'selection' ? t('arch_pick_days') : t('arch_date')}</span>
              <CalendarPopover
                key={`${shownView}|${day}`}
                label={shownView === 'selection' ? t('arch_pick_days') : t('arch_date')}
                buttonText={
                  shownView === 'selection' && pickedDays.size
                    ? `${spanText} · ${t('arch_days_picked', { n: pickedDays.size })}`
                    : spanText
                }
                value={shownView === 'selection' ? '' : day}
                selected={shownView === 'selection' ? pickedDays : undefined}
                closeOnPick={shownView !== 'selection'}
                marked={markedNow ?? new Set()}
                markedLoading={!markedNow}
                markedLabel={t('arch_cal_recorded')}
                max={today}
                onPick={pickDay}
                typed={
                  shownView === 'selection'
                    ? undefined
                    : {
                        text: dtStore.formatDate(dayStart(day, dtStore.timezone) ?? new Date()),
                        pattern: dtStore.datePattern,
                        parse: (text) => {
                          const at = dtStore.parse(text);
                          const picked = at ? dayOf(at, dtStore.timezone) : null;
                          return picked && picked <= today ? picked : null;
                        },
                        invalid: t('arch_bad_day', { pattern: dtStore.datePattern }),
                      }
                }
              />
            </div>
            {shownView === 'day' && (
              <Button
                variant="ghost"
                size="sm"
                icon="chevronRight"
                aria-label={t('arch_next_day')}
                title={t('arch_next_day')}
                disabled={day >= today}
                onClick={() => setDay(shiftDay(day, 1))}
              />
            )}
          </div>
          <label className="va-field">
            <span>{t('arch_group_by')}</span>
            <select
              name="grouping"
              value={grouping}
              onChange={(e) => setGrouping(e.target.value as Grouping)}
            >
              <option value="class">{t('arch_group_class')}</option>
              <option value="rule">{t('arch_group_rule')}</option>
            </select>
          </label>
          {shownView === 'day' && (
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
          )}
        </div>
        {selecting && shownView === 'day' && (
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
        {timelineError ? (
          <ErrorState
            title={t('arch_timeline_failed', { error: timelineError })}
            action={
              <Button variant="secondary" onClick={() => setReloadKey((n) => n + 1)}>
                {t('common_retry')}
              </Button>
            }
          />
        ) : buckets && span ? (
          <Timeline
            span={span}
            zone={ZONE}
            buckets={buckets}
            groups={groups}
            playing={playing}
            position={position}
            selection={shownView === 'day' ? selection : null}
            label={t('arch_timeline_label', { date: spanText })}
            onPick={playBucket}
            onSeek={(at) => playerRef.current?.seekTo(at)}
          />
        ) : (
          <div className="va-wait va-wait-strip" role="status">
            <Spinner size={20} />
            <span>{timelineNote ?? t('arch_loading_timeline')}</span>
          </div>
        )}
        {!playing && buckets && (
          <p className="va-hint">
            {shownView === 'day' ? t('arch_pick_interval') : t('arch_pick_day_on_strip')}
          </p>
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
            <ScenesStrip
              span={playing}
              scenes={scenes?.key === playKey ? scenes.marks : null}
              notices={strip?.notices ?? []}
              rule={noticeRule}
              rules={ruleOptions}
              onRule={setNoticeRule}
              order={classOrder}
              className={groups.classLabel}
              position={position}
              onSeek={(at) => playerRef.current?.seekTo(at)}
            />
          </div>
        ) : null}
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
