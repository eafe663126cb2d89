import { observer } from 'mobx-react-lite';
import { useEffect, useState, type ReactNode } from 'react';
import { t } from '../../core/i18n';
import { log } from '../../core/log';
import type { LocalDevice } from '../../core/native';
import { openExternal } from '../../core/shell/external';
import { useStores } from '../../core/stores/context';
import { Dialog } from '../../core/ui/Dialog';
import { Icon } from '../../core/ui/Icon';
import { Button, Spinner, TextField } from '../../core/ui/kit';
import { fromUtf8 } from '../../link/bytes';
import { useLink } from '../../link/context';
import { addressOf } from '../devices/rules';
import { PairingFlow, type PairAnswer } from './pairingFlow';

function jsonObject(text: string): Record<string, unknown> | null {
  try {
    const v: unknown = JSON.parse(text);
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

const isWebUrl = (url: string) => /^https?:\/\//i.test(url.trim());

function PasswordField({
  label,
  value,
  onChange,
  autoFocus,
  autoComplete,
}: {
  label: string;
  value: string;
  onChange(v: string): void;
  autoFocus?: boolean;
  autoComplete: string;
}) {
  const [shown, setShown] = useState(false);
  return (
    <TextField
      label={label}
      type={shown ? 'text' : 'password'}
      value={value}
      autoFocus={autoFocus}
      autoComplete={autoComplete}
      onChange={(e) => onChange(e.target.value)}
      trailing={
        <button
          type="button"
          className="icon-btn"
          aria-label={t(shown ? 'auth_hide_password' : 'auth_show_password')}
          onClick={() => setShown((s) => !s)}
        >
          <Icon name={shown ? 'eyeOff' : 'eye'} size={18} />
        </button>
      }
    />
  );
}

// Links a found appliance to the account: sign in on the appliance, change its factory
// password when it asks, unlink it from another account, then confirm in the browser.
export const PairingDialog = observer(function PairingDialog({
  device,
  onClose,
  onDone,
}: {
  device: LocalDevice;
  onClose(): void;
  onDone(): void;
}) {
  const { toastStore } = useStores();
  const { localConnection } = useLink();
  const address = addressOf(device);
  const label = device.txt?.device_id || device.name;
  const [flow] = useState(
    () =>
      new PairingFlow({
        label,
        request: async (method, path, body, bearer): Promise<PairAnswer> => {
          const headers: Record<string, string> = {};
          if (body) headers['Content-Type'] = 'application/json';
          if (bearer) headers.Authorization = `Bearer ${bearer}`;
          const res = await localConnection.rawRequest(
            method,
            `http://${address}${path}`,
            headers,
            body ? new TextEncoder().encode(JSON.stringify(body)) : null,
          );
          return { status: res.status, body: jsonObject(fromUtf8(res.bytes)) };
        },
        openUrl: (url) => {
          if (!isWebUrl(url)) return false;
          openExternal(url);
          return true;
        },
        toast: (text, type, ms) => toastStore.show(text, type, ms),
        log,
        text: t,
        timers: {
          setTimeout: (fn, ms) => window.setTimeout(fn, ms),
          clearTimeout: (h) => window.clearTimeout(h as number),
          now: () => Date.now(),
        },
      }),
  );
  useEffect(() => () => flow.close(), [flow]);
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [newPassword, setNewPassword] = useState('');
  const [confirm, setConfirm] = useState('');

  // The new password goes into the login field, so a later return to the login step has it.
  useEffect(() => {
    if (flow.password && flow.password !== password && flow.step !== 'login')
      setPassword(flow.password);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [flow.password]);

  const close = () => {
    flow.close();
    onClose();
  };

  let body: ReactNode;
  let footer: ReactNode;
  switch (flow.step) {
    case 'login': {
      const canContinue = !flow.busy && !!username && !!password;
      const submit = () => canContinue && void flow.continueLogin(username, password);
      body = (
        <form
          className="pair-form"
          id="pair-login"
          onSubmit={(e) => {
            e.preventDefault();
            submit();
          }}
        >
          <p className="pair-hint">{t('dev_pair_login_hint')}</p>
          <TextField
            label={t('loc_username_placeholder')}
            value={username}
            autoFocus
            autoComplete="username"
            onChange={(e) => setUsername(e.target.value)}
          />
          <PasswordField
            label={t('dev_byip_password')}
            value={password}
            autoComplete="current-password"
            onChange={setPassword}
          />
          <button
            type="button"
            className="pair-link"
            onClick={() => {
              openExternal(`http://${address}/mobile`);
              close();
            }}
          >
            {t('dev_pair_browser_fallback')}
          </button>
        </form>
      );
      footer = (
        <>
          <Button variant="secondary" onClick={close}>
            {t('camera_rule_timecancel')}
          </Button>
          <Button type="submit" form="pair-login" busy={flow.busy} disabled={!canContinue}>
            {t('dev_pair_continue')}
          </Button>
        </>
      );
      break;
    }
    case 'password':
      body = (
        <form
          className="pair-form"
          id="pair-password"
          onSubmit={(e) => {
            e.preventDefault();
            if (!flow.busy) void flow.changePassword(newPassword, confirm);
          }}
        >
          <p className="pair-hint">{t('dev_pair_pw_required')}</p>
          <PasswordField
            label={t('dev_pair_pw_new')}
            value={newPassword}
            autoFocus
            autoComplete="new-password"
            onChange={setNewPassword}
          />
          <PasswordField
            label={t('dev_pair_pw_confirm')}
            value={confirm}
            autoComplete="new-password"
            onChange={setConfirm}
          />
        </form>
      );
      footer = (
        <>
          <Button variant="secondary" onClick={close}>
            {t('camera_rule_timecancel')}
          </Button>
          <Button
            type="submit"
            form="pair-password"
            busy={flow.busy}
            disabled={!newPassword || !confirm}
          >
            {t('dev_pair_pw_save')}
          </Button>
        </>
      );
      break;
    case 'already':
      body = <p className="pair-hint">{t('dev_pair_already_info')}</p>;
      footer = (
        <>
          <Button variant="secondary" onClick={close}>
            {t('camera_rule_timecancel')}
          </Button>
          <Button variant="danger" busy={flow.busy} onClick={() => void flow.unlink()}>
            {t('dev_pair_unlink')}
          </Button>
        </>
      );
      break;
    case 'authorize':
      body = (
        <div className="pair-wait">
          <p>{t('dev_pair_wait_text')}</p>
          {flow.userCode && (
            <p className="pair-code">{t('dev_pair_code', { code: flow.userCode })}</p>
          )}
          <p className="pair-waiting" role="status">
            <Spinner size={18} /> {t('dev_pair_waiting')}
          </p>
        </div>
      );
      footer = (
        <>
          <Button variant="secondary" onClick={close}>
            {t('camera_rule_timecancel')}
          </Button>
          <Button variant="secondary" onClick={() => flow.reopen()}>
            {t('dev_pair_reopen')}
          </Button>
        </>
      );
      break;
    case 'done':
      body = (
        <p className="pair-done" role="status">
          <Icon name="check" size={22} /> {t('dev_pair_done_text', { name: label })}
        </p>
      );
      footer = (
        <Button
          onClick={() => {
            flow.close();
            onDone();
          }}
        >
          {t('dev_search_ok')}
        </Button>
      );
      break;
  }

  return (
    <Dialog
      title={t('dev_pair_title', { name: label })}
      onClose={close}
      footer={footer}
      width={440}
    >
      <div className="pair-body" data-step={flow.step}>
        {body}
        {flow.error && (
          <p className="form-error" role="alert">
            {flow.error}
          </p>
        )}
      </div>
    </Dialog>
  );
});
