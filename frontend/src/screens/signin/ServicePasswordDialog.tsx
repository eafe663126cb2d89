import { useState } from 'react';
import { checkServicePassword } from '../../core/servicePassword';
import { Dialog } from '../../core/ui/Dialog';
import { Button, TextField } from '../../core/ui/kit';

// Service tools are for installers; the texts here stay English on purpose.
export function ServicePasswordDialog({
  onClose,
  onUnlocked,
}: {
  onClose: () => void;
  onUnlocked: () => void;
}) {
  const [text, setText] = useState('');
  const [wrong, setWrong] = useState(false);
  const [checking, setChecking] = useState(false);
  const submit = async () => {
    if (checking) return;
    setChecking(true);
    const ok = await checkServicePassword(text);
    setChecking(false);
    if (ok) {
      setText('');
      onUnlocked();
    } else {
      setWrong(true);
    }
  };
  return (
    <Dialog
      title="Advanced settings"
      onClose={onClose}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button onClick={() => void submit()} busy={checking}>
            OK
          </Button>
        </>
      }
    >
      <form
        className="service-form"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <TextField
          type="password"
          placeholder="Service password"
          aria-label="Service password"
          autoFocus
          value={text}
          onChange={(e) => {
            setText(e.target.value);
            setWrong(false);
          }}
        />
        {wrong && (
          <p className="form-error" role="alert">
            Wrong password
          </p>
        )}
      </form>
    </Dialog>
  );
}
