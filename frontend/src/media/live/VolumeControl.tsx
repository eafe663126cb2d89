import { t } from '../../core/i18n';

export interface Volume {
  muted: boolean;
  volume: number;
}

// Unmuting at zero would play nothing: it comes back at half volume.
export function toggleMute(v: Volume): Volume {
  if (!v.muted) return { ...v, muted: true };
  return { muted: false, volume: v.volume === 0 ? 0.5 : v.volume };
}

// Moving the slider is a wish to hear at that level; zero is the same as mute.
export function setLevel(level: number): Volume {
  const volume = Math.min(1, Math.max(0, level));
  return { volume, muted: volume === 0 };
}

const speaker = 'M4 9h4l5-4v14l-5-4H4z';

export function VolumeControl({
  value,
  onChange,
}: {
  value: Volume;
  onChange: (v: Volume) => void;
}) {
  const silent = value.muted || value.volume === 0;
  return (
    <div className="volume">
      <button
        type="button"
        className="tile-btn"
        aria-label={silent ? t('live_unmute') : t('live_mute')}
        title={silent ? t('live_unmute') : t('live_mute')}
        onClick={(e) => {
          e.stopPropagation();
          onChange(toggleMute(value));
        }}
      >
        <svg viewBox="0 0 24 24" width="16" height="16" aria-hidden="true">
          <path d={speaker} fill="currentColor" />
          {silent ? (
            <path d="M16 9l5 6M21 9l-5 6" stroke="currentColor" strokeWidth="2" />
          ) : (
            <path d="M16.5 8.5a5 5 0 010 7" stroke="currentColor" strokeWidth="2" fill="none" />
          )}
        </svg>
      </button>
      <input
        type="range"
        min={0}
        max={1}
        step={0.05}
        aria-label={t('live_volume')}
        value={value.muted ? 0 : value.volume}
        onClick={(e) => e.stopPropagation()}
        onChange={(e) => onChange(setLevel(Number(e.target.value)))}
      />
    </div>
  );
}
