import { observer } from 'mobx-react-lite';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { t, tPlural } from '../../core/i18n';
import { useStores } from '../../core/stores/context';
import { noticeId, type FeedEntry } from '../../core/stores/feedEntry';
import { Icon } from '../../core/ui/Icon';
import { Button, Select, Spinner, Switch } from '../../core/ui/kit';
import { VirtualList } from '../../core/ui/VirtualList';
import { useLink } from '../../link/context';
import { useConnection } from '../../link/useDevice';
import { ClipModal } from './ClipModal';
import { useFeed } from './context';
import { thumbVariant, type EventImages } from './eventImage';
import { FeedRowActions } from './FeedRowActions';
import {
  imagePathOf,
  isIntercomNotice,
  isServiceMessage,
  noticeText,
  noticeType,
  typeLabel,
} from './noticeText';
import {
  ALL_TYPES,
  INTERCOM_FILTER,
  cameraOptions,
  filterRows,
  rowCamera,
  ruleNameIn,
  scopedRows,
  typeOptions,
  type RowSources,
} from './panelRows';
import './feed.css';

export const ROW_HEIGHT = 76;

export interface EventsPanelProps {
  title?: string;
  emptyText?: string;
  images: EventImages;
  // Opens a notice's recorded span in the video archive, from the clip dialog.
  onOpenArchive?: (entry: FeedEntry) => void;
}

export const EventsPanel = observer(function EventsPanel(props: EventsPanelProps) {
  const stores = useStores();
  const { eventsStore, allFeedStore, eventsViewStore, currentDeviceStore, devicesStore } = stores;
  const feed = useFeed();
  const [camera, setCamera] = useState('');
  const [type, setType] = useState(ALL_TYPES);
  const [zoom, setZoom] = useState<{ shown: string; full?: Promise<string | null> } | null>(null);
  const [clip, setClip] = useState<FeedEntry | null>(null);
  const scope = eventsViewStore.scope;
  const currentUuid = currentDeviceStore.currentDeviceUuid;
  // A LAN session serves full pictures cheaply: small variants are worth it only on the cloud.
  const { localConnection } = useLink();
  const lanActive = !!currentUuid && localConnection.isActiveFor(currentUuid);
  // Snapshots of other appliances come through their own feed connections.
  const connection = useConnection();
  const otherImage = useCallback(
    (uuid: string, path: string) => connection.get().feedPool.fetchImage(uuid, path),
    [connection],
  );
  const cameraNames = useMemo(() => {
    const m = new Map<string, string>();
    for (const c of currentDeviceStore.cameras)
      if (typeof c.name === 'string') m.set(String(c.id), c.name);
    return m;
  }, [currentDeviceStore.cameras]);
  const sources: RowSources = {
    scope,
    currentUuid,
    events: eventsStore.events,
    allEvents: scope === 'all' || eventsStore.events.length === 0 ? allFeedStore.events : [],
    cameraName: (id) => cameraNames.get(id),
  };
  const scoped = scopedRows(sources);
  const { rows, hiddenService } = filterRows(
    scoped,
    { camera, type, hideService: eventsViewStore.hideService },
    sources,
  );
  const canIntercom = stores.permissionsStore.hasAny('view_intercom', 'manage_intercom');
  const types = typeOptions({ unknownMotion: false, intercom: canIntercom });
  const unseen = scope === 'all' ? 0 : eventsStore.unseenCount;
  // In "all", the other appliances' feed connections page on too.
  const loadMore = () => {
    void feed.loadMoreEvents();
    if (scope === 'all') void connection.get().feedPool.loadMoreAll();
  };
  const moreToLoad =
    !!eventsStore.nextUrl || (scope === 'all' && connection.get().feedPool.hasMore);
  const deviceName = (uuid: string | undefined) => {
    if (!uuid) return '';
    const d = devicesStore.find(uuid);
    return (d?.name && String(d.name)) || uuid.slice(0, 8);
  };

  let body;
  if (rows.length === 0 && hiddenService > 0) {
    body = (
      <div className="feed-empty">
        <p>{tPlural('feed_service_hidden', hiddenService, { count: hiddenService })}</p>
        <Button variant="secondary" size="sm" onClick={() => eventsViewStore.setHideService(false)}>
          {t('feed_show_them')}
        </Button>
      </div>
    );
  } else if (rows.length === 0) {
    body = <div className="feed-empty">{props.emptyText ?? t('feed_no_events')}</div>;
  } else {
    body = (
      <VirtualList
        items={rows}
        rowHeight={ROW_HEIGHT}
        label={t('feed_list_label')}
        rowKey={(e) => e.id}
        onNearEnd={loadMore}
        renderRow={(entry) => (
          <FeedRow
            entry={entry}
            camera={rowCamera(entry, sources)}
            chip={scope === 'all' ? deviceName(entry.deviceUuid) : ''}
            own={entry.deviceUuid === currentUuid}
            images={props.images}
            otherImage={otherImage}
            lanActive={lanActive}
            onZoom={(shown, full) => {
              setZoom({ shown, full });
              const id = noticeId(entry.payload);
              if (id !== null && entry.payload.is_seen !== true && entry.deviceUuid === currentUuid)
                void feed.markSeen(id, true);
            }}
            onPlay={setClip}
          />
        )}
      />
    );
  }

  return (
    <section className="feed-panel" aria-label={props.title ?? t('feed_recent_events')}>
      <header className="feed-head">
        <div className="feed-head-row">
          <h2 className="feed-title">{props.title ?? t('feed_recent_events')}</h2>
          <Button
            variant="secondary"
            size="sm"
            icon="check"
            disabled={scope === 'all' || unseen === 0}
            onClick={() => void feed.markAllSeen()}
            title={t('feed_mark_all_seen')}
          >
            <span className="feed-unseen-count">{t('feed_unseen_count', { count: unseen })}</span>
            {' · '}
            {t('feed_mark_all_seen')}
          </Button>
          <div className="feed-scope" role="group">
            {(['device', 'all'] as const).map((s) => (
              <button
                key={s}
                type="button"
                className={`feed-scope-btn${scope === s ? ' is-active' : ''}`}
                aria-pressed={scope === s}
                onClick={() => eventsViewStore.setScope(s)}
              >
                {t(s === 'device' ? 'feed_scope_device' : 'feed_scope_all')}
              </button>
            ))}
          </div>
        </div>
        <div className="feed-head-row feed-filters">
          <Select
            label={t('feed_filter_camera')}
            value={camera}
            onChange={setCamera}
            options={[
              { value: '', label: t('feed_filter_all_cameras') },
              ...cameraOptions(scoped, sources).map((c) => ({ value: c, label: c })),
            ]}
          />
          <Select
            label={t('feed_filter_type')}
            value={type}
            onChange={setType}
            options={types.map((v) => ({
              value: v,
              label:
                v === ALL_TYPES
                  ? t('feed_filter_all_events')
                  : v === INTERCOM_FILTER
                    ? t('feed_filter_intercom')
                    : typeLabel(v),
            }))}
          />
          <Switch
            checked={eventsViewStore.hideService}
            onChange={(v) => eventsViewStore.setHideService(v)}
            label={t('feed_hide_service')}
          />
        </div>
        {scope === 'all' && (
          <div className="feed-chips">
            {devicesStore.devices.filter((d) => d.uuid !== currentUuid && d.is_online).length ===
            0 ? (
              <span className="feed-chips-none">{t('feed_no_other_appliances')}</span>
            ) : (
              devicesStore.devices
                .filter((d) => d.uuid !== currentUuid && d.is_online)
                .map((d) => (
                  <span key={d.uuid} className="feed-chip">
                    {deviceName(d.uuid)}
                  </span>
                ))
            )}
          </div>
        )}
      </header>
      <div className="feed-body">{body}</div>
      {(eventsStore.loadingMore || moreToLoad) && (
        <footer className="feed-foot">
          {eventsStore.loadingMore ? (
            <span className="feed-loading" role="status">
              <Spinner size={16} /> {t('feed_loading_more')}
            </span>
          ) : (
            <Button variant="ghost" size="sm" onClick={loadMore}>
              {t('feed_load_more')}
            </Button>
          )}
        </footer>
      )}
      {zoom && <Zoom shown={zoom.shown} full={zoom.full} onClose={() => setZoom(null)} />}
      {clip && (
        <ClipModal
          entry={clip}
          title={clipTitle(clip, rowCamera(clip, sources))}
          onClose={() => setClip(null)}
          onOpenArchive={props.onOpenArchive}
        />
      )}
    </section>
  );
});

const FeedRow = observer(function FeedRow({
  entry,
  camera,
  chip,
  own,
  images,
  otherImage,
  lanActive,
  onZoom,
  onPlay,
}: {
  entry: FeedEntry;
  camera: string;
  chip: string;
  own: boolean;
  images: EventImages;
  otherImage: (uuid: string, path: string) => Promise<string | null>;
  lanActive: boolean;
  onZoom: (shown: string, full?: Promise<string | null>) => void;
  onPlay: (entry: FeedEntry) => void;
}) {
  const { dtStore, currentDeviceStore } = useStores();
  const feed = useFeed();
  const n = entry.payload;
  const path = imagePathOf(n);
  const id = noticeId(n);
  const seen = n.is_seen === true;
  const when = new Date(typeof n.datetime === 'string' ? n.datetime : entry.receivedAt);
  const rules = own ? ruleNameIn(currentDeviceStore.cameras) : undefined;
  const text = noticeText(n, { ruleName: rules, showsCamera: Boolean(path) });
  const marked = !seen && id !== null;
  const kind = isIntercomNotice(n) ? ' is-intercom' : isServiceMessage(n) ? ' is-service' : '';
  return (
    <div className={`feed-row${marked ? ' is-unseen' : ''}${kind}`}>
      {path ? (
        <Thumb
          path={path}
          uuid={entry.deviceUuid}
          own={own}
          images={images}
          otherImage={otherImage}
          lanActive={lanActive}
          onZoom={onZoom}
        />
      ) : (
        <span className="feed-bullet" aria-hidden="true" />
      )}
      <div className="feed-main">
        <div className="feed-text" title={text}>
          {text}
        </div>
        <div className="feed-meta">
          {chip && <span className="feed-chip">{chip}</span>}
          {path && camera && <span className="feed-camera">{camera}</span>}
          <span className="feed-time">
            {dtStore.formatDate(when)} {path ? t('feed_local_time') + ' ' : ''}
            {dtStore.formatShortTime(when)}
            {path ? ' ' + dtStore.zoneAbbreviation(when) : ''}
          </span>
        </div>
      </div>
      <div className="feed-actions">
        <FeedRowActions entry={entry} onPlay={onPlay} />
        {own && id !== null && (
          <button
            type="button"
            className={`feed-seen${seen ? ' is-seen' : ''}`}
            aria-pressed={seen}
            onClick={() => void feed.markSeen(id, !seen)}
          >
            <Icon name={seen ? 'check' : 'eye'} size={14} />
            {t(seen ? 'feed_seen' : 'feed_unseen')}
          </button>
        )}
      </div>
    </div>
  );
});

// The small variant of a snapshot when there is one and the road is slow, the full picture
// otherwise; a picture that does not arrive, or that the engine cannot show, gives way to the
// brand sign instead of a broken image.
function Thumb({
  path,
  uuid,
  own,
  images,
  otherImage,
  lanActive,
  onZoom,
}: {
  path: string;
  uuid?: string;
  own: boolean;
  images: EventImages;
  otherImage: (uuid: string, path: string) => Promise<string | null>;
  lanActive: boolean;
  onZoom: (shown: string, full?: Promise<string | null>) => void;
}) {
  const { brandStore } = useStores();
  const [shown, setShown] = useState<{ key: string; url: string | null; small: boolean } | null>(
    null,
  );
  const local = own || !uuid;
  const load = useMemo(
    () =>
      (p: string): Promise<string | null> =>
        local || !uuid ? images.get(p) : otherImage(uuid, p),
    [local, images, otherImage, uuid],
  );
  const small = lanActive ? null : thumbVariant(path);
  const key = `${uuid ?? ''}|${path}`;
  useEffect(() => {
    let alive = true;
    const run = async () => {
      const s = small ? await load(small).catch(() => null) : null;
      if (s) return { url: s, small: true };
      return { url: await load(path).catch(() => null), small: false };
    };
    void run().then((r) => alive && setShown({ key, ...r }));
    return () => {
      alive = false;
    };
  }, [key, path, small, load]);
  const current = shown?.key === key ? shown : null;
  const failed = () => {
    if (local) images.forget(current?.small && small ? small : path);
    setShown({ key, url: null, small: false });
  };
  if (current && current.url === null)
    return (
      <span className="feed-thumb is-missing" title={t('feed_snapshot_unavailable')}>
        <img src={brandStore.sign} alt={t('feed_snapshot_unavailable')} />
      </span>
    );
  const url = current?.url;
  return (
    <button
      type="button"
      className="feed-thumb"
      disabled={!url}
      onClick={() => url && onZoom(url, current.small ? load(path) : undefined)}
      aria-label={t('feed_snapshot_open')}
    >
      {url ? <img src={url} alt="" onError={failed} /> : <Spinner size={16} />}
    </button>
  );
}

// The zoomed snapshot: what the row showed, replaced by the full picture once it arrives.
function Zoom({
  shown,
  full,
  onClose,
}: {
  shown: string;
  full?: Promise<string | null>;
  onClose: () => void;
}) {
  const [better, setBetter] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    void full?.then((u) => alive && u && setBetter(u));
    return () => {
      alive = false;
    };
  }, [full]);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  return (
    <div className="feed-zoom" role="dialog" aria-label={t('feed_zoom_close')} onClick={onClose}>
      <img src={better ?? shown} alt="" />
    </div>
  );
}

function clipTitle(entry: FeedEntry, camera: string): string {
  const type = typeLabel(noticeType(entry.payload));
  return camera ? t('feed_clip_title', { camera, type }) : type;
}
