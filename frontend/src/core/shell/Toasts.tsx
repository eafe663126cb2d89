import { observer } from 'mobx-react-lite';
import { useEffect } from 'react';
import { useStores } from '../stores/context';
import { t } from '../i18n';
import { Button } from '../ui/kit';
import { Icon } from '../ui/Icon';

export const ToastHost = observer(function ToastHost() {
  const { toastStore } = useStores();
  const toast = toastStore.current;
  useEffect(() => {
    if (!toast) return;
    const timer = setTimeout(() => toastStore.hide(toast.id), toast.duration || 2000);
    return () => clearTimeout(timer);
  }, [toast, toastStore]);
  if (!toast) return null;
  return (
    <div className="toast-host" aria-live="polite">
      <div
        className={`toast toast-${toast.type}`}
        role={toast.type === 'danger' ? 'alert' : 'status'}
      >
        {toast.type === 'danger' && <Icon name="warning" size={18} />}
        <span>{toast.text}</span>
      </div>
    </div>
  );
});

export const ConfirmHost = observer(function ConfirmHost() {
  const { confirmStore } = useStores();
  const req = confirmStore.pending;
  useEffect(() => {
    if (!req) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        confirmStore.answer(true);
      } else if (e.key === 'Escape') {
        e.preventDefault();
        confirmStore.answer(false);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [req, confirmStore]);
  if (!req) return null;
  return (
    <div
      className="modal-backdrop"
      data-testid="confirm-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) confirmStore.answer(false);
      }}
    >
      <div
        className="modal confirm"
        role="alertdialog"
        aria-modal="true"
        aria-label={req.message}
        style={{ width: 400 }}
      >
        <div className="modal-body confirm-message">{req.message}</div>
        <div className="modal-foot">
          <Button variant="secondary" onClick={() => confirmStore.answer(false)}>
            {req.cancelLabel ?? t('camera_rule_timecancel')}
          </Button>
          <Button
            variant={req.danger ? 'danger' : 'primary'}
            onClick={() => confirmStore.answer(true)}
            autoFocus
          >
            {req.okLabel ?? t('mob_ok')}
          </Button>
        </div>
      </div>
    </div>
  );
});
