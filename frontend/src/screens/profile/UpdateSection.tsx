import { observer } from 'mobx-react-lite';
import { pageBuild } from '../../core/brand';
import { t } from '../../core/i18n';
import { useStores } from '../../core/stores/context';
import type { ToastStore } from '../../core/stores/toast';
import { manualInstallCommand } from '../../core/update/progress';
import type { UpdateStore } from '../../core/update/updateStore';
import { Button, Card, Spinner } from '../../core/ui/kit';
import { Icon } from '../../core/ui/Icon';

function copy(text: string, toastStore: ToastStore) {
  navigator.clipboard
    .writeText(text)
    .then(() => toastStore.show(t('upd_copied'), 'success'))
    .catch(() => undefined);
}

const PhaseText = observer(function PhaseText({ store }: { store: UpdateStore }) {
  const { toastStore } = useStores();
  switch (store.phase) {
    case 'available':
      return (
        <p className="update-offer">
          <Icon name="info" size={18} />
          <span>
            {t('upd_available', { v: store.version })}
            {store.notes ? ` — ${store.notes}` : ''}
          </span>
        </p>
      );
    case 'downloading':
      return (
        <div className="update-progress">
          <span>{t('upd_downloading', { p: store.percent })}</span>
          <span className="update-bar" aria-hidden="true">
            <span style={{ width: `${store.percent}%` }} />
          </span>
        </div>
      );
    case 'installing':
    case 'restarting':
      return <p className="update-status">{t('upd_installing')}</p>;
    case 'manual': {
      const command = manualInstallCommand(store.file);
      return (
        <div className="update-manual">
          <p>{t('upd_manual', { file: store.file })}</p>
          <div className="update-command">
            <code>{command}</code>
            <Button variant="secondary" size="sm" onClick={() => copy(command, toastStore)}>
              {t('upd_copy')}
            </Button>
          </div>
        </div>
      );
    }
    case 'error':
      return (
        <p className="update-error" role="alert">
          <Icon name="warning" size={18} />
          <span>{t('upd_failed', { e: store.error })}</span>
        </p>
      );
    default:
      return null;
  }
});

// The "Application update" section of the Profile page.
export const UpdateSection = observer(function UpdateSection({
  store: given,
}: {
  store?: UpdateStore;
}) {
  const { brandStore, updateStore } = useStores();
  const store = given ?? updateStore;
  const label = t('brand_version_label', { version: brandStore.version, build: pageBuild });
  const checking = store.phase === 'checking';
  return (
    <Card title={t('upd_section_title')} className="update-section">
      <div className="update-head">
        <span className="update-version">
          {label}
          {store.phase === 'uptodate' ? ` — ${t('upd_latest')}` : ''}
        </span>
        <div className="update-actions">
          {store.busy ? (
            <Spinner size={22} label={t('upd_installing')} />
          ) : (
            <>
              {store.phase === 'available' && (
                <Button onClick={() => void store.install()}>{t('upd_download_install')}</Button>
              )}
              <Button
                variant="secondary"
                disabled={checking}
                onClick={() => void store.check(true)}
              >
                {checking ? t('upd_checking') : t('upd_check')}
              </Button>
            </>
          )}
        </div>
      </div>
      <PhaseText store={store} />
    </Card>
  );
});
