import { observer } from 'mobx-react-lite';
import { useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { userPatterns } from '../../core/dateTime';
import { fontScales } from '../../core/fontScale';
import { currentLanguage, languageLabel, languages, setLanguage, t } from '../../core/i18n';
import { ScreenHeader } from '../../core/shell/ScreenHeader';
import { displayName, initials } from '../../core/shell/navRules';
import { useServiceReveal } from '../../core/shell/useServiceReveal';
import { useStores } from '../../core/stores/context';
import { Button, Card, Select, Switch } from '../../core/ui/kit';
import { useLink } from '../../link/context';
import { useChosenAppliance } from '../applianceFrame/useAppliance';
import { ConnectionPrefs } from './ConnectionPrefs';
import { LogControls } from './LogControls';
import { UpdateSection } from './UpdateSection';
import './profile.css';

const samePattern = '__same__';

export const ProfileScreen = observer(function ProfileScreen() {
  const { brandStore, confirmStore, dtStore, fontScaleStore, themeStore, userStore } = useStores();
  const { session } = useLink();
  const revealed = useServiceReveal();
  const navigate = useNavigate();
  const applianceChosen = useChosenAppliance() !== null;
  const [leaving, setLeaving] = useState(false);
  const logOut = async () => {
    if (
      !(await confirmStore.ask(t('prof_logout_confirm', { app: brandStore.appName }), {
        okLabel: t('prof_logout'),
      }))
    )
      return;
    setLeaving(true);
    await session.signOut();
  };
  return (
    <div className="screen">
      <ScreenHeader title={t('prof_title')} />
      <div className="screen-body profile-body">
        <Card className="profile-card">
          <span className="avatar profile-avatar" aria-hidden="true">
            {initials(userStore.firstName, userStore.username, userStore.email)}
          </span>
          <div className="profile-who">
            <span className="profile-caption">{t('prof_identity_caption')}</span>
            <strong className="profile-name">
              {displayName(userStore.firstName, userStore.username)}
            </strong>
            <span className="profile-email">{userStore.email}</span>
            {applianceChosen && (
              <span className="profile-cloud-note">
                {t('prof_cloud_note', { brand: brandStore.brandName })}{' '}
                <button type="button" className="profile-link" onClick={() => navigate('/users')}>
                  {t('prof_appliance_account')}
                </button>
              </span>
            )}
          </div>
          <Button variant="secondary" icon="logout" busy={leaving} onClick={() => void logOut()}>
            {t('prof_logout')}
          </Button>
        </Card>
        {revealed && (
          <Card className="profile-service" title="Diagnostics">
            <LogControls />
          </Card>
        )}
        <UpdateSection />
        <Card title={t('prof_preferences')}>
          <div className="pref-row">
            <div className="pref-text">
              <span className="pref-title">{t('prof_dark_theme')}</span>
              <span className="pref-hint">{t('prof_dark_theme_hint')}</span>
            </div>
            <Switch
              label={t('prof_dark_theme')}
              checked={themeStore.isDark}
              onChange={(dark) => themeStore.setTheme(dark ? 'dark' : 'light')}
            />
          </div>
          <ConnectionPrefs />
          <div className="pref-row">
            <div className="pref-text">
              <span className="pref-title">{t('language_title')}</span>
              <span className="pref-hint">{t('prof_language_hint')}</span>
            </div>
            <Select
              value={currentLanguage()}
              options={languages.map((l) => ({ value: l.code, label: languageLabel(l.code) }))}
              onChange={(code) => {
                setLanguage(code);
                window.location.reload();
              }}
            />
          </div>
          <div className="pref-row">
            <div className="pref-text">
              <span className="pref-title">{t('prof_font_size')}</span>
              <span className="pref-hint">{t('prof_font_size_hint')}</span>
            </div>
            <Select
              value={String(fontScaleStore.scale)}
              options={fontScales.map((f) => ({ value: String(f.scale), label: t(f.labelKey) }))}
              onChange={(v) => fontScaleStore.setScale(Number(v))}
            />
          </div>
          <div className="pref-row">
            <div className="pref-text">
              <span className="pref-title">{t('prof_datetime')}</span>
              <span className="pref-hint">{t('prof_datetime_hint')}</span>
            </div>
            <Select
              value={dtStore.appPattern ?? samePattern}
              options={[
                { value: samePattern, label: t('prof_datetime_same') },
                ...userPatterns.map((p) => ({ value: p, label: p })),
              ]}
              onChange={(v) => dtStore.setAppPattern(v === samePattern ? null : v)}
            />
          </div>
        </Card>
      </div>
    </div>
  );
});
