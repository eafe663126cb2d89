import * as RadixDialog from '@radix-ui/react-dialog';
import { useState, type ReactNode } from 'react';
import { t } from '../i18n';
import { Icon } from './Icon';

// Our dialogs open from code, not from a trigger element the library knows, so the library
// has nowhere to put focus back; the element that had focus when the dialog opened gets it.
export function useFocusReturn(): (event: Event) => void {
  const [opener] = useState(() =>
    document.activeElement instanceof HTMLElement ? document.activeElement : null,
  );
  return (event) => {
    event.preventDefault();
    if (opener?.isConnected) opener.focus();
  };
}

// A modal dialog: focus moves into it when it opens, stays inside while it is open and goes
// back to whatever had it before; Escape and a press outside close it. The primitives library
// does the focus and layering work so every dialog of the app behaves the same.
export function Dialog({
  title,
  onClose,
  children,
  footer,
  width = 420,
}: {
  title: string;
  onClose: () => void;
  children: ReactNode;
  footer?: ReactNode;
  width?: number;
}) {
  const returnFocus = useFocusReturn();
  return (
    <RadixDialog.Root
      open
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
    >
      <RadixDialog.Portal>
        <RadixDialog.Overlay className="modal-backdrop" data-testid="dialog-backdrop">
          {/* The body is read as part of the dialog; no separate description. */}
          <RadixDialog.Content
            className="modal"
            style={{ width }}
            aria-describedby={undefined}
            onCloseAutoFocus={returnFocus}
          >
            <div className="modal-head">
              <RadixDialog.Title asChild>
                <h2>{title}</h2>
              </RadixDialog.Title>
              <RadixDialog.Close className="icon-btn" aria-label={t('common_close')}>
                <Icon name="close" size={18} />
              </RadixDialog.Close>
            </div>
            <div className="modal-body">{children}</div>
            {footer && <div className="modal-foot">{footer}</div>}
          </RadixDialog.Content>
        </RadixDialog.Overlay>
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}
