import { useState } from 'react';
import { t } from '../../core/i18n';
import { Button, Spinner, TextField } from '../../core/ui/kit';
import type { LocalConnection } from '../../link/localConnection';

const ACTIVE_TOAST_MS = 2500;

// The LAN road of this appliance: its badge when active, else one button that restores a
// saved login and otherwise opens a small login form.
export function LocalPanel({
  uuid,
  local,
  toast,
}: {
  uuid: string;
  local: LocalConnection;
  toast: (text: string, kind: 'danger' | 'success', ms: number) => void;
}) {
  // Keyed by appliance where used, so these start afresh for each one.
  const [open, setOpen] = useState(false);
  const [ip, setIp] = useState(() => local.savedSessionFor(uuid)?.ip ?? '');
  const [user, setUser] = useState(() => local.savedSessionFor(uuid)?.username ?? '');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);

  if (local.isActiveFor(uuid)) {
    return (
      <div className="loc-panel">
        <span className="loc-pill">
          {t('loc_badge')} · {local.ip}
        </span>
        <Button
          size="sm"
          variant="ghost"
          onClick={() => {
            local.setPreferRemote(uuid, true);
            local.deactivate();
            toast(t('loc_switched_cloud'), 'success', 2500);
          }}
        >
          {t('loc_use_cloud')}
        </Button>
      </div>
    );
  }

  const connectLocally = async () => {
    setBusy(true);
    try {
      local.setPreferRemote(uuid, false);
      if (await local.tryRestore(uuid)) {
        toast(t('loc_active_toast'), 'success', ACTIVE_TOAST_MS);
        return;
      }
      setOpen(true);
    } finally {
      setBusy(false);
    }
  };

  const login = async () => {
    setBusy(true);
    try {
      local.setPreferRemote(uuid, false);
      if (await local.login(ip.trim(), user.trim(), password, uuid)) {
        setOpen(false);
        setPassword('');
        toast(t('loc_active_toast'), 'success', 3000);
      }
    } finally {
      setBusy(false);
    }
  };

  if (!open) {
    return (
      <div className="loc-panel">
        <Button size="sm" variant="secondary" busy={busy} onClick={() => void connectLocally()}>
          {t('loc_connect_locally')}
        </Button>
      </div>
    );
  }
  return (
    <form
      className="loc-form"
      onSubmit={(e) => {
        e.preventDefault();
        void login();
      }}
    >
      <TextField
        label={t('loc_appliance_ip')}
        placeholder="192.168.1.100"
        value={ip}
        onChange={(e) => setIp(e.target.value)}
      />
      <TextField
        label={t('camera_add_login')}
        placeholder={t('loc_username_placeholder')}
        value={user}
        onChange={(e) => setUser(e.target.value)}
      />
      <TextField
        label={t('loc_password')}
        type="password"
        value={password}
        onChange={(e) => setPassword(e.target.value)}
      />
      <Button
        type="submit"
        size="sm"
        busy={busy}
        disabled={busy || !ip.trim() || !user.trim() || !password}
      >
        {t('device_connect')}
      </Button>
      <Button type="button" size="sm" variant="ghost" onClick={() => setOpen(false)}>
        {t('camera_rule_timecancel')}
      </Button>
      {busy && (
        <span className="loc-busy">
          <Spinner size={14} /> {t('loc_connecting')}
        </span>
      )}
      {local.lastError && !busy && <p className="form-error loc-error">{local.lastError}</p>}
      <p className="loc-note">{t('loc_note')}</p>
    </form>
  );
}
