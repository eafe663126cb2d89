import { useState } from 'react';
import { t } from '../../core/i18n';
import { FieldError, FormDialog } from './FormDialog';
import { useStores } from '../../core/stores/context';
import { Dialog } from '../../core/ui/Dialog';
import { Select, TextField } from '../../core/ui/kit';
import type { ApplianceRequest } from '../../link/applianceTask';
import {
  refusalText,
  roleDisplayName,
  userFormErrors,
  type ApplianceUser,
  type Role,
  type UserForm,
  type UserFormMode,
} from './userRules';

const emptyForm: UserForm = {
  username: '',
  password: '',
  role: '',
  first_name: '',
  last_name: '',
  email: '',
  newPassword: '',
  confirmPassword: '',
};

export function UserDialog({
  user,
  roles,
  request,
  onClose,
  onSaved,
}: {
  user: ApplianceUser | null;
  roles: readonly Role[];
  request: ApplianceRequest;
  onClose: () => void;
  onSaved: () => void;
}) {
  const { toastStore } = useStores();
  const [mode, setMode] = useState<UserFormMode>(user ? 'edit' : 'create');
  const [form, setForm] = useState<UserForm>(
    user
      ? {
          ...emptyForm,
          username: user.username,
          role: user.group === null ? '' : String(user.group),
          first_name: user.first_name,
          last_name: user.last_name,
          email: user.email,
        }
      : emptyForm,
  );
  const [errors, setErrors] = useState<Partial<Record<keyof UserForm, string>>>({});
  const [refused, setRefused] = useState('');
  const [showPassword, setShowPassword] = useState(false);
  const [busy, setBusy] = useState(false);
  const set = (field: keyof UserForm, value: string) => {
    setForm({ ...form, [field]: value });
    setErrors({ ...errors, [field]: undefined });
  };
  const save = async () => {
    const found = userFormErrors(mode, form);
    setErrors(found);
    if (Object.values(found).some(Boolean)) return;
    setBusy(true);
    setRefused('');
    try {
      const details = {
        username: form.username.trim(),
        first_name: form.first_name,
        last_name: form.last_name,
        email: form.email,
      };
      const r =
        mode === 'create'
          ? await request('POST', '/api/auth/user/', {
              ...details,
              password: form.password,
              group: Number(form.role),
            })
          : mode === 'edit'
            ? await request('PATCH', `/api/auth/user/${user!.id}/`, {
                ...details,
                group: form.role === '' ? null : Number(form.role),
              })
            : await request('PUT', `/api/auth/user/${user!.id}/password/`, {
                password: form.newPassword,
                password_confirm: form.confirmPassword,
              });
      if (r.status < 200 || r.status >= 300) {
        setRefused(refusalText(r.status, r.data));
        return;
      }
      toastStore.show(t('usr_saved'), 'success', 1500);
      onSaved();
    } catch (err) {
      setRefused(err instanceof Error ? err.message : String(err));
    } finally {
      setBusy(false);
    }
  };
  return (
    <FormDialog
      title={user ? t('usr_edit_title') : t('usr_add_title')}
      width={460}
      busy={busy}
      formError={refused}
      onSave={save}
      onClose={onClose}
    >
      <TextField
        label={t('usr_username')}
        value={form.username}
        maxLength={150}
        disabled={mode === 'password'}
        autoFocus={mode !== 'password'}
        onChange={(e) => set('username', e.target.value)}
      />
      <FieldError text={errors.username} />
      {mode === 'password' ? (
        <>
          <TextField
            label={t('usr_new_password')}
            type="password"
            autoFocus
            value={form.newPassword}
            onChange={(e) => set('newPassword', e.target.value)}
          />
          <FieldError text={errors.newPassword} />
          <TextField
            label={t('usr_confirm_password')}
            type="password"
            value={form.confirmPassword}
            onChange={(e) => set('confirmPassword', e.target.value)}
          />
          <FieldError text={errors.confirmPassword} />
          <button type="button" className="link-btn" onClick={() => setMode('edit')}>
            {t('usr_back_to_details')}
          </button>
        </>
      ) : (
        <>
          {mode === 'create' && (
            <>
              <TextField
                label={t('usr_password')}
                type={showPassword ? 'text' : 'password'}
                value={form.password}
                onChange={(e) => set('password', e.target.value)}
                trailing={
                  <button
                    type="button"
                    className="field-toggle"
                    onClick={() => setShowPassword(!showPassword)}
                  >
                    {showPassword ? t('net_hide') : t('net_show')}
                  </button>
                }
              />
              <FieldError text={errors.password} />
            </>
          )}
          <Select
            label={t('usr_role')}
            value={form.role}
            options={[
              { value: '', label: t('usr_select_role') },
              ...roles.map((r) => ({ value: String(r.id), label: roleDisplayName(r.name) })),
            ]}
            onChange={(v) => set('role', v)}
          />
          <FieldError text={errors.role} />
          <div className="user-form-pair">
            <TextField
              label={t('usr_first_name')}
              value={form.first_name}
              maxLength={150}
              onChange={(e) => set('first_name', e.target.value)}
            />
            <TextField
              label={t('usr_last_name')}
              value={form.last_name}
              maxLength={150}
              onChange={(e) => set('last_name', e.target.value)}
            />
          </div>
          <TextField
            label={t('usr_email')}
            type="email"
            value={form.email}
            maxLength={254}
            onChange={(e) => set('email', e.target.value)}
          />
          {mode === 'edit' && (
            <button type="button" className="link-btn" onClick={() => setMode('password')}>
              {t('usr_change_password')}
            </button>
          )}
        </>
      )}
    </FormDialog>
  );
}

export function InviteDialog({ url, onClose }: { url: string; onClose: () => void }) {
  const { toastStore } = useStores();
  const [copied, setCopied] = useState(false);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(url);
      setCopied(true);
    } catch {
      toastStore.show(t('usr_copy_failed'), 'danger', 2500);
    }
  };
  return (
    <Dialog title={t('usr_invite')} onClose={onClose} width={480}>
      <div className="user-form">
        <p className="invite-text">
          {t('usr_invite_share')}
          <br />
          {t('usr_invite_note')}
        </p>
        <TextField
          readOnly
          value={url}
          aria-label={t('usr_invite')}
          onFocus={(e) => e.target.select()}
          trailing={
            <button type="button" className="field-toggle" onClick={() => void copy()}>
              {copied ? t('usr_copied') : t('usr_copy')}
            </button>
          }
        />
      </div>
    </Dialog>
  );
}
