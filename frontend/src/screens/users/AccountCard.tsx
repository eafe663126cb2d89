import { observer } from 'mobx-react-lite';
import { useCallback, useEffect, useState } from 'react';
import { t } from '../../core/i18n';
import { FieldError, FormDialog } from './FormDialog';
import { warn } from '../../core/log';
import { useStores } from '../../core/stores/context';
import { Button, Card, Pill, TextField } from '../../core/ui/kit';
import { useLink } from '../../link/context';
import type { ApplianceHandle } from '../applianceFrame/useAppliance';
import { accountFormErrors, passwordFormErrors, type PasswordForm } from './userRules';

interface Account {
  username: string;
  email: string;
  first_name: string;
  last_name: string;
  isOwner: boolean;
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');

function accountOf(data: unknown): Account {
  const d = (data && typeof data === 'object' ? data : {}) as Record<string, unknown>;
  const extra = (d['extended_info'] ?? {}) as Record<string, unknown>;
  return {
    username: text(d['username']),
    email: text(d['email']),
    first_name: text(d['first_name']),
    last_name: text(d['last_name']),
    isOwner: extra['is_owner'] === true,
  };
}

// The local appliance account this session uses; absent on appliances without the endpoint.
export const AccountCard = observer(function AccountCard({
  api,
  onAccount,
}: {
  api: ApplianceHandle;
  // The account's user name as loaded or changed: its own row is managed here, not in the list.
  onAccount: (name: string) => void;
}) {
  const { brandStore } = useStores();
  const { localConnection } = useLink();
  const [account, setAccount] = useState<Account | null>(null);
  const [dialog, setDialog] = useState<'edit' | 'password' | null>(null);
  const { request, uuid } = api;
  const load = useCallback(async () => {
    try {
      const r = await request('GET', '/api/profile/', undefined, undefined, 15000);
      if (r.status === 404) setAccount(null);
      else if (r.status >= 200 && r.status < 300) {
        const a = accountOf(r.data);
        setAccount(a);
        onAccount(a.username);
      } else warn({ 'local profile load failed': r.status });
    } catch (err) {
      warn({ 'local profile load failed': String(err) });
    }
  }, [request, onAccount]);
  useEffect(() => void load(), [load]);
  if (!account) return null;
  const lan = localConnection.isActiveFor(uuid);
  const name = [account.first_name, account.last_name].filter(Boolean).join(' ');
  return (
    <Card className="account-card">
      <div className="account-head">
        <h3 className="card-title">{t('acct_title')}</h3>
        <span className="account-session">
          {lan ? t('acct_local', { ip: localConnection.ip }) : t('acct_cloud')}
        </span>
      </div>
      <div className="account-who">
        <strong>{account.username}</strong>
        {account.isOwner && <Pill tone="accent">{t('usr_owner')}</Pill>}
      </div>
      <dl className="account-facts">
        <dt>{t('acct_email')}</dt>
        <dd>{account.email || '—'}</dd>
        <dt>{t('acct_name')}</dt>
        <dd>{name || '—'}</dd>
      </dl>
      <div className="account-actions">
        <Button variant="secondary" size="sm" onClick={() => setDialog('edit')}>
          {t('acct_edit')}
        </Button>
        <Button variant="secondary" size="sm" onClick={() => setDialog('password')}>
          {t('acct_change_password')}
        </Button>
      </div>
      <p className="net-hint">{t('acct_note', { brand: brandStore.brandName })}</p>
      {dialog === 'edit' && (
        <AccountDialog
          account={account}
          api={api}
          onClose={() => setDialog(null)}
          onSaved={(next) => {
            setDialog(null);
            if (lan && next.username !== account.username)
              localConnection.setUsername(next.username);
            onAccount(next.username);
            setAccount(next);
          }}
        />
      )}
      {dialog === 'password' && (
        <PasswordDialog api={api} lan={lan} onClose={() => setDialog(null)} />
      )}
    </Card>
  );
});

function AccountDialog({
  account,
  api,
  onClose,
  onSaved,
}: {
  account: Account;
  api: ApplianceHandle;
  onClose: () => void;
  onSaved: (a: Account) => void;
}) {
  const { toastStore } = useStores();
  const [form, setForm] = useState({
    username: account.username,
    email: account.email,
    first_name: account.first_name,
    last_name: account.last_name,
  });
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [busy, setBusy] = useState(false);
  const save = async () => {
    const found = accountFormErrors(form);
    setErrors(found as Record<string, string>);
    if (Object.keys(found).length) return;
    setBusy(true);
    try {
      const body = Object.fromEntries(Object.entries(form).map(([k, v]) => [k, v.trim()]));
      const r = await api.request('PUT', '/api/profile/', body, undefined, 15000);
      if (r.status === 403) setErrors({ form: t('acct_forbidden') });
      else if (r.status === 400 && r.data && typeof r.data === 'object') {
        const next: Record<string, string> = {};
        for (const [k, v] of Object.entries(r.data as Record<string, unknown>)) {
          const msg = Array.isArray(v) ? v.map(String).join(' ') : String(v);
          next[k === 'detail' || k === 'non_field_errors' ? 'form' : k] = msg;
        }
        setErrors(next);
      } else if (r.status < 200 || r.status >= 300) setErrors({ form: `HTTP ${r.status}` });
      else {
        toastStore.show(t('acct_updated'), 'success', 2000);
        onSaved({ ...account, ...accountOf(r.data), isOwner: account.isOwner });
      }
    } catch (err) {
      setErrors({ form: err instanceof Error ? err.message : String(err) });
    } finally {
      setBusy(false);
    }
  };
  const field = (key: keyof typeof form, label: string) => (
    <>
      <TextField
        label={label}
        value={form[key]}
        onChange={(e) => {
          setForm({ ...form, [key]: e.target.value });
          setErrors({ ...errors, [key]: '' });
        }}
      />
      <FieldError text={errors[key]} />
    </>
  );
  return (
    <FormDialog
      title={t('acct_edit_title')}
      busy={busy}
      formError={errors['form']}
      onSave={save}
      onClose={onClose}
    >
      {field('username', t('acct_username'))}
      {field('email', t('acct_email'))}
      {field('first_name', t('usr_first_name'))}
      {field('last_name', t('usr_last_name'))}
    </FormDialog>
  );
}

function PasswordDialog({
  api,
  lan,
  onClose,
}: {
  api: ApplianceHandle;
  lan: boolean;
  onClose: () => void;
}) {
  const { toastStore } = useStores();
  const { localConnection } = useLink();
  const [form, setForm] = useState<PasswordForm>({ current: '', next: '', confirm: '' });
  const [errors, setErrors] = useState<Partial<Record<keyof PasswordForm | 'form', string>>>({});
  const [busy, setBusy] = useState(false);
  const save = async () => {
    const found = passwordFormErrors(form);
    setErrors(found);
    if (Object.keys(found).length) return;
    setBusy(true);
    try {
      const r = await api.request(
        'PUT',
        '/api/profile/password/',
        { password_current: form.current, password: form.next, password_confirm: form.confirm },
        undefined,
        20000,
      );
      if (r.status < 200 || r.status >= 300) {
        const d = (r.data && typeof r.data === 'object' ? r.data : {}) as Record<string, unknown>;
        const said = Object.values(d).flat().map(String).join(' ');
        setErrors({ form: said || `HTTP ${r.status}` });
        return;
      }
      const d = (r.data ?? {}) as Record<string, unknown>;
      if (lan && typeof d['access'] === 'string')
        localConnection.replaceTokens(
          { access: d['access'], refresh: typeof d['refresh'] === 'string' ? d['refresh'] : '' },
          form.next,
        );
      toastStore.show(t('acct_password_changed'), 'success', 3000);
      onClose();
    } catch (err) {
      setErrors({ form: err instanceof Error ? err.message : String(err) });
    } finally {
      setBusy(false);
    }
  };
  const field = (key: keyof PasswordForm, label: string) => (
    <>
      <TextField
        label={label}
        type="password"
        value={form[key]}
        onChange={(e) => {
          setForm({ ...form, [key]: e.target.value });
          setErrors({ ...errors, [key]: undefined });
        }}
      />
      <FieldError text={errors[key]} />
    </>
  );
  return (
    <FormDialog
      title={t('acct_change_password')}
      busy={busy}
      formError={errors.form}
      onSave={save}
      onClose={onClose}
    >
      {field('current', t('acct_current_password'))}
      {field('next', t('acct_new_password'))}
      {field('confirm', t('acct_confirm_password'))}
      <p className="net-hint">{t('acct_password_hint')}</p>
    </FormDialog>
  );
}
