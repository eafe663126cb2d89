import { observer } from 'mobx-react-lite';
import { useNavigate } from 'react-router-dom';
import { paths } from '../../app/routes';
import { t } from '../../core/i18n';
import { ScreenHeader } from '../../core/shell/ScreenHeader';
import { useStores } from '../../core/stores/context';
import { Button, ErrorState, Spinner } from '../../core/ui/kit';
import { useDevice } from '../../link/useDevice';
import { clipQuery } from '../../media/feed/clipSpan';
import { EventsPanel } from '../../media/feed/EventsPanel';
import { useEventImages } from '../../media/feed/useEventImages';
import { ConnectFirst } from '../../media/feed/ConnectFirst';
import './events.css';

const dashboardPath = (uuid: string) => paths.Device.replace(':uuid', encodeURIComponent(uuid));

// The events panel on a screen of its own, for the appliance being looked at (or the one the
// start-up rules would pick).
export const EventsScreen = observer(function EventsScreen() {
  const { currentDeviceStore, devicesStore } = useStores();
  const navigate = useNavigate();
  const uuid = currentDeviceStore.currentDeviceUuid ?? devicesStore.pickStartupDevice()?.uuid;
  return (
    <div className="screen events-screen">
      <ScreenHeader
        title={t('ev_title')}
        actions={
          uuid ? (
            <Button
              variant="secondary"
              icon="dashboard"
              onClick={() => navigate(dashboardPath(uuid))}
            >
              {t('ev_back_dashboard')}
            </Button>
          ) : undefined
        }
      />
      <div className="screen-body events-body">
        {uuid ? <ConnectedEvents uuid={uuid} /> : <ConnectFirst titleKey="feed_not_connected" />}
      </div>
    </div>
  );
});

const ConnectedEvents = observer(function ConnectedEvents({ uuid }: { uuid: string }) {
  const { currentDeviceStore, eventsStore } = useStores();
  const { reconnect } = useDevice(uuid);
  const images = useEventImages();
  const navigate = useNavigate();
  const empty = eventsStore.events.length === 0;
  if (currentDeviceStore.deviceError && empty)
    return (
      <ErrorState
        title={t('feed_connect_failed')}
        hint={t('feed_connect_failed_hint')}
        action={
          <Button variant="primary" onClick={() => void reconnect()}>
            {t('common_retry')}
          </Button>
        }
      />
    );
  return (
    <div className="events-panel-wrap">
      {currentDeviceStore.deviceLoading && empty && (
        <div className="events-connecting" role="status">
          <Spinner size={18} /> {t('feed_connecting')}
        </div>
      )}
      <EventsPanel
        emptyText={t('ev_empty')}
        images={images}
        onOpenArchive={(entry) => {
          const query = clipQuery(entry);
          if (query) navigate(`${paths.VideoArchive}?${query}`);
        }}
      />
    </div>
  );
});
