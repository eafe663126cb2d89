import { observer } from 'mobx-react-lite';
import { useState } from 'react';
import { t, type TranslationKey } from '../../core/i18n';
import { Switch } from '../../core/ui/kit';
import { videoQualityStore } from '../../media/playback/videoQuality';
import { readSwitch, storedSwitches, writeSwitch, type StoredSwitch } from './storedSwitches';

function PrefRow({
  title,
  hint,
  checked,
  disabled,
  onChange,
}: {
  title: TranslationKey;
  hint: TranslationKey;
  checked: boolean;
  disabled?: boolean;
  onChange: (on: boolean) => void;
}) {
  return (
    <div className="pref-row">
      <div className="pref-text">
        <span className="pref-title">{t(title)}</span>
        <span className="pref-hint">{t(hint)}</span>
      </div>
      <Switch label={t(title)} checked={checked} disabled={disabled} onChange={onChange} />
    </div>
  );
}

function useStoredSwitch(sw: StoredSwitch): [boolean, (on: boolean) => void] {
  const [on, setOn] = useState(() => readSwitch(sw));
  return [
    on,
    (next) => {
      writeSwitch(sw, next);
      setOn(next);
    },
  ];
}

// The profile's rows for downloads, the connection road and conferences: all kept on this
// computer and read by the parts that use them.
export const ConnectionPrefs = observer(function ConnectionPrefs() {
  const [turn, setTurn] = useStoredSwitch(storedSwitches.turnServers);
  const [relayOnly, setRelayOnly] = useStoredSwitch(storedSwitches.relayOnly);
  const [noise, setNoise] = useStoredSwitch(storedSwitches.noiseReduction);
  const [ringOwn, setRingOwn] = useStoredSwitch(storedSwitches.ringOwnConferences);
  return (
    <>
      <PrefRow
        title="prof_limit1080"
        hint="prof_limit1080_hint"
        checked={videoQualityStore.limit1080}
        onChange={(on) => videoQualityStore.set(on)}
      />
      <PrefRow
        title="prof_turn"
        hint="prof_turn_hint"
        checked={turn}
        onChange={(on) => {
          // Without relay servers a relay-only connection could never be made.
          if (!on && relayOnly) setRelayOnly(false);
          setTurn(on);
        }}
      />
      <PrefRow
        title="prof_relay_only"
        hint={turn ? 'prof_relay_only_hint' : 'prof_relay_only_needs_turn'}
        checked={relayOnly}
        disabled={!turn}
        onChange={setRelayOnly}
      />
      <PrefRow title="prof_noise" hint="prof_noise_hint" checked={noise} onChange={setNoise} />
      <PrefRow
        title="prof_ring_own"
        hint="prof_ring_own_hint"
        checked={ringOwn}
        onChange={setRingOwn}
      />
    </>
  );
});
