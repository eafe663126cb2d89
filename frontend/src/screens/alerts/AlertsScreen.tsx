import { observer } from 'mobx-react-lite';
import { partnerName } from '../../core/brand';
import { t } from '../../core/i18n';
import { ScreenHeader } from '../../core/shell/ScreenHeader';
import { useStores } from '../../core/stores/context';
import { ApplianceFrame } from '../applianceFrame/ApplianceFrame';
import { useChosenAppliance } from '../applianceFrame/useAppliance';
import { PartnerAccessPane } from '../partnerAccess/PartnerAccessPane';
import './alerts.css';

export const AlertsScreen = observer(function AlertsScreen() {
  const { devicesStore } = useStores();
  const uuid = useChosenAppliance();
  const device = uuid ? devicesStore.find(uuid) : undefined;
  const name = device?.name || device?.serial_number;
  return (
    <div className="screen">
      <ScreenHeader title={t('device_menu_alerts')} context={name ? String(name) : undefined} />
      <div className="screen-body alerts-body">
        {/* The partner-access pane is the menu's last entry, after the alert channels. */}
        <nav className="alerts-menu" aria-label={t('device_menu_alerts')}>
          <span className="alerts-menu-item" aria-current="page">
            {t('qx_title', { quorix: partnerName })}
          </span>
        </nav>
        <div className="alerts-pane">
          <ApplianceFrame>{(api) => <PartnerAccessPane api={api} />}</ApplianceFrame>
        </div>
      </div>
    </div>
  );
});
