import { observer } from 'mobx-react-lite';
import { pageBuild } from '../../core/brand';
import { t } from '../../core/i18n';
import { openExternal } from '../../core/shell/external';
import { ScreenHeader } from '../../core/shell/ScreenHeader';
import { useStores } from '../../core/stores/context';
import { Card } from '../../core/ui/kit';
import './about.css';

export const AboutScreen = observer(function AboutScreen() {
  const { brandStore } = useStores();
  const fields = brandStore.fields;
  const links = [
    { key: 'about_release_notes' as const, url: fields.releaseNotesUrl },
    { key: 'about_terms' as const, url: fields.termsUrl },
    { key: 'about_privacy' as const, url: fields.privacyUrl },
  ].filter((l) => l.url !== '');
  return (
    <div className="screen">
      <ScreenHeader title={t('main_screen_about')} />
      <div className="screen-body about-body">
        <Card className="about-card">
          <img className="about-mark" src={brandStore.mark} alt="" />
          <h2 className="about-name">{brandStore.appName}</h2>
          <p className="about-tagline">{t('about_tagline', { brand: brandStore.brandName })}</p>
          <p className="about-version">
            {t('brand_version_label', { version: brandStore.version, build: pageBuild })}
          </p>
          {links.length > 0 && (
            <nav className="about-links">
              {links.map((l) => (
                <button
                  key={l.key}
                  type="button"
                  className="about-link"
                  title={l.url}
                  onClick={() => openExternal(l.url)}
                >
                  {t(l.key)}
                </button>
              ))}
            </nav>
          )}
          <p className="about-copyright">
            {t('about_copyright', {
              year: new Date().getFullYear(),
              brand: brandStore.brandName,
            })}
          </p>
        </Card>
      </div>
    </div>
  );
});
