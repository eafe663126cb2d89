import { observer } from 'mobx-react-lite';
import { partnerName } from '../../core/brand';
import { t } from '../../core/i18n';
import { ScreenHeader } from '../../core/shell/ScreenHeader';
import { ApplianceFrame } from '../applianceFrame/ApplianceFrame';
import { useChosenApplianceName } from '../applianceFrame/useAppliance';
import { PartnerAccessPane } from '../partnerAccess/PartnerAccessPane';
import './alerts.css';

export const AlertsScreen = observer(function AlertsScreen() {
  const name = useChosenApplianceName();
  return (
    <div className="screen">
      <ScreenHeader title={t('device_menu_alerts')} context={name} />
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
