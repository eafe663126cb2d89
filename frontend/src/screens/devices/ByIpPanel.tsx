import { useState } from 'react';
import { deviceDisplayName } from '../../core/deviceName';
import { t } from '../../core/i18n';
import { info } from '../../core/log';
import { callNative, hasNative } from '../../core/native';
import type { DeviceRecord } from '../../core/stores/devices';
import { Icon } from '../../core/ui/Icon';
import { Button, TextField } from '../../core/ui/kit';
import type { IdentifyResult, LocalConnection } from '../../link/localConnection';
import { isPlainIPv4 } from './rules';

type Found = Extract<IdentifyResult, { ok: true }> & { match: DeviceRecord | undefined };

type PanelState =
  | { kind: 'idle' }
  | { kind: 'probing' }
  | { kind: 'identifying' }
  | { kind: 'creds'; detail: string }
  | { kind: 'found'; found: Found }
  | { kind: 'error'; message: string };

// Reaching one appliance by its address: is something there, which appliance is it, and is
// it one of the account's or a new one to link.
export function ByIpPanel({
  devices,
  local,
  onClose,
  onOpen,
  onPair,
}: {
  devices: readonly DeviceRecord[];
  local: LocalConnection;
  onClose(): void;
  onOpen(uuid: string): void;
  onPair(address: string): void;
}) {
  const [address, setAddress] = useState('');
  const [state, setState] = useState<PanelState>({ kind: 'idle' });
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [showPassword, setShowPassword] = useState(false);
  const busy = state.kind === 'probing' || state.kind === 'identifying';

  const identify = async (ip: string, credentials?: { username: string; password: string }) => {
    setState({ kind: 'identifying' });
    const r = await local.identifyAppliance(ip, credentials);
    info({
      'connect by IP: identify': {
        ip,
        ok: r.ok,
        ...(r.ok ? { serial: r.serial } : { reason: r.reason, detail: r.detail }),
      },
    });
    if (r.ok) {
      const match = devices.find(
        (d) => (d.serial_number ?? '').toLowerCase() === r.serial.toLowerCase(),
      );
      setState({ kind: 'found', found: { ...r, match } });
    } else if (r.reason === 'cloud' || r.reason === 'auth') {
      setState({ kind: 'creds', detail: r.detail });
    } else if (r.reason === 'unreachable') {
      setState({ kind: 'error', message: t('dev_byip_unreachable', { ip }) });
    } else {
      setState({ kind: 'error', message: t('dev_byip_info_failed', { detail: r.detail }) });
    }
  };

  const check = async () => {
    const ip = address.trim();
    if (!isPlainIPv4(ip)) {
      setState({ kind: 'error', message: t('dev_byip_invalid') });
      return;
    }
    if (!hasNative('ScanSubnet')) {
      setState({ kind: 'error', message: t('dev_search_unavailable') });
      return;
    }
    setState({ kind: 'probing' });
    try {
      const hits = await callNative('ScanSubnet', ip, 2500);
      if (!hits || hits.length === 0) {
        setState({ kind: 'error', message: t('dev_byip_unreachable', { ip }) });
        return;
      }
    } catch (err) {
      setState({ kind: 'error', message: err instanceof Error ? err.message : String(err) });
      return;
    }
    await identify(ip);
  };

  const login = () => void identify(address.trim(), { username, password });

  const adopt = (found: Found) => {
    if (!found.match) return;
    local.adoptSession(address.trim(), found.match.uuid, found.tokens, {
      username: found.username,
      password: found.cloud ? undefined : password,
      cloud: found.cloud,
    });
    onClose();
    onOpen(found.match.uuid);
  };

  const label =
    state.kind === 'probing'
      ? t('dev_byip_probing')
      : state.kind === 'identifying'
        ? t('dev_byip_identifying')
        : t('dev_byip_check');

  return (
    <section className="card byip-panel" aria-label={t('dev_byip_title')}>
      <div className="byip-head">
        <h3 className="card-title">{t('dev_byip_title')}</h3>
        <button type="button" className="icon-btn" aria-label={t('common_close')} onClick={onClose}>
          <Icon name="close" size={18} />
        </button>
      </div>
      <p className="byip-hint">{t('dev_byip_hint')}</p>
      <form
        className="byip-row"
        onSubmit={(e) => {
          e.preventDefault();
          void check();
        }}
      >
        <TextField
          aria-label={t('dev_byip_address')}
          placeholder="192.168.1.50"
          value={address}
          inputMode="decimal"
          onChange={(e) => {
            setAddress(e.target.value);
            setState({ kind: 'idle' });
          }}
        />
        <Button type="submit" busy={busy} disabled={!address.trim()}>
          {label}
        </Button>
      </form>
      {busy && (
        <p className="byip-status" role="status">
          {label}
        </p>
      )}
      {state.kind === 'error' && (
        <p className="form-error" role="alert">
          {state.message}
        </p>
      )}
      {state.kind === 'creds' && (
        <form
          className="byip-creds"
          onSubmit={(e) => {
            e.preventDefault();
            login();
          }}
        >
          <p className="byip-need">
            {t('dev_byip_need_creds')} ({state.detail})
          </p>
          <TextField
            aria-label={t('loc_username_placeholder')}
            placeholder={t('loc_username_placeholder')}
            value={username}
            autoComplete="username"
            onChange={(e) => setUsername(e.target.value)}
          />
          <TextField
            aria-label={t('dev_byip_password')}
            placeholder={t('dev_byip_password')}
            type={showPassword ? 'text' : 'password'}
            value={password}
            autoComplete="current-password"
            onChange={(e) => setPassword(e.target.value)}
            trailing={
              <button
                type="button"
                className="icon-btn"
                aria-label={t(showPassword ? 'auth_hide_password' : 'auth_show_password')}
                onClick={() => setShowPassword((s) => !s)}
              >
                <Icon name={showPassword ? 'eyeOff' : 'eye'} size={18} />
              </button>
            }
          />
          <Button type="submit" disabled={!username || !password}>
            {t('dev_byip_login')}
          </Button>
        </form>
      )}
      {state.kind === 'found' && (
        <div className="byip-found" role="status">
          {state.found.match ? (
            <>
              <p>
                {t('dev_byip_matched', {
                  name: deviceDisplayName(state.found.match),
                  serial: state.found.serial,
                })}
                {state.found.model || state.found.version
                  ? ` · ${[state.found.model, state.found.version ? `v${state.found.version}` : '']
                      .filter(Boolean)
                      .join(' ')}`
                  : ''}
              </p>
              <Button onClick={() => adopt(state.found)}>{t('dev_byip_open')}</Button>
            </>
          ) : (
            <>
              <p>{t('dev_byip_unknown', { serial: state.found.serial })}</p>
              <Button
                onClick={() => {
                  onClose();
                  onPair(address.trim());
                }}
              >
                {t('dev_byip_pair')}
              </Button>
            </>
          )}
        </div>
      )}
    </section>
  );
}
