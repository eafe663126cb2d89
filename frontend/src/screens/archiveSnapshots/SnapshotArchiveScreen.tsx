import { observer } from 'mobx-react-lite';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { paths } from '../../app/routes';
import { t } from '../../core/i18n';
import { ScreenHeader } from '../../core/shell/ScreenHeader';
import { useStores } from '../../core/stores/context';
import { asNotice, cameraIdOf, newEntryId, type FeedEntry } from '../../core/stores/feedEntry';
import { Button, EmptyState, ErrorState, Select, Spinner, TextField } from '../../core/ui/kit';
import { VirtualList } from '../../core/ui/VirtualList';
import { useConnection, useDevice } from '../../link/useDevice';
import {
  ALL_DETECTIONS,
  SERVICE_ALERTS,
  defaultFilters,
  detectionTypes,
  keepForType,
  notificationsPath,
  orderedRange,
  readScene,
  scenesPath,
  type ArchiveFilters,
  type ArchiveMode,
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
import './archive.css';

const LIST_TIMEOUT_MS = 25000;
const ROW_HEIGHT = 84;

type Item = { kind: 'notice'; entry: FeedEntry } | { kind: 'scene'; scene: Scene };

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

const Archive = observer(function Archive({ uuid }: { uuid: string }) {
  const { currentDeviceStore, dtStore } = useStores();
  useDevice(uuid);
  const connection = useConnection();
  const images = useEventImages();
  const navigate = useNavigate();
  const [mode, setMode] = useState<ArchiveMode>('notifications');
  const [applied, setApplied] = useState<ArchiveFilters>(() => defaultFilters(new Date()));
  const [draft, setDraft] = useState(() => ({
    ...applied,
    fromText: dtStore.formatDateTime(applied.from),
    toText: dtStore.formatDateTime(applied.to),
  }));
  const [items, setItems] = useState<Item[]>([]);
  const [next, setNext] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const [note, setNote] = useState('');
  const seq = useRef(0);

  const load = useCallback(
    async (path: string, filters: ArchiveFilters, listMode: ArchiveMode, append: boolean) => {
      const mine = ++seq.current;
      setLoading(true);
      if (!append) setError('');
      try {
        const res = await connection
          .get()
          .webRTC.apiRequest('GET', path, undefined, {}, LIST_TIMEOUT_MS);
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
                .filter((s): s is Scene => s !== null)
                .map((scene) => ({ kind: 'scene' as const, scene }));
        setItems((old) => (append ? [...old, ...fresh] : fresh));
        setNext(page.next);
      } catch (err) {
        if (mine === seq.current) setError(err instanceof Error ? err.message : String(err));
      } finally {
        if (mine === seq.current) setLoading(false);
      }
    },
    [connection],
  );

  const run = useCallback(
    (filters: ArchiveFilters, listMode: ArchiveMode) => {
      setItems([]);
      setNext(null);
      const path =
        listMode === 'notifications' ? notificationsPath(filters, false) : scenesPath(filters);
      void load(path, filters, listMode, false);
    },
    [load],
  );

  const ready = currentDeviceStore.currentDeviceUuid === uuid && !currentDeviceStore.deviceLoading;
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
    draft.fromText !== dtStore.formatDateTime(applied.from) ||
    draft.toText !== dtStore.formatDateTime(applied.to);
  const example = dtStore.formatDateTime(new Date());

  const apply = () => {
    if (!from || !to) return;
    const { filters, swapped } = orderedRange({ ...draft, from, to });
    if (swapped) setNote(t('arch_range_swapped'));
    setDraft({
      ...filters,
      fromText: dtStore.formatDateTime(filters.from),
      toText: dtStore.formatDateTime(filters.to),
    });
    setApplied(filters);
  };
  const reset = () => {
    const d = defaultFilters(new Date());
    setDraft({
      ...d,
      fromText: dtStore.formatDateTime(d.from),
      toText: dtStore.formatDateTime(d.to),
    });
    setApplied(d);
  };

  const cameras = currentDeviceStore.cameras;
  const cameraName = (id: string) => {
    const c = cameras.find((x) => String(x.id) === id);
    return typeof c?.name === 'string' ? c.name : t('feed_camera_n', { n: id });
  };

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
      </div>
      <div className="archive-filters">
        <Select
          label={t('arch_filter_camera')}
          value={draft.camera}
          onChange={(camera) => setDraft({ ...draft, camera })}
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
          </>
        )}
        <TextField
          label={t('arch_filter_from')}
          value={draft.fromText}
          aria-invalid={!from}
          onChange={(e) => setDraft({ ...draft, fromText: e.target.value })}
        />
        <TextField
          label={t('arch_filter_to')}
          value={draft.toText}
          aria-invalid={!to}
          onChange={(e) => setDraft({ ...draft, toText: e.target.value })}
        />
        <div className="archive-filter-actions">
          <Button variant="primary" disabled={!from || !to || loading} onClick={apply}>
            {t('arch_apply')}
          </Button>
          <Button variant="ghost" onClick={reset}>
            {t('arch_reset')}
          </Button>
        </div>
      </div>
      <div className="archive-notes" aria-live="polite">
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
        ) : items.length === 0 && (loading || !ready) ? (
          <div className="archive-loading" role="status">
            <Spinner size={20} /> {ready ? t('arch_loading') : t('feed_connecting')}
          </div>
        ) : items.length === 0 ? (
          <EmptyState icon="events" title={t('arch_empty')} />
        ) : (
          <VirtualList
            items={items}
            rowHeight={ROW_HEIGHT}
            label={t('arch_list_label')}
            rowKey={(item) => (item.kind === 'notice' ? item.entry.id : `s${item.scene.id}`)}
            renderRow={(item) =>
              item.kind === 'notice' ? (
                <NoticeRow
                  entry={item.entry}
                  images={images}
                  camera={cameraName}
                  onPlay={(q) => navigate(`${paths.VideoArchive}?${q}`)}
                />
              ) : (
                <SceneRow scene={item.scene} images={images} camera={cameraName} />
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
    </div>
  );
});

function ArchiveThumb({ path, images }: { path: string | null; images: EventImages }) {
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
    <span className={`feed-thumb${url === null ? ' is-missing' : ''}`}>
      {url === undefined ? (
        <Spinner size={16} />
      ) : (
        <img
          src={url ?? brandStore.sign}
          alt={url ? '' : t('feed_snapshot_unavailable')}
          title={url ? undefined : t('feed_snapshot_unavailable')}
        />
      )}
    </span>
  );
}

const NoticeRow = observer(function NoticeRow({
  entry,
  images,
  camera,
  onPlay,
}: {
  entry: FeedEntry;
  images: EventImages;
  camera: (id: string) => string;
  onPlay: (query: string) => void;
}) {
  const { dtStore, currentDeviceStore } = useStores();
  const n = entry.payload;
  const clip = isRecorded(n) ? clipQuery(entry) : null;
  const cameraId = cameraIdOf(n);
  const name = cameraNameOf(n) || (cameraId !== null ? camera(cameraId) : '');
  const when = typeof n.datetime === 'string' ? n.datetime : entry.receivedAt;
  return (
    <div className={`archive-row${n.is_seen === false ? ' is-unseen' : ''}`}>
      <ArchiveThumb path={imagePathOf(n)} images={images} />
      <div className="feed-main">
        <div className="feed-text">
          {noticeText(n, { showsCamera: true, ruleName: ruleNameIn(currentDeviceStore.cameras) })}
        </div>
        <div className="feed-meta">
          {name && <span className="feed-camera">{name}</span>}
          <span>{dtStore.formatDateTime(when)}</span>
          {n.is_seen === false && <span className="feed-chip">{t('arch_seen_unseen')}</span>}
        </div>
      </div>
      <div className="feed-actions">
        {clip && (
          <Button variant="ghost" size="sm" icon="video" onClick={() => onPlay(clip)}>
            {t('arch_play_clip')}
          </Button>
        )}
      </div>
    </div>
  );
});

const SceneRow = observer(function SceneRow({
  scene,
  images,
  camera,
}: {
  scene: Scene;
  images: EventImages;
  camera: (id: string) => string;
}) {
  const { dtStore } = useStores();
  return (
    <div className="archive-row">
      <ArchiveThumb path={scene.thumbnail} images={images} />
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
    </div>
  );
});
