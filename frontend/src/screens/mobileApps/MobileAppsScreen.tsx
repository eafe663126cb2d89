import { observer } from 'mobx-react-lite';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { paths } from '../../app/routes';
import { t } from '../../core/i18n';
import { warn } from '../../core/log';
import { openExternal } from '../../core/shell/external';
import { ScreenHeader } from '../../core/shell/ScreenHeader';
import { useStores } from '../../core/stores/context';
import { Dialog } from '../../core/ui/Dialog';
import { Button, Card, Pill, Spinner, TextField } from '../../core/ui/kit';
import { useLink } from '../../link/context';
import { ApplianceFrame } from '../applianceFrame/ApplianceFrame';
import { useChosenApplianceName, type ApplianceHandle } from '../applianceFrame/useAppliance';
import {
  applianceName,
  isDesktopSession,
  isWebAddress,
  loginFailure,
  mobileStateOf,
  type AppSession,
  type MobileState,
} from './appSessions';
import './mobileApps.css';

export const MobileAppsScreen = observer(function MobileAppsScreen() {
  const name = useChosenApplianceName();
  const navigate = useNavigate();
  return (
    <div className="screen">
      <ScreenHeader
        breadcrumb={{ label: t('sys_title'), onClick: () => navigate(paths.System) }}
        title={t('apps_title')}
        context={name}
      />
      <div className="screen-body apps-body">
        <ApplianceFrame>{(api) => <Apps api={api} />}</ApplianceFrame>
      </div>
    </div>
  );
});

const ok = (status: number) => status >= 200 && status < 300;
const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err));
const detailOf = (status: number, data: unknown) => {
  const d = data && typeof data === 'object' ? (data as Record<string, unknown>) : {};
  return typeof d['detail'] === 'string' ? d['detail'] : `HTTP ${status}`;
};

const Apps = observer(function Apps({ api }: { api: ApplianceHandle }) {
  const {
    applianceConfigStore,
    brandStore,
    confirmStore,
    devicesStore,
    dtStore,
    toastStore,
    userStore,
  } = useStores();
  const { envStore, localConnection } = useLink();
  const { request, uuid } = api;
  const [state, setState] = useState<MobileState | null>(null);
  const [error, setError] = useState('');
  const [loading, setLoading] = useState(false);
  const [busy, setBusy] = useState(false);
  const [renaming, setRenaming] = useState(false);
  const later = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (later.current && clearTimeout(later.current)), []);
  const brand = brandStore.brandName;
  const device = devicesStore.find(uuid);
  const deviceName = applianceName(device?.name ?? '', device?.serial_number ?? '');

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const r = await request('GET', '/api/mobile/state', undefined, undefined, 20000);
      if (!ok(r.status)) throw new Error(detailOf(r.status, r.data));
      setState(mobileStateOf(r.data));
      setError('');
    } catch (err) {
      warn({ 'mobile state failed': errorText(err) });
      setError(t('apps_state_failed', { error: errorText(err) }));
    } finally {
      setLoading(false);
    }
  }, [request]);
  useEffect(() => void load(), [load]);

  const open = (url: string) => {
    if (isWebAddress(url)) openExternal(url);
    else toastStore.show(t('apps_bad_link'), 'danger', 4000);
  };

  const logIn = async () => {
    setBusy(true);
    try {
      const r = await request('GET', '/api/mobile/login?source=wui', undefined, undefined, 30000);
      const url = (r.data as { url?: unknown } | null)?.url;
      if (!ok(r.status) || typeof url !== 'string') throw new Error(loginFailure(r.status, r.data));
      if (!isWebAddress(url)) {
        toastStore.show(t('apps_bad_link'), 'danger', 4000);
        return;
      }
      openExternal(url);
      toastStore.show(t('apps_finish_in_browser'), 'primary', 4000);
    } catch (err) {
      toastStore.show(t('apps_login_failed', { error: errorText(err) }), 'danger', 3500);
    } finally {
      setBusy(false);
    }
  };

  const logOut = async () => {
    if (
      !(await confirmStore.ask(t('apps_log_out_ask', { brand }), {
        danger: true,
        okLabel: t('apps_log_out'),
      }))
    )
      return;
    try {
      const r = await request('POST', '/api/mobile/logout', { source: 'wui' }, undefined, 20000);
      if (!ok(r.status)) throw new Error(detailOf(r.status, r.data));
      toastStore.show(t('apps_logged_out'), 'success', 2000);
      later.current = setTimeout(() => void load(), 2000);
    } catch (err) {
      toastStore.show(t('apps_logout_failed', { error: errorText(err) }), 'danger', 3500);
    }
  };

  const terminate = async (s: AppSession) => {
    const ip = s.ip ? ` (IP: ${s.ip})` : '';
    const question = `${t('apps_terminate_ask', { name: s.name || t('apps_this_device'), ip })}\n\n${t('apps_terminate_loses')}`;
    if (!(await confirmStore.ask(question, { danger: true, okLabel: t('apps_terminate') }))) return;
    try {
      const r = await request('POST', '/api/mobile/session/terminate', {
        registration_id: s.registrationId,
      });
      if (!ok(r.status)) throw new Error(detailOf(r.status, r.data));
      void load();
    } catch (err) {
      toastStore.show(t('apps_terminate_failed', { error: errorText(err) }), 'danger', 3500);
    }
  };

  if (!state)
    return error ? (
      <div className="apps-error">
        <p className="form-error" role="alert">
          {error}
        </p>
        <Button variant="secondary" busy={loading} onClick={() => void load()}>
          {t('apps_refresh')}
        </Button>
      </div>
    ) : (
      <div className="state" role="status">
        <Spinner size={28} />
        <p className="state-hint">{t('common_loading')}</p>
      </div>
    );

  if (!state.linked)
    return (
      <Card className="apps-card">
        <p className="apps-intro">{t('apps_link_intro', { brand })}</p>
        {error && <p className="form-error">{error}</p>}
        <div className="apps-actions">
          <Button busy={busy} onClick={() => void logIn()}>
            {t('apps_log_in')}
          </Button>
          <Button variant="secondary" busy={loading} onClick={() => void load()}>
            {t('apps_refresh')}
          </Button>
        </div>
      </Card>
    );

  const mobile = state.sessions.filter((s) => !isDesktopSession(s));
  const desktop = state.sessions.filter(isDesktopSession);
  const lan = localConnection.isActiveFor(uuid);
  const accountUrl =
    applianceConfigStore.accountUrl ??
    `${envStore.config.KEYCLOAK_URL.replace(/\/+$/, '')}/realms/${encodeURIComponent(envStore.config.KEYCLOAK_REALM)}/account/`;
  const sessionRow = (s: AppSession) => (
    <li key={s.registrationId || s.name} className="apps-row">
      <div className="apps-text">
        <strong>{s.name || s.registrationId}</strong>
        <span className="apps-sub">
          {s.ip && `${t('apps_ip')} ${s.ip}`}
          {s.ip && s.lastLogin && ' · '}
          {s.lastLogin && `${t('apps_session')} ${dtStore.formatDateTime(s.lastLogin)}`}
        </span>
      </div>
      <Button variant="secondary" size="sm" onClick={() => void terminate(s)}>
        {t('apps_terminate')}
      </Button>
    </li>
  );
  return (
    <>
      <Card className="apps-card">
        <div className="apps-account">
          <strong className="apps-email">{state.email}</strong>
          <span className="apps-sub">
            {t('apps_connected_count', { count: state.sessions.length })}
          </span>
        </div>
        <div className="apps-actions">
          <Button variant="ghost" size="sm" onClick={() => open(accountUrl)}>
            {t('apps_id_profile', { brand })}
          </Button>
          <Button variant="ghost" size="sm" onClick={() => setRenaming(true)}>
            {t('apps_rename')}
          </Button>
          <Button variant="ghost" size="sm" onClick={() => void logOut()}>
            {t('apps_log_out')}
          </Button>
          <Button variant="secondary" size="sm" busy={loading} onClick={() => void load()}>
            {t('apps_refresh')}
          </Button>
        </div>
      </Card>
      <Card className="apps-card" title={t('apps_mobile')}>
        {mobile.length === 0 ? (
          <p className="apps-sub">{t('apps_no_mobile', { brand })}</p>
        ) : (
          <ul className="apps-list">{mobile.map(sessionRow)}</ul>
        )}
      </Card>
      <Card className="apps-card" title={t('apps_desktop')}>
        <ul className="apps-list">
          <li className="apps-row">
            <div className="apps-text">
              <strong>{t('apps_this_computer')}</strong>
              <span className="apps-sub">
                {t('apps_account')} {userStore.email} · {t('apps_connection')}{' '}
                {lan ? t('apps_local_network', { ip: localConnection.ip }) : t('apps_cloud_relay')}{' '}
                · {t('apps_appliance')} {deviceName}
              </span>
            </div>
            <Pill tone="success">{t('apps_active')}</Pill>
          </li>
          {desktop.map(sessionRow)}
        </ul>
      </Card>
      {renaming && (
        <RenameDialog
          initial={deviceName}
          api={api}
          onClose={() => setRenaming(false)}
          onDone={() => {
            setRenaming(false);
            void load();
          }}
        />
      )}
    </>
  );
});

function RenameDialog({
  initial,
  api,
  onClose,
  onDone,
}: {
  initial: string;
  api: ApplianceHandle;
  onClose: () => void;
  onDone: () => void;
}) {
  const { toastStore } = useStores();
  const [name, setName] = useState(initial);
  const [busy, setBusy] = useState(false);
  const save = async () => {
    setBusy(true);
    try {
      const r = await api.request('POST', '/api/mobile/rename', { name: name.trim() });
      if (!ok(r.status)) throw new Error(detailOf(r.status, r.data));
      toastStore.show(t('apps_renamed'), 'success', 2000);
      onDone();
    } catch (err) {
      toastStore.show(t('apps_rename_failed', { error: errorText(err) }), 'danger', 3500);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog
      title={t('apps_rename')}
      onClose={onClose}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            {t('usr_cancel')}
          </Button>
          <Button busy={busy} disabled={name.trim() === ''} onClick={() => void save()}>
            {t('usr_save')}
          </Button>
        </>
      }
    >
      <form
        onSubmit={(e) => {
          e.preventDefault();
          if (name.trim() !== '') void save();
        }}
      >
        <TextField
          label={t('apps_rename_label')}
          value={name}
          maxLength={100}
          autoFocus
          onChange={(e) => setName(e.target.value)}
        />
      </form>
    </Dialog>
  );
}
