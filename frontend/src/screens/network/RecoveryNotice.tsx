import { t } from '../../core/i18n';
import { Spinner } from '../../core/ui/kit';
import { recoveryGiveUpMs, type RecoveryState } from './useRecovery';

export function RecoveryNotice({ state }: { state: RecoveryState }) {
  if (state === 'idle') return null;
  return (
    <div
      className={state === 'late' ? 'net-recovery net-recovery-late' : 'net-recovery'}
      role="status"
    >
      <Spinner size={16} />
      <span>
        {state === 'late'
          ? t('net_not_back', { s: recoveryGiveUpMs / 1000 })
          : t('net_reconnecting_after_change')}
      </span>
    </div>
  );
}
