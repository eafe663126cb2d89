import { t } from '../i18n';
import { useStores } from '../stores/context';
import { EmptyState } from '../ui/kit';
import { ScreenHeader } from './ScreenHeader';

export function AccessDenied({ what }: { what: string }) {
  return (
    <EmptyState icon="lock" title={t('rbac_denied_title', { what })} hint={t('rbac_denied_hint')} />
  );
}

// A screen that exists in the navigation but is not in this version yet.
export function NotAvailableScreen({ title }: { title: string }) {
  const { brandStore } = useStores();
  return (
    <div className="screen">
      <ScreenHeader title={title} />
      <div className="screen-body">
        <EmptyState
          icon="construction"
          title={t('main_not_available_title', { what: title })}
          hint={t('main_not_available_hint', { app: brandStore.appName })}
        />
      </div>
    </div>
  );
}
