import { observer } from 'mobx-react-lite';
import { useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { pageBuild } from '../../core/brand';
import { builtinLogo } from '../../core/brandImages';
import { buildConfig } from '../../core/buildConfig';
import { fullyTranslated, languageTagKey, languages, t } from '../../core/i18n';
import { info } from '../../core/log';
import { checkServicePassword } from '../../core/servicePassword';
import { ScreenHeader } from '../../core/shell/ScreenHeader';
import { writeLocal } from '../../core/storage';
import { useStores } from '../../core/stores/context';
import { Button, Card, Pill, Select, TextField } from '../../core/ui/kit';
import { useLink } from '../../link/context';
import { resetEnvOverrides, saveEnvOverrides } from '../../link/env';
import { ServicePasswordDialog } from '../signin/ServicePasswordDialog';
import {
  brandOverride,
  colorFields,
  resetBranding,
  serverEdits,
  serverFormOf,
  sourceTypeInput,
  updateBranding,
  type BrandForm,
  type ColorField,
  type ServerForm,
} from './advancedRules';
import './advanced.css';

// A service screen for support staff and resellers: its texts stay English on purpose.
export const AdvancedScreen = observer(function AdvancedScreen() {
  const { appStore } = useStores();
  const navigate = useNavigate();
  return (
    <div className="screen">
      <ScreenHeader
        breadcrumb={
          appStore.isAuth
            ? undefined
            : { label: t('login_enter'), onClick: () => navigate('/login') }
        }
        title="Advanced settings"
      />
      <div className="screen-body advanced-body">
        {appStore.serviceUnlocked ? (
          <>
            <ServerCard />
            <BrandingCard />
          </>
        ) : (
          <ServicePasswordDialog
            onClose={() => navigate(appStore.isAuth ? '/profile' : '/login')}
            onUnlocked={() => appStore.setServiceUnlocked(true)}
          />
        )}
      </div>
    </div>
  );
});

const reload = () => window.location.reload();

const ServerCard = observer(function ServerCard() {
  const { toastStore } = useStores();
  const { envStore } = useLink();
  const config = envStore.config;
  const [form, setForm] = useState<ServerForm>(() => serverFormOf(config));
  const [saving, setSaving] = useState(false);
  const field = (key: keyof ServerForm, label: string, placeholder?: string) => (
    <TextField
      label={label}
      value={form[key]}
      placeholder={placeholder}
      spellCheck={false}
      onChange={(e) =>
        setForm({
          ...form,
          [key]: key === 'WEBRTC_SOURCE_TYPE' ? sourceTypeInput(e.target.value) : e.target.value,
        })
      }
    />
  );
  const save = () => {
    setSaving(true);
    saveEnvOverrides(serverEdits(form, config));
    toastStore.show('Saved. Reloading…', 'success', 1000);
    setTimeout(reload, 600);
  };
  return (
    <Card className="advanced-card">
      <div className="advanced-head">
        <h3 className="card-title">Server settings</h3>
        <Pill tone="accent">SERVICE</Pill>
      </div>
      <div className="advanced-grid">
        {field('KEYCLOAK_URL', 'Keycloak URL')}
        {field('KEYCLOAK_REALM', 'Realm')}
        {field('KEYCLOAK_CLIENT_ID', 'Client ID')}
        {field('URL', 'API URL', buildConfig.cloudApiUrl)}
        {field('URL_WSS', 'WebSocket URL', buildConfig.cloudSocketUrl)}
        {field('WEBRTC_SOURCE_TYPE', 'WebRTC source_type', '1')}
      </div>
      <p className="advanced-note">
        Sent in every WebRTC offer — the appliance user source the token is authorized against: 1 =
        local appliance user (owner and users added on the appliance), 2 = cloud-imported user. The
        app flips this automatically when the appliance rejects the offer, so it rarely needs a
        manual change. Enter -1 to leave the field out of the signaling messages (as the mobile apps
        do).
      </p>
      <div className="advanced-actions">
        <Button
          variant="secondary"
          title="Wipe all stored URL overrides and reload"
          onClick={() => {
            resetEnvOverrides();
            reload();
          }}
        >
          Reset to defaults
        </Button>
        <Button busy={saving} onClick={save}>
          Save &amp; reload
        </Button>
      </div>
    </Card>
  );
});

const colorLabels: Record<ColorField, [string, string]> = {
  accentColor: ['Accent color (sidebar / top bar)', '#1f254e'],
  chromeTextColor: ['Bar text color (top & bottom menu)', '#ffffff'],
  accentColorDark: ['Accent color — dark mode', '#101020'],
  chromeTextColorDark: ['Bar text color — dark mode', '#ffffff'],
  backgroundColor: ['Page background', '#ffffff'],
  surfaceColor: ['Cards & panels', '#ffffff'],
  borderColor: ['Frames & dividers', '#e4e5ea'],
  backgroundColorDark: ['Page background — dark mode', '#181a1b'],
  surfaceColorDark: ['Cards & panels — dark mode', '#1e2557'],
  borderColorDark: ['Frames & dividers — dark mode', '#2b2f45'],
  authBackgroundColor: ['Sign-in page — background', '#1e2557'],
  authAccentColor: ['Sign-in page — gradient highlight', '#4a5490'],
  authTextColor: ['Sign-in page — text', '#ffffff'],
  authMutedTextColor: ['Sign-in page — secondary text', '#d8ddf0'],
};

const colorPlaceholders: Partial<Record<ColorField, string>> = {
  accentColor: '#1f254e (empty = default)',
  chromeTextColor: '#ffffff (empty = default white)',
  accentColorDark: '#101020 (empty = same as light accent / default)',
  chromeTextColorDark: '#ffffff (empty = same as light bar text / default)',
};

const colorNotes: Partial<Record<ColorField, string>> = {
  chromeTextColor:
    'Color of the text/icons on the top and bottom bars — set a dark color if your accent background is light.',
  chromeTextColorDark:
    'Used when the user switches the app to the dark theme (Profile → Appearance). Leave empty to reuse the light-mode colors.',
};

const hexColor = /^#[0-9a-f]{6}$/i;

const BrandingCard = observer(function BrandingCard() {
  const { brandStore, toastStore } = useStores();
  const current = brandStore.fields;
  const [form, setForm] = useState<BrandForm>(
    () =>
      ({
        appName: current.appName,
        version: current.version,
        termsUrl: current.termsUrl,
        privacyUrl: current.privacyUrl,
        releaseNotesUrl: current.releaseNotesUrl,
        defaultLocale: current.defaultLocale,
        logo: 'current',
        ...Object.fromEntries(colorFields.map((k) => [k, current[k]])),
      }) as BrandForm,
  );
  const [password, setPassword] = useState('');
  const [showPassword, setShowPassword] = useState(false);
  const [busy, setBusy] = useState(false);
  const versionLabel = t('brand_version_label', { version: current.version, build: pageBuild });
  const deps = {
    checkPassword: (p: string) => checkServicePassword(p),
    builtinVersion: buildConfig.version,
  };

  const update = async () => {
    info({ 'branding update clicked': form.appName.trim() });
    setBusy(true);
    try {
      await updateBranding(brandOverride(form, current), password, deps);
      if (form.defaultLocale !== current.defaultLocale) {
        writeLocal(languageTagKey, form.defaultLocale);
        info('OEM default language applied');
      }
      setPassword('');
      info('branding update applied — reloading');
      toastStore.show('Branding updated. Reloading…', 'success', 1200);
      setTimeout(reload, 700);
    } catch (err) {
      info('branding update failed');
      toastStore.show(err instanceof Error ? err.message : String(err), 'danger', 3000);
      setBusy(false);
    }
  };
  const reset = async () => {
    info('branding reset clicked');
    setBusy(true);
    try {
      await resetBranding(password, deps);
      setPassword('');
      info('branding reset to defaults — reloading');
      toastStore.show('Branding reset to defaults. Reloading…', 'success', 1200);
      setTimeout(reload, 700);
    } catch (err) {
      info('branding reset failed');
      toastStore.show(err instanceof Error ? err.message : String(err), 'danger', 3000);
      setBusy(false);
    }
  };
  const text = (
    key: 'appName' | 'version' | 'termsUrl' | 'privacyUrl' | 'releaseNotesUrl',
    label: string,
  ) => (
    <TextField
      label={label}
      value={form[key]}
      onChange={(e) => setForm({ ...form, [key]: e.target.value })}
    />
  );
  const pickLogo = (file: File | undefined) => {
    if (!file) return;
    const reader = new FileReader();
    reader.onload = () => {
      if (typeof reader.result === 'string') setForm({ ...form, logo: reader.result });
    };
    reader.readAsDataURL(file);
  };
  const preview =
    form.logo === 'default' ? builtinLogo : form.logo === 'current' ? brandStore.logo : form.logo;
  return (
    <Card className="advanced-card">
      <h3 className="card-title">Branding &amp; legal (OEM)</h3>
      <p className="advanced-note">
        Rebrand the app for an OEM partner: name, logo, accent color, legal links and the version
        number. Changes apply only with the correct update password. Current: {versionLabel} — the
        build number in brackets increments automatically on every build; the version is manual.
      </p>
      <div className="advanced-grid">
        {text('appName', 'App name')}
        {text('version', `Version (manual — build (${pageBuild}) is automatic)`)}
        {text('termsUrl', 'User Terms URL')}
        {text('privacyUrl', 'Personal Data Processing URL')}
        {text('releaseNotesUrl', 'Release Notes URL (System page link)')}
      </div>
      <div className="advanced-logo">
        <label className="field">
          <span className="field-label">New logo (PNG/SVG — replaces the built-in brand logo)</span>
          <input
            type="file"
            accept="image/png,image/svg+xml"
            onChange={(e) => pickLogo(e.target.files?.[0])}
          />
        </label>
        {preview && <img src={preview} alt="logo preview" height={40} />}
        <Button
          variant="ghost"
          size="sm"
          title="Revert to the built-in brand logo"
          onClick={() => setForm({ ...form, logo: 'default' })}
        >
          Use default logo
        </Button>
      </div>
      <div className="advanced-colors">
        {colorFields.map((key) => {
          const [label, fallback] = colorLabels[key];
          return (
            <div key={key} className="advanced-color">
              <span className="field-label">{label}</span>
              <div className="advanced-color-row">
                <input
                  type="color"
                  aria-label={label}
                  value={hexColor.test(form[key]) ? form[key] : fallback}
                  onChange={(e) => setForm({ ...form, [key]: e.target.value })}
                />
                <TextField
                  aria-label={`${label} (text)`}
                  placeholder={colorPlaceholders[key] ?? `${fallback} (empty = default)`}
                  value={form[key]}
                  onChange={(e) => setForm({ ...form, [key]: e.target.value })}
                />
              </div>
              {colorNotes[key] && <p className="advanced-note">{colorNotes[key]}</p>}
            </div>
          );
        })}
      </div>
      <Select
        label="Default language (first launch)"
        value={form.defaultLocale}
        options={languages.map((l) => ({
          value: l.code,
          label: fullyTranslated.has(l.code) ? l.name : `${l.name} — partial translation`,
        }))}
        onChange={(v) => setForm({ ...form, defaultLocale: v })}
      />
      <p className="advanced-note">
        The app launches in this language the first time; afterwards it remembers the language the
        user picked. The build&apos;s own default comes from brand.json.
      </p>
      <TextField
        label="Update password"
        name="oem-update-code"
        type={showPassword ? 'text' : 'password'}
        autoComplete="off"
        autoCapitalize="off"
        autoCorrect="off"
        spellCheck={false}
        data-lpignore="true"
        data-1p-ignore="true"
        placeholder="Required to apply any change"
        value={password}
        onChange={(e) => setPassword(e.target.value)}
        trailing={
          <button
            type="button"
            className="field-toggle"
            title={showPassword ? 'Hide' : 'Show'}
            onClick={() => setShowPassword(!showPassword)}
          >
            {showPassword ? 'HIDE' : 'SHOW'}
          </button>
        }
      />
      <div className="advanced-actions">
        <Button
          variant="secondary"
          disabled={busy}
          title="Restore the built-in branding of this build (needs the password)"
          onClick={() => void reset()}
        >
          Reset to defaults
        </Button>
        <Button busy={busy} onClick={() => void update()}>
          Update
        </Button>
      </div>
    </Card>
  );
});
