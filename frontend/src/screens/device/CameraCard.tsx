import { useState } from 'react';
import { t } from '../../core/i18n';
import { Button, Spinner, Switch } from '../../core/ui/kit';
import { canGoLive, cameraName } from '../../media/live/camera';
import type { CameraRecord } from '../../core/stores/currentDevice';

interface Props {
  camera: CameraRecord;
  recording: boolean | undefined;
  liveHint: string;
  onLive: (enlarge: boolean) => void;
  onToggle: (field: 'active' | 'is_recording') => Promise<void>;
  onDelete: () => Promise<void>;
}

export function CameraCard({ camera, recording, liveHint, onLive, onToggle, onDelete }: Props) {
  const [busy, setBusy] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const name = cameraName(camera);
  const online = camera.online === true;
  const streamable = canGoLive(camera);
  const image = typeof camera.image === 'string' ? camera.image : '';
  const recWarn = recording === false || (recording === undefined && camera.is_recording === true);
  const toggle = async (field: 'active' | 'is_recording') => {
    if (busy) return;
    setBusy(field);
    try {
      await onToggle(field);
    } finally {
      setBusy(null);
    }
  };
  return (
    <article className="cam-card" data-camera={String(camera.id)}>
      <button
        type="button"
        className="cam-picture"
        disabled={!streamable}
        title={streamable ? liveHint : t('cam_not_streamable')}
        onClick={() => onLive(true)}
      >
        {image ? (
          <img src={image} alt="" />
        ) : (
          <span className="cam-placeholder" aria-hidden="true" />
        )}
        {typeof camera.width === 'number' && typeof camera.height === 'number' && (
          <span className="cam-badge cam-res">
            {camera.width}×{camera.height}
          </span>
        )}
        {streamable && online && <span className="cam-play" aria-hidden="true" />}
        {(recording === true || recWarn) && (
          <span className={`cam-badge cam-rec ${recording === true ? 'ok' : 'warn'}`}>
            {recording !== true && <Spinner size={10} />} REC
          </span>
        )}
      </button>
      <div className="cam-body">
        <div className="cam-head">
          <strong className="cam-name" title={name}>
            {name}
          </strong>
          <span className={`cam-state ${online ? 'on' : 'off'}`}>
            {online ? t('main_online') : t('main_offline')}
          </span>
        </div>
        <div className="cam-switches">
          <Switch
            label={t('cam_detect')}
            checked={camera.active === true}
            disabled={busy !== null}
            onChange={() => void toggle('active')}
          />
          <Switch
            label={t('cam_record')}
            checked={camera.is_recording === true}
            disabled={busy !== null}
            onChange={() => void toggle('is_recording')}
          />
        </div>
        <div className="cam-actions">
          {online && streamable && (
            <Button
              size="sm"
              className="cam-live-btn"
              title={liveHint}
              onClick={() => onLive(false)}
            >
              {t('dash_live_button')}
            </Button>
          )}
          <Button size="sm" variant="ghost" onClick={() => setConfirming(true)}>
            {t('cam_delete')}
          </Button>
        </div>
      </div>
      {confirming && (
        <div className="cam-confirm" role="alertdialog" aria-label={t('cam_delete')}>
          <p>
            {t('cam_delete_confirm_pre')} <strong>{name}</strong>?
          </p>
          <p className="cam-confirm-sub">{t('cam_delete_overlay_sub')}</p>
          <div className="cam-confirm-actions">
            <Button size="sm" variant="secondary" onClick={() => setConfirming(false)}>
              {t('camera_rule_timecancel')}
            </Button>
            <Button
              size="sm"
              variant="danger"
              busy={busy === 'delete'}
              onClick={() => {
                setBusy('delete');
                void onDelete().finally(() => {
                  setBusy(null);
                  setConfirming(false);
                });
              }}
            >
              {t('cam_delete')}
            </Button>
          </div>
        </div>
      )}
    </article>
  );
}
