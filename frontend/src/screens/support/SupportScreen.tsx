import { observer } from 'mobx-react-lite';
import { t, type TranslationKey } from '../../core/i18n';
import { openExternal } from '../../core/shell/external';
import { ScreenHeader } from '../../core/shell/ScreenHeader';
import { useStores } from '../../core/stores/context';
import { Icon, type IconName } from '../../core/ui/Icon';
import type { BrandFields } from '../../core/brand';
import './support.css';

const tiles: ReadonlyArray<{
  key: string;
  labelKey: TranslationKey;
  field: keyof BrandFields;
  icon: IconName;
}> = [
  { key: 'security', labelKey: 'support_security', field: 'supportSecurityUrl', icon: 'shield' },
  {
    key: 'advisories',
    labelKey: 'support_advisories',
    field: 'supportAdvisoriesUrl',
    icon: 'bulletin',
  },
  { key: 'recovery', labelKey: 'support_recovery', field: 'supportRecoveryUrl', icon: 'wrench' },
  { key: 'contact', labelKey: 'support_contact', field: 'supportContactUrl', icon: 'mail' },
];

export const SupportScreen = observer(function SupportScreen() {
  const { brandStore } = useStores();
  const shown = tiles.filter((tile) => brandStore.fields[tile.field] !== '');
  return (
    <div className="screen">
      <ScreenHeader title={t('nav_support')} context={t('support_intro')} />
      <div className="screen-body">
        <div className="support-grid">
          {shown.map((tile) => {
            const url = brandStore.fields[tile.field];
            return (
              <button
                key={tile.key}
                type="button"
                className="support-tile"
                title={url}
                onClick={() => openExternal(url)}
              >
                <span className="support-icon">
                  <Icon name={tile.icon} size={22} />
                </span>
                <span className="support-label">{t(tile.labelKey)}</span>
                <span className="support-arrow" aria-hidden="true">
                  →
                </span>
              </button>
            );
          })}
        </div>
      </div>
    </div>
  );
});
