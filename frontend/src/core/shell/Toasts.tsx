import * as AlertDialog from '@radix-ui/react-alert-dialog';
import { observer } from 'mobx-react-lite';
import { useEffect } from 'react';
import { useStores } from '../stores/context';
import type { ConfirmRequest, ConfirmStore } from '../stores/toast';
import { t } from '../i18n';
import { useFocusReturn } from '../ui/Dialog';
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

// The confirm dialog of ask(): focus starts on the answer button so Enter confirms; Escape,
// Cancel and a press outside answer no. Focus returns to where it was.
export const ConfirmHost = observer(function ConfirmHost() {
  const { confirmStore } = useStores();
  const req = confirmStore.pending;
  return req ? <ConfirmDialog key={req.id} req={req} confirmStore={confirmStore} /> : null;
});

function ConfirmDialog({ req, confirmStore }: { req: ConfirmRequest; confirmStore: ConfirmStore }) {
  const returnFocus = useFocusReturn();
  return (
    <AlertDialog.Root
      open
      onOpenChange={(open) => {
        if (!open) confirmStore.answer(false);
      }}
    >
      <AlertDialog.Portal>
        <AlertDialog.Overlay
          className="modal-backdrop"
          data-testid="confirm-backdrop"
          onPointerDown={(e) => {
            if (e.target === e.currentTarget) confirmStore.answer(false);
          }}
        >
          <AlertDialog.Content
            className="modal confirm"
            style={{ width: 400 }}
            aria-describedby={undefined}
            onCloseAutoFocus={returnFocus}
            onOpenAutoFocus={(e) => {
              // Enter answers yes, so the answer button starts with focus, not Cancel.
              e.preventDefault();
              (e.currentTarget as HTMLElement | null)
                ?.querySelector<HTMLButtonElement>('.confirm-ok')
                ?.focus();
            }}
            onKeyDown={(e) => {
              // Enter on a button presses that button; anywhere else in the dialog it confirms.
              if (e.key === 'Enter' && !(e.target instanceof HTMLButtonElement)) {
                e.preventDefault();
                confirmStore.answer(true);
              }
            }}
          >
            <AlertDialog.Title asChild>
              <p className="modal-body confirm-message">{req.message}</p>
            </AlertDialog.Title>
            <div className="modal-foot">
              <AlertDialog.Cancel asChild>
                <Button variant="secondary">
                  {req.cancelLabel ?? t('camera_rule_timecancel')}
                </Button>
              </AlertDialog.Cancel>
              <AlertDialog.Action asChild>
                <Button
                  variant={req.danger ? 'danger' : 'primary'}
                  className="confirm-ok"
                  onClick={() => confirmStore.answer(true)}
                >
                  {req.okLabel ?? t('mob_ok')}
                </Button>
              </AlertDialog.Action>
            </div>
          </AlertDialog.Content>
        </AlertDialog.Overlay>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}
