import { observer } from 'mobx-react-lite';
import { useEffect, useRef, useState } from 'react';
import { t } from '../../core/i18n';
import { useStores } from '../../core/stores/context';
import type { CameraRecord } from '../../core/stores/currentDevice';
import { readLocal, removeLocal, writeLocal } from '../../core/storage';
import { Button, EmptyState, Spinner } from '../../core/ui/kit';
import { cameraId, canGoLive } from '../../media/live/camera';
import { LiveTile } from '../../media/live/LiveTile';
import type { LiveStreams } from '../../media/live/liveStreams';
import { CameraCard } from './CameraCard';
import { COLS_KEY, moveCamera, orderCameras, orderKey } from './dashboardModel';
import { IntercomTile } from './IntercomTile';
import { mirrorCamera, type CallView, type InlineCall } from './intercomCall';

/** An intercom call shown inside the grid, and what its tile can do. */
export interface InlineCallPort {
  call: InlineCall;
  view: CallView;
  toggleMute: () => void;
  hangup: () => void;
  openDoor: () => Promise<void>;
  /** The panel's camera is not in the grid: the call moves to its own window. */
  detach: () => void;
}

const LIVE_TOAST_MS = 2500;

interface Props {
  uuid: string;
  cameras: readonly CameraRecord[];
  loading: boolean;
  listError: string | null;
  recordingStatus: Record<string, boolean>;
  liveStreams: LiveStreams;
  linuxEngine: boolean;
  toast: (text: string, kind: 'danger' | 'success', ms: number) => void;
  onRetryList: () => void;
  onToggle: (camera: CameraRecord, field: 'active' | 'is_recording') => Promise<void>;
  onDelete: (camera: CameraRecord) => Promise<void>;
  onSearch: () => void;
  onAddManual: () => void;
  onManage: () => void;
  inline?: InlineCallPort | null;
  confirm: (message: string) => Promise<boolean>;
}

function storedOrder(uuid: string): unknown[] | null {
  try {
    const v: unknown = JSON.parse(readLocal(orderKey(uuid)) ?? 'null');
    return Array.isArray(v) ? v : null;
  } catch {
    return null;
  }
}

export const CameraColumn = observer(function CameraColumn(p: Props) {
  const { liveStreams } = p;
  const [cols, setCols] = useState(() => (readLocal(COLS_KEY) === '2' ? 2 : 3));
  const [enlarged, setEnlarged] = useState<number | null>(null);
  const [reordering, setReordering] = useState(false);
  const [order, setOrder] = useState(() => storedOrder(p.uuid));
  const scroller = useRef<HTMLDivElement>(null);
  useEffect(() => setOrder(storedOrder(p.uuid)), [p.uuid]);

  const cameras = orderCameras(p.cameras, order);
  const inline = p.inline ?? null;
  const inlineCamera = inline ? mirrorCamera(cameras, inline.call) : undefined;
  const inlineId = inlineCamera ? cameraId(inlineCamera) : null;
  const shownHere = (c: CameraRecord) =>
    liveStreams.isLive(cameraId(c)) || cameraId(c) === inlineId;
  // Only once the list is there can a missing camera be told from one still loading.
  const detach = inline && !inlineCamera && !p.loading ? inline.detach : null;
  useEffect(() => {
    detach?.();
  }, [detach]);
  const liveCount = liveStreams.count;
  const local = liveStreams.isLocal;
  const liveHint = local
    ? t('dash_live_hint_local', { limit: String(liveStreams.limit) })
    : t('dash_live_hint_cloud');

  // A tile that is no longer live gives back the large place.
  const large =
    enlarged !== null && (liveStreams.isLive(enlarged) || enlarged === inlineId) && !reordering
      ? enlarged
      : null;

  const goLive = async (camera: CameraRecord, enlarge: boolean) => {
    if (camera.online !== true) {
      p.toast(t('dash_camera_offline'), 'danger', 2000);
      return;
    }
    if (!canGoLive(camera)) {
      p.toast(t('dash_live_no_stream'), 'danger', 3500);
      return;
    }
    const wasEmpty = liveStreams.count === 0;
    const text = await liveStreams.start(camera);
    if (text) {
      p.toast(text, 'danger', LIVE_TOAST_MS);
      return;
    }
    scroller.current?.scrollTo({ top: 0 });
    if (wasEmpty || enlarge) setEnlarged(cameraId(camera));
  };

  // A camera another screen (the event feed) asked to see live, once its card is listed.
  const { liveActionStore } = useStores();
  const pending = liveActionStore.pending;
  useEffect(() => {
    if (!pending || pending.deviceUuid !== p.uuid) return;
    const camera = p.cameras.find((c) => String(c.id) === pending.cameraId);
    if (!camera || !liveActionStore.take(p.uuid)) return;
    void goLive(camera, pending.enlarge);
  });

  const move = (from: number, to: number) => {
    const next = moveCamera(
      cameras.map((c) => c.id),
      from,
      to,
    );
    writeLocal(orderKey(p.uuid), JSON.stringify(next));
    setOrder(next);
  };

  let body;
  if (p.listError && /\b40[13]\b/.test(p.listError)) {
    body = (
      <EmptyState
        icon="lock"
        title={t('dash_no_camera_access')}
        hint={t('dash_no_camera_access_hint')}
        action={<Button onClick={p.onRetryList}>{t('common_retry')}</Button>}
      />
    );
  } else if (p.loading && p.cameras.length === 0) {
    body = (
      <div className="dash-loading">
        <Spinner size={28} label={t('dash_loading_cameras')} />
        <span>{t('dash_loading_cameras')}</span>
      </div>
    );
  } else if (p.cameras.length === 0) {
    body = <EmptyState icon="video" title={t('dash_no_cameras')} />;
  } else {
    const tiles = liveCount + (inlineId !== null && !liveStreams.isLive(inlineId) ? 1 : 0);
    // Live tiles first so that up to nine fit the visible column.
    const live = cameras.filter(shownHere);
    const rest = cameras.filter((c) => !shownHere(c));
    const liveCols = tiles <= 1 ? 1 : tiles <= 4 ? 2 : 3;
    body = (
      <>
        {live.length > 0 && (
          <div
            className={`live-grid live-grid-${liveCols}${large !== null ? ' has-large' : ''}`}
            data-tiles={tiles}
          >
            {live.map((c) => {
              if (inline && cameraId(c) === inlineId)
                return (
                  <IntercomTile
                    key={`call-${String(c.id)}`}
                    call={inline.call}
                    view={inline.view}
                    enlarged={large === inlineId}
                    onToggleEnlarge={() => setEnlarged(large === inlineId ? null : inlineId)}
                    onToggleMute={inline.toggleMute}
                    onHangup={inline.hangup}
                    openDoor={inline.openDoor}
                    confirm={p.confirm}
                    toast={p.toast}
                  />
                );
              const entry = liveStreams.entries.get(cameraId(c));
              if (!entry) return null;
              return (
                <LiveTile
                  key={String(c.id)}
                  entry={entry}
                  camera={c}
                  liveStreams={liveStreams}
                  linuxEngine={p.linuxEngine}
                  enlarged={large === cameraId(c)}
                  onToggleEnlarge={() => setEnlarged(large === cameraId(c) ? null : cameraId(c))}
                  toast={(text, ms) => p.toast(text, 'danger', ms)}
                />
              );
            })}
          </div>
        )}
        <div className={`cam-grid cam-grid-${cols}`}>
          {rest.map((c) => {
            const index = cameras.indexOf(c);
            return (
              <div key={String(c.id)} className="cam-wrap">
                {reordering && (
                  <div className="cam-order">
                    <button
                      type="button"
                      className="tile-btn"
                      disabled={index === 0}
                      onClick={() => move(index, index - 1)}
                      aria-label="‹"
                    >
                      ‹
                    </button>
                    <span>{index + 1}</span>
                    <button
                      type="button"
                      className="tile-btn"
                      disabled={index === cameras.length - 1}
                      onClick={() => move(index, index + 1)}
                      aria-label="›"
                    >
                      ›
                    </button>
                  </div>
                )}
                <CameraCard
                  camera={c}
                  recording={p.recordingStatus[String(c.id)]}
                  liveHint={liveHint}
                  onLive={(enlarge) => void goLive(c, enlarge)}
                  onToggle={(field) => p.onToggle(c, field)}
                  onDelete={() => p.onDelete(c)}
                />
              </div>
            );
          })}
        </div>
      </>
    );
  }

  return (
    <div className="cam-column" ref={scroller}>
      <div className="cam-toolbar">
        <span className="cam-tools">
          <Button
            size="sm"
            variant="secondary"
            title={t('addcam_search_hint')}
            onClick={p.onSearch}
          >
            {t('addcam_search_btn')}
          </Button>
          <Button
            size="sm"
            variant="secondary"
            title={t('addcam_manual_hint')}
            onClick={p.onAddManual}
          >
            {t('addcam_manual_btn')}
          </Button>
        </span>
        <span className="cam-tools">
          {(p.cameras.length > 0 || liveCount > 0) && (
            <Button size="sm" variant="secondary" onClick={p.onManage}>
              {t('dash_manage_cameras')}
            </Button>
          )}
          {p.cameras.length > 1 && (
            <>
              {reordering && order && (
                <Button
                  size="sm"
                  variant="ghost"
                  onClick={() => {
                    removeLocal(orderKey(p.uuid));
                    setOrder(null);
                  }}
                >
                  {t('dash_order_reset')}
                </Button>
              )}
              <Button size="sm" variant="ghost" onClick={() => setReordering((r) => !r)}>
                {reordering ? t('dash_order_done') : t('dash_order_edit')}
              </Button>
              <Button
                size="sm"
                variant="ghost"
                onClick={() => {
                  const next = cols === 3 ? 2 : 3;
                  writeLocal(COLS_KEY, String(next));
                  setCols(next);
                }}
              >
                {cols === 3 ? t('dash_cols_two') : t('dash_cols_three')}
              </Button>
            </>
          )}
        </span>
        {liveCount > 0 && (
          <span className="live-count" title={local ? undefined : t('dash_local_stream_hint')}>
            {t('dash_live_streams')}: {liveCount}/{liveStreams.limit}
            {!local && ` · ${t('dash_remote_one_stream')}`}
          </span>
        )}
      </div>
      {body}
    </div>
  );
});
