import type { ReactNode } from 'react';
import { t } from '../../core/i18n';
import { Dialog } from '../../core/ui/Dialog';
import { Button } from '../../core/ui/kit';

// The users screens' edit dialogs: a form that Enter or "Save" sends, "Cancel", and the
// appliance's refusal under the fields.
export function FormDialog({
  title,
  width,
  busy,
  formError,
  onSave,
  onClose,
  children,
}: {
  title: string;
  width?: number;
  busy: boolean;
  formError?: string | null;
  onSave: () => Promise<void>;
  onClose: () => void;
  children: ReactNode;
}) {
  return (
    <Dialog
      title={title}
      onClose={onClose}
      width={width}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            {t('usr_cancel')}
          </Button>
          <Button busy={busy} onClick={() => void onSave()}>
            {t('usr_save')}
          </Button>
        </>
      }
    >
      <form
        className="user-form"
        onSubmit={(e) => {
          e.preventDefault();
          void onSave();
        }}
      >
        {children}
        <FieldError text={formError} />
        <button type="submit" hidden />
      </form>
    </Dialog>
  );
}

export function FieldError({ text }: { text?: string | null }) {
  return text ? (
    <p className="form-error" role="alert">
      {text}
    </p>
  ) : null;
}
