import { observer } from 'mobx-react-lite';
import { useEffect, useState } from 'react';
import { t } from '../../core/i18n';
import { callNative, hasNative } from '../../core/native';
import { Button, Spinner, TextField } from '../../core/ui/kit';
import type { LocalConnection } from '../../link/localConnection';
import { LocalPanelModel, type Discover, type ShowToast } from '../../link/localPanel';

// Without the native search there is nothing to find; the form still works by address.
const discover: Discover = (ms) =>
  hasNative('DiscoverLocalDevices') ? callNative('DiscoverLocalDevices', ms) : Promise.resolve([]);

// The LAN road of this appliance: its badge when active, else one button that restores a
// saved login or hands the cloud sign-in over, and otherwise opens a small login form.
export const LocalPanel = observer(function LocalPanel({
  uuid,
  serial,
  local,
  toast,
}: {
  uuid: string;
  serial: string;
  local: LocalConnection;
  toast: ShowToast;
}) {
  // Keyed by appliance where used, so the model starts afresh for each one.
  const [model] = useState(() => new LocalPanelModel(local, uuid, serial, discover, toast));
  const [busy, setBusy] = useState<'connect' | 'scan' | null>(null);
  const [show, setShow] = useState(false);
  useEffect(() => {
    void model.detect();
    return () => model.dispose();
  }, [model]);

  const run = (what: 'connect' | 'scan', action: () => Promise<void>) => {
    setBusy(what);
    void action().finally(() => setBusy(null));
  };

  if (model.active) {
    return (
      <div className="loc-panel">
        <span className="loc-pill">
          {t('loc_badge')} · {local.ip}
        </span>
        <Button size="sm" variant="ghost" onClick={() => model.useCloud()}>
          {t('loc_use_cloud')}
        </Button>
        <Button size="sm" variant="ghost" onClick={() => void model.forget()}>
          {t('loc_forget')}
        </Button>
      </div>
    );
  }

  if (!model.formOpen) {
    return (
      <div className="loc-panel">
        <Button
          size="sm"
          variant="secondary"
          busy={busy === 'connect'}
          disabled={busy !== null}
          onClick={() => run('connect', () => model.connectLocally())}
        >
          {t('loc_connect_locally')}
        </Button>
      </div>
    );
  }
  const connecting = model.session.connecting;
  return (
    <form
      className="loc-form"
      onSubmit={(e) => {
        e.preventDefault();
        void model.submit();
      }}
    >
      <TextField
        label={t('loc_appliance_ip')}
        placeholder="192.168.1.100"
        value={model.address}
        onChange={(e) => model.setAddress(e.target.value)}
        trailing={
          <button
            type="button"
            className="field-toggle"
            disabled={busy === 'scan'}
            onClick={() => run('scan', () => model.scan())}
          >
            {busy === 'scan' ? <Spinner size={12} /> : t('loc_scan')}
          </button>
        }
      />
      <TextField
        label={t('camera_add_login')}
        placeholder={t('loc_username_placeholder')}
        value={model.username}
        onChange={(e) => model.setUsername(e.target.value)}
      />
      <TextField
        label={t('loc_password')}
        type={show ? 'text' : 'password'}
        value={model.password}
        onChange={(e) => model.setPassword(e.target.value)}
        trailing={
          <button
            type="button"
            className="field-toggle"
            onClick={() => setShow((s) => !s)}
            aria-label={show ? t('auth_hide_password') : t('auth_show_password')}
          >
            {show ? t('net_hide') : t('net_show')}
          </button>
        }
      />
      <Button type="submit" size="sm" busy={connecting} disabled={!model.canSubmit}>
        {t('device_connect')}
      </Button>
      <Button type="button" size="sm" variant="ghost" onClick={() => model.openForm(false)}>
        {t('camera_rule_timecancel')}
      </Button>
      {connecting && (
        <span className="loc-busy">
          <Spinner size={14} /> {t('loc_connecting')}
        </span>
      )}
      {local.lastError && !connecting && <p className="form-error loc-error">{local.lastError}</p>}
      <p className="loc-note">
        {t('loc_note_1')} <strong>{t('loc_note_local')}</strong> {t('loc_note_2')}
      </p>
    </form>
  );
});
