import { observer } from 'mobx-react-lite';
import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from 'react';
import { useNavigate } from 'react-router-dom';
import { paths } from '../../app/routes';
import { t, tPlural } from '../../core/i18n';
import { ScreenHeader } from '../../core/shell/ScreenHeader';
import { useStores } from '../../core/stores/context';
import {
  asNotice,
  cameraIdOf,
  newEntryId,
  type FeedEntry,
  type Notice,
} from '../../core/stores/feedEntry';
import { Dialog } from '../../core/ui/Dialog';
import { Button, EmptyState, ErrorState, Select, Spinner, TextField } from '../../core/ui/kit';
import { VirtualList } from '../../core/ui/VirtualList';
import { useConnection, useDevice } from '../../link/useDevice';
import {
  ALL_DETECTIONS,
  SERVICE_ALERTS,
  classOptions,
  classesOf,
  defaultFilters,
  detectionTypes,
  keepForClassAndRule,
  keepForType,
  notificationsPath,
  orderedRange,
  readScene,
  scenesPath,
  withDayHeadings,
  type ArchiveFilters,
  type ArchiveMode,
  type ObjectClass,
  type Scene,
  type SeenFilter,
} from '../../media/feed/archiveQuery';
import { clipQuery } from '../../media/feed/clipSpan';
import type { EventImages } from '../../media/feed/eventImage';
import { pagePath, readPage } from '../../media/feed/feedService';
import { ruleNameIn } from '../../media/feed/panelRows';
import {
  cameraNameOf,
  imagePathOf,
  isRecorded,
  noticeText,
  typeLabel,
} from '../../media/feed/noticeText';
import { useEventImages } from '../../media/feed/useEventImages';
import { ConnectFirst } from '../../media/feed/ConnectFirst';
import { progressText } from '../../media/playback/rangedDownload';
import type { ExportStage } from '../../media/playback/recorder';
import type { ApiRequest } from '../../media/playback/requestFn';
import { SaveCancelled } from '../../media/playback/save';
import { videoQualityStore } from '../../media/playback/videoQuality';
import { dayOf, dayStart, shiftDay } from '../videoArchive/calendar';
import { CalendarPopover } from '../videoArchive/MonthCalendar';
import { useObjectClasses } from '../videoArchive/useObjectClasses';
import { runDownload, type ItemDownload } from './downloads';
import './archive.css';

const LIST_TIMEOUT_MS = 25000;
const ROOMY = '(min-width: 1100px) and (min-height: 700px)';

function useMediaQuery(query: string): boolean {
  return useSyncExternalStore(
    (changed) => {
      const list = window.matchMedia(query);
      list.addEventListener('change', changed);
      return () => list.removeEventListener('change', changed);
    },
    () => window.matchMedia(query).matches,
  );
}
const ROW_HEIGHT = 84;
const HEADING_HEIGHT = 36;
const SAVED_SHOWN_MS = 3500;

type Item = { kind: 'notice'; entry: FeedEntry } | { kind: 'scene'; scene: Scene };

const itemKey = (item: Item) => (item.kind === 'notice' ? item.entry.id : `s${item.scene.id}`);
const itemTime = (item: Item) =>
  item.kind === 'notice' ? String(item.entry.payload.datetime ?? '') : item.scene.time;
const itemNotice = (item: Item): Notice =>
  item.kind === 'notice'
    ? item.entry.payload
    : // A scene is exported as an event of its own time and camera.
      {
        datetime: item.scene.time,
        camera: item.scene.cameraId,
        data: { recorded: true },
      };
const itemRecorded = (item: Item) =>
  item.kind === 'notice' ? isRecorded(item.entry.payload) : item.scene.recorded;

// One card's download: what runs, how far it is, and how it ended.
type Job =
  | { kind: ItemDownload; stage: ExportStage }
  | { kind: ItemDownload; saved: string }
  | { kind: ItemDownload; failed: string };

function stageText(kind: ItemDownload, s: ExportStage): { text: string; pct: number | null } {
  switch (s.stage) {
    case 'preparing':
      return {
        text:
          kind === 'snapshot'
            ? t('arch_dl_downloading', { progress: '' }).trim()
            : s.retry
              ? t('arch_packaging_mp4')
              : t('arch_preparing_mp4'),
        pct: null,
      };
    case 'downloading':
      return {
        text: t('arch_dl_downloading', { progress: progressText(s.progress) }),
        pct: s.progress.pct >= 0 ? s.progress.pct : null,
      };
    case 'watermarking':
      return { text: `${t('arch_watermarking')}${s.pct}%`, pct: s.pct };
    case 'saving':
      return { text: t('rec_saving', { pct: s.pct }), pct: s.pct };
  }
}

export const SnapshotArchiveScreen = observer(function SnapshotArchiveScreen() {
  const { currentDeviceStore, devicesStore } = useStores();
  const uuid = currentDeviceStore.currentDeviceUuid ?? devicesStore.pickStartupDevice()?.uuid;
  return (
    <div className="screen archive-screen">
      <ScreenHeader title={t('nav_events_archive')} />
      <div className="screen-body archive-body">
        {uuid ? <Archive uuid={uuid} /> : <ConnectFirst titleKey="arch_connect_first_archive" />}
      </div>
    </div>
  );
});

// The per-card downloads of the list: one at a time per card, each cancellable, each ending
// in a path or a reason shown on the card.
function useDownloads(api: ApiRequest) {
  const { brandStore, confirmStore, toastStore } = useStores();
  const [jobs, setJobs] = useState<Record<string, Job>>({});
  const controllers = useRef(new Map<string, AbortController>());
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const running = controllers.current;
    const pending = timers.current;
    return () => {
      for (const c of running.values()) c.abort();
      for (const tm of pending.values()) clearTimeout(tm);
    };
  }, []);
  const put = useCallback((key: string, job: Job | null) => {
    setJobs((old) => {
      const next = { ...old };
      if (job) next[key] = job;
      else delete next[key];
      return next;
    });
  }, []);

  const start = useCallback(
    async (key: string, kind: ItemDownload, notice: Notice): Promise<boolean> => {
      if (controllers.current.has(key)) return false;
      const ctrl = new AbortController();
      controllers.current.set(key, ctrl);
      clearTimeout(timers.current.get(key));
      put(key, { kind, stage: { stage: 'preparing' } });
      try {
        const path = await runDownload(kind, notice, {
          api,
          texts: {
            gone: t('arch_video_gone'),
            noMp4Url: t('arch_no_mp4_url'),
            emptyMp4: t('arch_empty_mp4'),
            snapshotFailed: t('arch_snapshot_failed'),
            reportFailed: t('arch_report_failed'),
          },
          logoUrl: brandStore.sign,
          limit1080: videoQualityStore.limit1080,
          onStage: (stage) => {
            if (!ctrl.signal.aborted) put(key, { kind, stage });
          },
          signal: ctrl.signal,
        });
        put(key, { kind, saved: path });
        timers.current.set(
          key,
          setTimeout(() => put(key, null), SAVED_SHOWN_MS),
        );
        return true;
      } catch (err) {
        if (err instanceof SaveCancelled) {
          put(key, null);
          toastStore.show(t('arch_dl_cancelled'), 'primary', 4000);
        } else {
          put(key, { kind, failed: err instanceof Error ? err.message : String(err) });
        }
        return false;
      } finally {
        controllers.current.delete(key);
      }
    },
    [api, brandStore, put, toastStore],
  );

  const cancel = useCallback(
    async (key: string) => {
      const yes = await confirmStore.ask(t('arch_dl_cancel_question'), {
        danger: true,
        okLabel: t('arch_dl_stop'),
        cancelLabel: t('arch_dl_keep_going'),
      });
      if (yes) controllers.current.get(key)?.abort();
    },
    [confirmStore],
  );
  return { jobs, start, cancel, dismiss: (key: string) => put(key, null) };
}

type Downloads = ReturnType<typeof useDownloads>;

type Draft = ArchiveFilters & { fromText: string; toText: string };

const Archive = observer(function Archive({ uuid }: { uuid: string }) {
  const { currentDeviceStore, dtStore } = useStores();
  useDevice(uuid);
  const connection = useConnection();
  const images = useEventImages();
  const navigate = useNavigate();
  const api = useMemo<ApiRequest>(
    () => (method, path, body, headers, timeoutMs) =>
      connection.get().webRTC.apiRequest(method, path, body as never, headers, timeoutMs),
    [connection],
  );
  const downloads = useDownloads(api);
  const ready = currentDeviceStore.currentDeviceUuid === uuid && !currentDeviceStore.deviceLoading;
  const classTable = useObjectClasses(api, ready);
  const [mode, setMode] = useState<ArchiveMode>('notifications');
  const [applied, setApplied] = useState<ArchiveFilters>(() => defaultFilters(new Date()));
  const asDraft = useCallback(
    (f: ArchiveFilters): Draft => ({
      ...f,
      fromText: dtStore.formatDateTime(f.from),
      toText: dtStore.formatDateTime(f.to),
    }),
    [dtStore],
  );
  const [draft, setDraft] = useState<Draft>(() => asDraft(applied));
  const [items, setItems] = useState<Item[]>([]);
  const [next, setNext] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const [note, setNote] = useState('');
  const [selected, setSelected] = useState<Set<string>>(() => new Set());
  const [batch, setBatch] = useState<{ at: number; n: number } | null>(null);
  const [zoom, setZoom] = useState<Scene | null>(null);
  // On a small window the filters fold away so the list has room; their summary stays shown.
  // Once the user opens or closes them, that choice holds.
  const roomy = useMediaQuery(ROOMY);
  const [filtersChoice, setFiltersOpen] = useState<boolean | null>(null);
  const filtersOpen = filtersChoice ?? roomy;
  const seq = useRef(0);

  const load = useCallback(
    async (path: string, filters: ArchiveFilters, listMode: ArchiveMode, append: boolean) => {
      const mine = ++seq.current;
      setLoading(true);
      if (!append) setError('');
      try {
        const res = await api('GET', path, undefined, {}, LIST_TIMEOUT_MS);
        if (mine !== seq.current) return;
        // The appliance answers 500 for a range it holds nothing for.
        const page = res.status === 500 ? { notices: [], next: null } : readPage(res.data);
        if (res.status !== 500 && (res.status < 200 || res.status > 299)) {
          setError(`HTTP ${res.status}`);
          return;
        }
        const keep = keepForType(filters.type);
        const fresh: Item[] =
          listMode === 'notifications'
            ? page.notices
                .map(asNotice)
                .filter(keep)
                .map((payload) => ({
                  kind: 'notice' as const,
                  entry: { id: newEntryId(), receivedAt: Date.now(), topic: 'history', payload },
                }))
            : page.notices
                .map(readScene)
                .filter((sc): sc is Scene => sc !== null)
                .map((scene) => ({ kind: 'scene' as const, scene }));
        setItems((old) => (append ? [...old, ...fresh] : fresh));
        setNext(page.next);
      } catch (err) {
        if (mine === seq.current) setError(err instanceof Error ? err.message : String(err));
      } finally {
        if (mine === seq.current) setLoading(false);
      }
    },
    [api],
  );

  const run = useCallback(
    (filters: ArchiveFilters, listMode: ArchiveMode) => {
      setItems([]);
      setNext(null);
      setSelected(new Set());
      const path =
        listMode === 'notifications' ? notificationsPath(filters, false) : scenesPath(filters);
      void load(path, filters, listMode, false);
    },
    [load],
  );

  useEffect(() => {
    if (ready) run(applied, mode);
  }, [ready, applied, mode, run]);

  useEffect(() => {
    if (!note) return;
    const timer = setTimeout(() => setNote(''), 2500);
    return () => clearTimeout(timer);
  }, [note]);

  const from = dtStore.parse(draft.fromText);
  const to = dtStore.parse(draft.toText);
  const pending =
    draft.camera !== applied.camera ||
    draft.type !== applied.type ||
    draft.seen !== applied.seen ||
    draft.objectClass !== applied.objectClass ||
    draft.rule !== applied.rule ||
    draft.fromText !== dtStore.formatDateTime(applied.from) ||
    draft.toText !== dtStore.formatDateTime(applied.to);
  const example = dtStore.formatDateTime(new Date());

  const apply = () => {
    if (!from || !to) return;
    const { filters, swapped } = orderedRange({ ...draft, from, to });
    if (swapped) setNote(t('arch_range_swapped'));
    setDraft(asDraft(filters));
    setApplied(filters);
  };
  const reset = () => {
    const d = defaultFilters(new Date());
    setDraft(asDraft(d));
    setApplied(d);
  };

  const cameras = currentDeviceStore.cameras;
  const cameraName = (id: string) => {
    const c = cameras.find((x) => String(x.id) === id);
    return typeof c?.name === 'string' ? c.name : t('feed_camera_n', { n: id });
  };

  // Class names come from what the appliance sent with its notices and scenes.
  const present = useMemo<ObjectClass[]>(
    () =>
      items.flatMap((item) =>
        item.kind === 'notice' ? classesOf(item.entry.payload) : item.scene.classes,
      ),
    [items],
  );
  const known = useMemo(() => {
    const all = new Map<number, ObjectClass>();
    for (const [id, name] of classTable) all.set(id, { id, name });
    for (const c of present) if (c.name && !all.has(c.id)) all.set(c.id, c);
    return [...all.values()];
  }, [classTable, present]);
  const objectOptions = classOptions(
    present.map((c) => known.find((k) => k.id === c.id) ?? c).filter((c) => c.name),
    known,
  );
  const ruleOptions = useMemo(() => {
    const out = new Map<string, string>();
    for (const c of cameras) {
      if (draft.camera && String(c.id) !== draft.camera) continue;
      const rules: unknown[] = Array.isArray(c.rules) ? c.rules : [];
      for (const r of rules) {
        const rule = r as { id?: unknown; name?: unknown };
        if (rule && rule.id !== undefined)
          out.set(
            String(rule.id),
            typeof rule.name === 'string' && rule.name
              ? rule.name
              : t('arch_rule_n', { n: String(rule.id) }),
          );
      }
    }
    return [...out.entries()].map(([value, label]) => ({ value, label }));
  }, [cameras, draft.camera]);

  const shown = useMemo(() => {
    if (mode !== 'notifications') return items;
    const keep = keepForClassAndRule(applied, known);
    return items.filter((item) => item.kind !== 'notice' || keep(item.entry.payload));
  }, [items, applied, mode, known]);
  const rows = useMemo(
    () => withDayHeadings(shown, (item) => dtStore.formatDate(itemTime(item))),
    [shown, dtStore],
  );
  const eventDays = useMemo(
    () => new Set(shown.map((item) => dayOf(new Date(itemTime(item)), dtStore.timezone))),
    [shown, dtStore.timezone],
  );

  const exportable = shown.filter((item) => itemRecorded(item) && selected.has(itemKey(item)));
  const exportSelection = async () => {
    const list = exportable;
    for (let i = 0; i < list.length; i++) {
      setBatch({ at: i + 1, n: list.length });
      await downloads.start(itemKey(list[i]!), 'mp4', itemNotice(list[i]!));
    }
    setBatch(null);
    setSelected(new Set());
  };
  const toggle = (key: string) =>
    setSelected((old) => {
      const s = new Set(old);
      if (s.has(key)) s.delete(key);
      else s.add(key);
      return s;
    });

  // A day picked in the calendar keeps the field's time of day where it has one.
  const pickInto = (field: 'fromText' | 'toText', day: string) => {
    const zone = dtStore.timezone;
    const start = dayStart(day, zone);
    if (!start) return;
    const at =
      field === 'fromText'
        ? start
        : new Date((dayStart(shiftDay(day, 1), zone) ?? start).getTime() - 1000);
    setDraft({ ...draft, [field]: dtStore.formatDateTime(at) });
  };
  const today = dayOf(new Date(), dtStore.timezone);
  const dateField = (
    field: 'fromText' | 'toText',
    label: string,
    valid: boolean,
    value: Date | null,
  ) => (
    <div className="archive-date">
      <TextField
        label={label}
        value={draft[field]}
        aria-invalid={!valid}
        onChange={(e) => setDraft({ ...draft, [field]: e.target.value })}
      />
      <CalendarPopover
        label={`${label} — ${t('arch_pick_date')}`}
        buttonText=""
        value={value ? dayOf(value, dtStore.timezone) : today}
        marked={eventDays}
        markedLabel={t('arch_cal_events')}
        max={today}
        onPick={(day) => pickInto(field, day)}
      />
    </div>
  );

  return (
    <div className="archive">
      <div className="archive-modes" role="group">
        {(['notifications', 'all'] as const).map((m) => (
          <button
            key={m}
            type="button"
            className={`feed-scope-btn${mode === m ? ' is-active' : ''}`}
            aria-pressed={mode === m}
            title={m === 'all' ? t('arch_mode_all_hint') : undefined}
            onClick={() => setMode(m)}
          >
            {t(m === 'all' ? 'arch_mode_all' : 'arch_mode_notifications')}
          </button>
        ))}
        {mode === 'all' && <span className="archive-hint">{t('arch_mode_all_hint')}</span>}
        <Button
          className="archive-filters-toggle"
          variant="ghost"
          size="sm"
          aria-expanded={filtersOpen}
          onClick={() => setFiltersOpen(!filtersOpen)}
        >
          {filtersOpen ? t('arch_filters_hide') : t('arch_filters_show')}
        </Button>
        {exportable.length > 0 && (
          <Button
            className="archive-export-selection"
            size="sm"
            busy={batch !== null}
            disabled={batch !== null}
            onClick={() => void exportSelection()}
          >
            {batch
              ? t('arch_exporting_n', { at: batch.at, n: batch.n })
              : t('arch_export_selection', { n: exportable.length })}
          </Button>
        )}
      </div>
      {!filtersOpen && (
        <button
          type="button"
          className="archive-filter-summary"
          onClick={() => setFiltersOpen(true)}
        >
          {[
            `${dtStore.formatDateTime(applied.from)} – ${dtStore.formatDateTime(applied.to)}`,
            applied.camera ? cameraName(applied.camera) : t('arch_any_camera'),
            mode === 'notifications'
              ? applied.type === ALL_DETECTIONS
                ? t('arch_type_all_detections')
                : applied.type === SERVICE_ALERTS
                  ? t('arch_type_service')
                  : typeLabel(applied.type)
              : null,
            pending ? t('arch_apply_pending') : null,
          ]
            .filter(Boolean)
            .join(' · ')}
        </button>
      )}
      <div className="archive-filters" hidden={!filtersOpen}>
        <Select
          label={t('arch_filter_camera')}
          value={draft.camera}
          onChange={(camera) => setDraft({ ...draft, camera, rule: '' })}
          options={[
            { value: '', label: t('arch_any_camera') },
            ...cameras.map((c) => ({ value: String(c.id), label: cameraName(String(c.id)) })),
          ]}
        />
        {mode === 'notifications' && (
          <>
            <Select
              label={t('arch_filter_type')}
              value={draft.type}
              onChange={(type) => setDraft({ ...draft, type })}
              options={[
                { value: ALL_DETECTIONS, label: t('arch_type_all_detections') },
                ...detectionTypes(false).map((v) => ({ value: v, label: typeLabel(v) })),
                { value: SERVICE_ALERTS, label: t('arch_type_service') },
              ]}
            />
            <Select<SeenFilter>
              label={t('arch_filter_seen')}
              value={draft.seen}
              onChange={(seen) => setDraft({ ...draft, seen })}
              options={[
                { value: 'any', label: t('arch_seen_any') },
                { value: 'unseen', label: t('arch_seen_unseen') },
                { value: 'seen', label: t('arch_seen_seen') },
              ]}
            />
            <Select
              label={t('arch_filter_rule')}
              value={draft.rule ?? ''}
              onChange={(rule) => setDraft({ ...draft, rule })}
              options={[{ value: '', label: t('arch_any_rule') }, ...ruleOptions]}
            />
          </>
        )}
        <Select
          label={t('arch_filter_object')}
          value={draft.objectClass ?? ''}
          onChange={(objectClass) => setDraft({ ...draft, objectClass })}
          options={[{ value: '', label: t('arch_any_object') }, ...objectOptions]}
        />
        {dateField('fromText', t('arch_filter_from'), !!from, from)}
        {dateField('toText', t('arch_filter_to'), !!to, to)}
        <div className="archive-filter-actions">
          <Button variant="primary" disabled={!from || !to || loading} onClick={apply}>
            {t('arch_apply')}
          </Button>
          <Button variant="ghost" onClick={reset}>
            {t('arch_reset')}
          </Button>
        </div>
      </div>
      <div className="archive-notes" aria-live="polite" hidden={!filtersOpen && !note}>
        {(!from || !to) && (
          <span className="archive-note is-error">
            {t('arch_bad_date', { pattern: dtStore.pattern, example })}
          </span>
        )}
        {from && to && pending && <span className="archive-note">{t('arch_apply_pending')}</span>}
        {note && <span className="archive-note">{note}</span>}
      </div>
      <div className="archive-list">
        {error ? (
          <ErrorState
            title={t('arch_load_failed', { reason: error })}
            action={
              <Button variant="primary" onClick={() => run(applied, mode)}>
                {t('common_retry')}
              </Button>
            }
          />
        ) : shown.length === 0 && (loading || !ready) ? (
          <div className="archive-loading" role="status">
            <Spinner size={20} /> {ready ? t('arch_loading') : t('feed_connecting')}
          </div>
        ) : shown.length === 0 ? (
          <EmptyState icon="events" title={t('arch_empty')} />
        ) : (
          <VirtualList
            items={rows}
            rowHeight={(row) => (row.kind === 'day' ? HEADING_HEIGHT : ROW_HEIGHT)}
            label={t('arch_list_label')}
            rowKey={(row) => (row.kind === 'day' ? `d${row.day}` : itemKey(row.item))}
            renderRow={(row) =>
              row.kind === 'day' ? (
                <div className="archive-day">
                  <strong>{row.day}</strong>
                  <span>
                    {tPlural(mode === 'all' ? 'arch_day_count' : 'arch_day_notices', row.count)}
                  </span>
                </div>
              ) : row.item.kind === 'notice' ? (
                <NoticeRow
                  entry={row.item.entry}
                  images={images}
                  camera={cameraName}
                  downloads={downloads}
                  selected={selected.has(row.item.entry.id)}
                  onSelect={toggle}
                  onPlay={(q) => navigate(`${paths.VideoArchive}?${q}`)}
                />
              ) : (
                <SceneRow
                  scene={row.item.scene}
                  images={images}
                  camera={cameraName}
                  selected={selected.has(itemKey(row.item))}
                  onSelect={toggle}
                  onZoom={setZoom}
                  downloads={downloads}
                />
              )
            }
          />
        )}
      </div>
      {next && items.length > 0 && (
        <div className="archive-more">
          <Button
            variant="secondary"
            busy={loading}
            onClick={() => void load(pagePath(next), applied, mode, true)}
          >
            {loading ? t('arch_loading') : t('arch_load_more')}
          </Button>
        </div>
      )}
      {zoom && <ZoomDialog scene={zoom} images={images} onClose={() => setZoom(null)} />}
    </div>
  );
});

function ZoomDialog({
  scene,
  images,
  onClose,
}: {
  scene: Scene;
  images: EventImages;
  onClose: () => void;
}) {
  const { dtStore } = useStores();
  const path = scene.imageBb ?? scene.thumbnail;
  return (
    <Dialog title={dtStore.formatDateTime(scene.time)} onClose={onClose} width={820}>
      <div className="archive-zoom">
        <ArchiveThumb path={path} images={images} large />
      </div>
    </Dialog>
  );
}

// A snapshot, or the brand's sign with a plain word when the picture cannot be had.
function ArchiveThumb({
  path,
  images,
  large = false,
}: {
  path: string | null;
  images: EventImages;
  large?: boolean;
}) {
  const { brandStore } = useStores();
  const [url, setUrl] = useState<string | null | undefined>(path ? undefined : null);
  useEffect(() => {
    if (!path) return;
    let alive = true;
    void images.get(path).then(
      (u) => alive && setUrl(u),
      () => alive && setUrl(null),
    );
    return () => {
      alive = false;
    };
  }, [path, images]);
  return (
    <span
      className={`feed-thumb${large ? ' archive-thumb-large' : ''}${url === null ? ' is-missing' : ''}`}
      data-testid={url === null ? 'snapshot-missing' : undefined}
    >
      {url === undefined ? (
        <Spinner size={16} />
      ) : (
        <img
          src={url ?? brandStore.sign}
          alt={url ? '' : t('arch_image_failed')}
          title={url ? undefined : t('arch_image_failed')}
          onError={() => setUrl(null)}
        />
      )}
      {url === null && large && (
        <span className="archive-thumb-note">{t('arch_image_failed')}</span>
      )}
    </span>
  );
}

// The card's actions, or the download running for it, or how that ended.
const CardDownloads = observer(function CardDownloads({
  itemKey: key,
  notice,
  downloads,
  offer,
  extra,
}: {
  itemKey: string;
  notice: Notice;
  downloads: Downloads;
  offer: ItemDownload[];
  extra?: ReactNode;
}) {
  const job = downloads.jobs[key];
  if (job && 'stage' in job) {
    const shown = stageText(job.kind, job.stage);
    return (
      <div className="archive-job" role="status" aria-live="polite">
        <div className="archive-job-line">
          <span className="archive-job-text">{shown.text}</span>
          <Button variant="ghost" size="sm" onClick={() => void downloads.cancel(key)}>
            {t('arch_dl_cancel')}
          </Button>
        </div>
        <div className={`va-progress${shown.pct === null ? ' va-progress-unknown' : ''}`}>
          <span style={{ width: `${shown.pct ?? 100}%` }} />
        </div>
      </div>
    );
  }
  return (
    <div className="archive-actions">
      {job && 'saved' in job && (
        <span className="archive-job-saved" role="status" title={job.saved}>
          {t('sys_saved_to', { path: job.saved })}
        </span>
      )}
      {job && 'failed' in job && (
        <span className="archive-job-failed" role="alert" title={job.failed}>
          {t('arch_download_failed', { error: job.failed })}
        </span>
      )}
      <div className="archive-buttons">
        {extra}
        {offer.map((kind) => (
          <Button
            key={kind}
            variant="ghost"
            size="sm"
            onClick={() => void downloads.start(key, kind, notice)}
          >
            {t(
              kind === 'mp4'
                ? 'arch_dl_mp4'
                : kind === 'snapshot'
                  ? 'arch_dl_snapshot'
                  : 'arch_dl_report',
            )}
          </Button>
        ))}
      </div>
    </div>
  );
});

function SelectBox({
  itemKey: key,
  selected,
  onSelect,
}: {
  itemKey: string;
  selected: boolean;
  onSelect: (key: string) => void;
}) {
  return (
    <input
      type="checkbox"
      className="archive-select"
      checked={selected}
      aria-label={t('arch_select_item')}
      title={t('arch_select_item')}
      onChange={() => onSelect(key)}
    />
  );
}

const NoticeRow = observer(function NoticeRow({
  entry,
  images,
  camera,
  downloads,
  selected,
  onSelect,
  onPlay,
}: {
  entry: FeedEntry;
  images: EventImages;
  camera: (id: string) => string;
  downloads: Downloads;
  selected: boolean;
  onSelect: (key: string) => void;
  onPlay: (query: string) => void;
}) {
  const { dtStore, currentDeviceStore } = useStores();
  const n = entry.payload;
  const recorded = isRecorded(n);
  const clip = recorded ? clipQuery(entry) : null;
  const cameraId = cameraIdOf(n);
  const name = cameraNameOf(n) || (cameraId !== null ? camera(cameraId) : '');
  const when = typeof n.datetime === 'string' ? n.datetime : entry.receivedAt;
  const offer: ItemDownload[] = [];
  if (cameraId !== null && typeof n.datetime === 'string') {
    if (recorded) offer.push('mp4');
    if (imagePathOf(n)) offer.push('snapshot');
    offer.push('report');
  }
  return (
    <div className={`archive-row${n.is_seen === false ? ' is-unseen' : ''}`}>
      {recorded ? (
        <SelectBox itemKey={entry.id} selected={selected} onSelect={onSelect} />
      ) : (
        <span />
      )}
      <ArchiveThumb path={imagePathOf(n)} images={images} />
      <div className="feed-main">
        <div className="feed-text">
          {noticeText(n, { showsCamera: true, ruleName: ruleNameIn(currentDeviceStore.cameras) })}
        </div>
        <div className="feed-meta">
          {name && <span className="feed-camera">{name}</span>}
          <span>
            {dtStore.formatDateTime(when)} {dtStore.zoneAbbreviation(new Date(when))}
          </span>
          {n.is_seen === false && <span className="feed-chip">{t('arch_seen_unseen')}</span>}
        </div>
      </div>
      <CardDownloads
        itemKey={entry.id}
        notice={n}
        downloads={downloads}
        offer={offer}
        extra={
          clip && (
            <Button variant="ghost" size="sm" icon="video" onClick={() => onPlay(clip)}>
              {t('arch_play_clip')}
            </Button>
          )
        }
      />
    </div>
  );
});

const SceneRow = observer(function SceneRow({
  scene,
  images,
  camera,
  selected,
  onSelect,
  onZoom,
  downloads,
}: {
  scene: Scene;
  images: EventImages;
  camera: (id: string) => string;
  selected: boolean;
  onSelect: (key: string) => void;
  onZoom: (scene: Scene) => void;
  downloads: Downloads;
}) {
  const { dtStore } = useStores();
  const key = `s${scene.id}`;
  return (
    <div className="archive-row">
      {scene.recorded ? (
        <SelectBox itemKey={key} selected={selected} onSelect={onSelect} />
      ) : (
        <span />
      )}
      <button
        type="button"
        className="archive-zoom-button"
        aria-label={t('arch_zoom')}
        title={t('arch_zoom')}
        onClick={() => onZoom(scene)}
      >
        <ArchiveThumb path={scene.thumbnail} images={images} />
      </button>
      <div className="feed-main">
        <div className="feed-text">
          {scene.detections.length > 0
            ? scene.detections.join(', ')
            : t('arch_scene_no_detections')}
        </div>
        <div className="feed-meta">
          <span className="feed-camera">{scene.cameraName || camera(scene.cameraId)}</span>
          <span>
            {dtStore.formatDateTime(scene.time)} {dtStore.zoneAbbreviation(new Date(scene.time))}
          </span>
          {scene.recorded && <span className="feed-chip">{t('arch_video_available_short')}</span>}
        </div>
      </div>
      <CardDownloads
        itemKey={key}
        notice={itemNotice({ kind: 'scene', scene })}
        downloads={downloads}
        offer={scene.recorded ? ['mp4'] : []}
      />
    </div>
  );
});
