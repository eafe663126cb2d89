import { useNavigate } from 'react-router-dom';
import { paths } from '../../app/routes';
import { t, type TranslationKey } from '../../core/i18n';
import { Button, EmptyState } from '../../core/ui/kit';

// What a feed screen shows before any appliance is chosen: why it is empty and the way to the list.
export function ConnectFirst({ titleKey }: { titleKey: TranslationKey }) {
  const navigate = useNavigate();
  return (
    <EmptyState
      icon="events"
      title={t(titleKey)}
      action={
        <Button variant="primary" onClick={() => navigate(paths.Devices)}>
          {t('nav_appliances')}
        </Button>
      }
    />
  );
}
