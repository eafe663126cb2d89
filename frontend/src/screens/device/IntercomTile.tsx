import { useEffect, useRef, useState } from 'react';
import { t } from '../../core/i18n';
import { Spinner } from '../../core/ui/kit';
import { callStatusKey, canMute, type CallView, type InlineCall } from './intercomCall';

interface Props {
  call: InlineCall;
  view: CallView;
  enlarged: boolean;
  onToggleEnlarge: () => void;
  onToggleMute: () => void;
  onHangup: () => void;
  /** Sends the door command; rejects with the reason the user is shown. */
  openDoor: () => Promise<void>;
  confirm: (message: string) => Promise<boolean>;
  toast: (text: string, kind: 'danger' | 'success', ms: number) => void;
}

/** A call with a door panel, in the grid place of the panel's camera. */
export function IntercomTile({ call, view, enlarged, ...p }: Props) {
  const video = useRef<HTMLVideoElement>(null);
  const audio = useRef<HTMLAudioElement>(null);
  const [full, setFull] = useState(false);
  const [opening, setOpening] = useState(false);
  const name = call.deviceName.trim() || t('ic_unknown_device');
  const ended = view.state === 'ended';

  useEffect(() => {
    const stream = ended ? null : view.remote;
    if (video.current) video.current.srcObject = stream;
    if (audio.current) audio.current.srcObject = stream;
  }, [view.remote, ended]);

  useEffect(() => {
    if (!full) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setFull(false);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [full]);

  const door = async () => {
    if (opening || !(await p.confirm(t('ic_open_door_confirm', { name })))) return;
    setOpening(true);
    try {
      await p.openDoor();
      p.toast(t('ic_door_open_sent'), 'success', 3000);
    } catch (err) {
      p.toast(
        t('ic_door_open_failed', { error: err instanceof Error ? err.message : String(err) }),
        'danger',
        4000,
      );
    } finally {
      setOpening(false);
    }
  };

  const classes = ['live-tile', 'ic-tile', `ic-${view.state}`];
  if (enlarged) classes.push('live-tile-large');
  if (full) classes.push('live-tile-full');
  return (
    <div
      className={classes.join(' ')}
      data-call={call.callId || 'outgoing'}
      data-state={view.state}
      onDoubleClick={() => setFull((f) => !f)}
    >
      <video ref={video} muted autoPlay playsInline />
      <audio ref={audio} autoPlay />
      {!view.hasVideo && !ended && (
        <div className="live-overlay">
          <Spinner size={28} label={t(callStatusKey(call, view.state))} />
        </div>
      )}
      {view.error && <div className="live-overlay live-overlay-error">{view.error}</div>}
      <span className="live-chip ic-chip">
        ☏ {name} · {t(callStatusKey(call, view.state))}
      </span>
      <div className="ic-controls">
        <button
          type="button"
          className="ic-btn"
          disabled={!canMute(view.state)}
          aria-pressed={view.muted}
          onClick={p.onToggleMute}
        >
          {view.muted ? t('ic_unmute') : t('ic_mute')}
        </button>
        <button type="button" className="ic-btn" disabled={opening} onClick={() => void door()}>
          {opening ? <Spinner size={12} /> : t('ic_open_door')}
        </button>
        <button
          type="button"
          className="tile-btn ic-enlarge"
          aria-label={enlarged ? t('live_shrink_hint') : t('live_enlarge_hint')}
          title={enlarged ? t('live_shrink_hint') : t('live_enlarge_hint')}
          onClick={p.onToggleEnlarge}
        >
          {enlarged ? '⤡' : '⤢'}
        </button>
        <button type="button" className="ic-btn ic-hangup" onClick={p.onHangup}>
          {t('ic_hangup')}
        </button>
      </div>
    </div>
  );
}
