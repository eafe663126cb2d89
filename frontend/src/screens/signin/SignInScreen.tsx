import { observer } from 'mobx-react-lite';
import { useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { pageBuild } from '../../core/brand';
import { t } from '../../core/i18n';
import { info, warn } from '../../core/log';
import { useStores } from '../../core/stores/context';
import { openExternal } from '../../core/shell/external';
import { useServiceReveal } from '../../core/shell/useServiceReveal';
import { Button, Pill } from '../../core/ui/kit';
import { Icon } from '../../core/ui/Icon';
import { useLink } from '../../link/context';
import {
  browserSignIn,
  cancelBrowserSignIn,
  passwordGrant,
  tokenEndpoint,
  IdentityError,
  type TokenResponse,
} from '../../link/identity';
import { accountPageUrls } from './accountLinks';
import { browserSignInError, passwordSignInError } from './signInErrors';
import { ServicePasswordDialog } from './ServicePasswordDialog';
import './signin.css';

export const SignInScreen = observer(function SignInScreen() {
  const { appStore, brandStore, userStore } = useStores();
  const { envStore, session } = useLink();
  const navigate = useNavigate();
  const revealed = useServiceReveal();
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [showPassword, setShowPassword] = useState(false);
  const [busy, setBusy] = useState(false);
  const [browserBusy, setBrowserBusy] = useState(false);
  const [error, setError] = useState('');
  const [dialogOpen, setDialogOpen] = useState(false);
  const attempt = useRef(0);

  const finishSignIn = async (tokens: TokenResponse) => {
    const profile = await session.completeSignIn(tokens);
    if (profile) userStore.setUser(profile);
    appStore.setAuth(true);
  };

  const signInWithPassword = async () => {
    const user = username.trim();
    if (user === '' || password === '') {
      setError(t('auth_error_enter_credentials'));
      return;
    }
    setError('');
    setBusy(true);
    const config = envStore.config;
    info({
      'keycloak login': {
        url: tokenEndpoint(config),
        clientId: config.KEYCLOAK_CLIENT_ID,
        username: user,
      },
    });
    try {
      const tokens = await passwordGrant(config, user, password);
      info({ 'keycloak response': { status: 200, ok: true } });
      await finishSignIn(tokens);
    } catch (err) {
      const message = err instanceof Error ? err.message : String(err);
      if (err instanceof IdentityError) {
        let detail: { error?: unknown; error_description?: unknown } = {};
        try {
          detail = JSON.parse(err.body) as typeof detail;
        } catch {
          // not JSON
        }
        info({
          'keycloak response': {
            status: err.status,
            error: detail.error,
            error_description: detail.error_description,
          },
        });
      }
      warn({ 'keycloak direct login failed': message });
      setError(passwordSignInError(message));
    } finally {
      setBusy(false);
    }
  };

  const signInWithBrowser = async () => {
    const mine = ++attempt.current;
    setError('');
    setBusy(true);
    setBrowserBusy(true);
    const config = envStore.config;
    info({
      'keycloak authorize': {
        url: config.KEYCLOAK_URL,
        realm: config.KEYCLOAK_REALM,
        clientId: config.KEYCLOAK_CLIENT_ID,
      },
    });
    try {
      const tokens = await browserSignIn(config);
      if (attempt.current !== mine) return;
      await finishSignIn(tokens);
    } catch (err) {
      if (attempt.current !== mine) return;
      const message = err instanceof Error ? err.message : String(err);
      warn({ 'keycloak browser login failed': message });
      setError(browserSignInError(message) ?? '');
    } finally {
      if (attempt.current === mine) {
        setBusy(false);
        setBrowserBusy(false);
      }
    }
  };

  const cancelBrowser = () => {
    attempt.current++;
    cancelBrowserSignIn().catch(() => undefined);
    setBusy(false);
    setBrowserBusy(false);
    setError('');
  };

  const openService = () => {
    if (appStore.serviceUnlocked) navigate('/connections');
    else setDialogOpen(true);
  };

  const links = accountPageUrls(envStore.config);
  const version = t('brand_version_label', { version: brandStore.version, build: pageBuild });

  return (
    <div className="auth">
      <main className="auth-main">
        <div className="auth-panel">
          <img className="auth-logo" src={brandStore.logoDark} alt={brandStore.appName} />
          <h1 className="auth-title">
            {t('auth_welcome_to')}
            <br />
            {brandStore.appName}!
          </h1>
          <p className="auth-subtitle">{t('auth_sign_in_with')}</p>
          <form
            className="auth-form"
            noValidate
            onSubmit={(e) => {
              e.preventDefault();
              void signInWithPassword();
            }}
          >
            <label className="auth-field">
              <span className="auth-label">{t('auth_email_label')}</span>
              <input
                className="auth-input"
                type="text"
                name="username"
                autoComplete="username"
                autoCapitalize="off"
                autoCorrect="off"
                spellCheck={false}
                placeholder={t('login_username_placeholder')}
                value={username}
                disabled={busy}
                onChange={(e) => setUsername(e.target.value)}
              />
            </label>
            <label className="auth-field">
              <span className="auth-label">{t('auth_password_label')}</span>
              <span className="auth-input-wrap">
                <input
                  className="auth-input"
                  type={showPassword ? 'text' : 'password'}
                  name="password"
                  autoComplete="current-password"
                  placeholder={t('login_password_placeholder')}
                  value={password}
                  disabled={busy}
                  onChange={(e) => setPassword(e.target.value)}
                />
                <button
                  type="button"
                  className="auth-reveal"
                  tabIndex={-1}
                  title={showPassword ? t('auth_hide_password') : t('auth_show_password')}
                  onClick={() => setShowPassword((v) => !v)}
                >
                  <Icon name={showPassword ? 'eyeOff' : 'eye'} size={16} />
                  {showPassword ? t('net_hide') : t('net_show')}
                </button>
              </span>
            </label>
            <Button
              type="submit"
              size="lg"
              className="auth-submit"
              busy={busy && !browserBusy}
              disabled={busy}
              iconAfter="arrowRight"
            >
              {t('login_enter')}
            </Button>
            {browserBusy ? (
              <Button variant="ghost" className="auth-secondary" onClick={cancelBrowser}>
                {t('auth_cancel_browser_signin')}
              </Button>
            ) : (
              <Button
                variant="ghost"
                className="auth-secondary"
                title={t('auth_browser_signin_hint')}
                disabled={busy}
                onClick={() => void signInWithBrowser()}
              >
                {t('auth_sign_in_via_browser')}
              </Button>
            )}
            <div className="auth-error" role="alert" aria-live="assertive">
              {browserBusy && !error ? (
                <span className="auth-waiting">{t('auth_browser_waiting')}</span>
              ) : (
                error
              )}
            </div>
          </form>
          <div className="auth-links">
            <button type="button" className="auth-link" onClick={() => openExternal(links.remind)}>
              {t('remind_link')}
            </button>
            <span>
              {t('register_prompt')}{' '}
              <button
                type="button"
                className="auth-link"
                onClick={() => openExternal(links.register)}
              >
                {t('register_link')}
              </button>
            </span>
          </div>
        </div>
        <footer className="auth-footer">
          <span>{brandStore.appName}</span>
          <span className="auth-dot" aria-hidden="true">
            ·
          </span>
          <span>{version}</span>
          {revealed && (
            <button
              type="button"
              className="auth-service"
              title="Connection diagnostics and service tools · password required"
              onClick={openService}
            >
              Advanced settings <Pill tone="accent">SERVICE</Pill>
            </button>
          )}
        </footer>
      </main>
      <aside className="auth-art" aria-hidden="true">
        <div className="auth-art-glow" />
        <img className="auth-art-mark" src={brandStore.sign} alt="" />
        <h2 className="auth-art-title">{t('auth_art_title')}</h2>
        <p className="auth-art-text">{t('auth_art_text')}</p>
      </aside>
      {dialogOpen && (
        <ServicePasswordDialog
          onClose={() => setDialogOpen(false)}
          onUnlocked={() => {
            appStore.setServiceUnlocked(true);
            setDialogOpen(false);
            navigate('/connections');
          }}
        />
      )}
    </div>
  );
});
