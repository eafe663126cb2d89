import { useState } from 'react';
import { t } from '../../core/i18n';
import { error as logError, info } from '../../core/log';
import { useStores } from '../../core/stores/context';
import { Dialog } from '../../core/ui/Dialog';
import { Button, TextField } from '../../core/ui/kit';
import { followTask, taskIdOf, taskPolicies, type TaskSequence } from '../../link/applianceTask';
import { answerText, checkBackupPassword, fileNameOf, isOk } from './systemModel';
import type { ApplianceHandle } from '../applianceFrame/useAppliance';

export function BackupDialog({
  handle,
  sequence,
  save,
  onClose,
}: {
  handle: ApplianceHandle;
  sequence: TaskSequence;
  save: (path: string, name: string) => Promise<void>;
  onClose: () => void;
}) {
  const { brandStore } = useStores();
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const run = async () => {
    const checked = checkBackupPassword(password, confirm);
    if (!checked.ok) {
      setError(t(checked.error === 'whitespace' ? 'sys_backup_whitespace' : 'sys_backup_mismatch'));
      return;
    }
    const isCurrent = sequence.next();
    setError(null);
    setBusy(true);
    try {
      const res = await handle.request(
        'POST',
        '/api/system/create_backup/',
        { password: checked.password },
        undefined,
        60_000,
      );
      info({ 'settings backup': res.status });
      if (!isOk(res.status)) throw new Error(answerText(res.status, res.data, res.text));
      const id = taskIdOf(res.data);
      if (!id) throw new Error(t('sys_no_task_id'));
      const end = await followTask(handle.request, id, taskPolicies.download, { isCurrent });
      if (end.kind === 'cancelled') return;
      if (end.kind !== 'success') throw new Error(end.text);
      const results = (end.state.results ?? {}) as { filename?: unknown; error?: unknown };
      if (typeof results.filename !== 'string' || !results.filename)
        throw new Error(
          typeof results.error === 'string' && results.error
            ? results.error
            : t('sys_backup_no_file'),
        );
      await save(
        results.filename,
        fileNameOf(results.filename, `${brandStore.brandName.toLowerCase()}-settings.backup`),
      );
      setPassword('');
      setConfirm('');
      onClose();
    } catch (err) {
      logError({ 'settings backup failed': (err as Error).message });
      if (isCurrent()) setError((err as Error).message);
    } finally {
      if (isCurrent()) setBusy(false);
    }
  };

  return (
    <Dialog
      title={t('sys_download_settings')}
      onClose={onClose}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            {t('sys_cancel')}
          </Button>
          <Button busy={busy} onClick={() => void run()}>
            {busy ? t('sys_backup_preparing') : t('sys_backup_download')}
          </Button>
        </>
      }
    >
      <p>{t('sys_backup_note')}</p>
      <div className="sys-form">
        <TextField
          type="password"
          label={t('sys_backup_password')}
          value={password}
          autoComplete="new-password"
          onChange={(e) => setPassword(e.target.value)}
        />
        <TextField
          type="password"
          label={t('sys_backup_confirm')}
          value={confirm}
          autoComplete="new-password"
          onChange={(e) => setConfirm(e.target.value)}
        />
      </div>
      {busy && <p className="sys-muted">{t('sys_backup_progress')}</p>}
      {error && (
        <p className="sys-error" role="alert">
          {error}
        </p>
      )}
    </Dialog>
  );
}
