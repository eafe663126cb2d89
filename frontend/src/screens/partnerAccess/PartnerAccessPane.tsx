import { observer } from 'mobx-react-lite';
import { useCallback, useEffect, useState } from 'react';
import { partnerName } from '../../core/brand';
import { t } from '../../core/i18n';
import { warn } from '../../core/log';
import { AccessDenied } from '../../core/shell/placeholders';
import { useStores } from '../../core/stores/context';
import { Button, Card, Pill, Spinner, TextField } from '../../core/ui/kit';
import type { ApplianceHandle } from '../applianceFrame/useAppliance';
import {
  currentOrganisation,
  grantFailure,
  organisationOf,
  plainFailure,
  searchFailure,
  statusText,
  type Organisation,
} from './partnerRules';
import './partnerAccess.css';

const ok = (status: number) => status >= 200 && status < 300;
const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err));

// Access to the appliance for an organisation of the partner service; the last pane of the
// Alerts page.
export const PartnerAccessPane = observer(function PartnerAccessPane({
  api,
  quorix = partnerName,
}: {
  api: ApplianceHandle;
  quorix?: string;
}) {
  const { confirmStore, toastStore } = useStores();
  const { request } = api;
  const [org, setOrg] = useState<Organisation | null | undefined>(undefined);
  const [denied, setDenied] = useState(false);
  const [error, setError] = useState('');
  const [searching, setSearching] = useState(false);
  const [code, setCode] = useState('');
  const [found, setFound] = useState<Organisation | null>(null);
  const [searchError, setSearchError] = useState('');
  const [busy, setBusy] = useState(false);

  const load = useCallback(async () => {
    try {
      const r = await request('GET', '/api/company/', undefined, undefined, 25000);
      if (r.status === 401 || r.status === 403) return setDenied(true);
      if (r.status === 404) return setOrg(null);
      if (!ok(r.status)) throw new Error(plainFailure(r.status, r.data));
      setOrg(currentOrganisation(r.data));
      setError('');
    } catch (err) {
      warn({ 'quorix company list failed': errorText(err) });
      setError(t('qx_load_failed', { error: errorText(err) }));
      setOrg((o) => o ?? null);
    }
  }, [request]);
  useEffect(() => void load(), [load]);

  const search = async () => {
    setBusy(true);
    setSearchError('');
    setFound(null);
    try {
      const r = await request(
        'GET',
        `/api/company/get_by_code/${encodeURIComponent(code.trim())}/`,
        undefined,
        undefined,
        25000,
      );
      if (!ok(r.status)) setSearchError(searchFailure(r.status, r.data));
      else setFound({ ...organisationOf(r.data), code: code.trim() });
    } catch (err) {
      setSearchError(errorText(err));
    } finally {
      setBusy(false);
    }
  };

  const grant = async (o: Organisation) => {
    if (
      !(await confirmStore.ask(t('qx_grant_ask', { name: o.name }), { okLabel: t('qx_confirm') }))
    )
      return;
    setBusy(true);
    try {
      const r = await request(
        'POST',
        '/api/company/',
        { code: o.code, name: o.name, email: o.email || null, description: o.description || null },
        undefined,
        30000,
      );
      if (!ok(r.status)) {
        toastStore.show(grantFailure(r.status, r.data), 'danger', 4000);
        return;
      }
      toastStore.show(t('qx_granted', { name: o.name }), 'success', 3000);
      setSearching(false);
      setFound(null);
      setCode('');
      await load();
    } catch (err) {
      toastStore.show(errorText(err), 'danger', 4000);
    } finally {
      setBusy(false);
    }
  };

  const revoke = async (o: Organisation) => {
    const question = `${t('qx_remove_ask', { name: o.name })}\n\n${t('qx_remove_note')}`;
    if (!(await confirmStore.ask(question, { danger: true, okLabel: t('qx_remove') }))) return;
    setBusy(true);
    try {
      const r = await request(
        'DELETE',
        `/api/company/${encodeURIComponent(o.code)}/`,
        undefined,
        undefined,
        30000,
      );
      if (!ok(r.status)) {
        toastStore.show(plainFailure(r.status, r.data), 'danger', 4000);
        return;
      }
      toastStore.show(t('qx_removed', { name: o.name }), 'success', 3000);
      await load();
    } catch (err) {
      toastStore.show(errorText(err), 'danger', 4000);
    } finally {
      setBusy(false);
    }
  };

  if (denied) return <AccessDenied what={t('qx_title', { quorix })} />;
  return (
    <Card className="qx-pane" title={t('qx_title', { quorix })}>
      <p className="qx-intro">{t('qx_intro', { quorix })}</p>
      {error && (
        <p className="form-error" role="alert">
          {error}
        </p>
      )}
      {org === undefined ? (
        <Spinner size={24} label={t('common_loading')} />
      ) : org ? (
        <div className="qx-org">
          <strong>{org.name}</strong>
          <span>
            {t('qx_status')}
            <Pill tone={org.state === 'active' ? 'success' : 'neutral'}>{statusText(org)}</Pill>
          </span>
          {org.state === 'suspended' && (
            <p className="qx-hint">{t('qx_pending_hint', { quorix })}</p>
          )}
          <Button variant="danger" size="sm" busy={busy} onClick={() => void revoke(org)}>
            {t('qx_remove')}
          </Button>
        </div>
      ) : !searching ? (
        <Button onClick={() => setSearching(true)}>{t('qx_provide')}</Button>
      ) : (
        <form
          className="qx-search"
          onSubmit={(e) => {
            e.preventDefault();
            if (code.trim()) void search();
          }}
        >
          <TextField
            label={t('qx_org_id')}
            value={code}
            maxLength={100}
            autoFocus
            onChange={(e) => {
              setCode(e.target.value);
              setSearchError('');
            }}
          />
          <Button type="submit" busy={busy && !found} disabled={code.trim() === ''}>
            {t('qx_search')}
          </Button>
          {searchError && (
            <p className="form-error" role="alert">
              {searchError}
            </p>
          )}
          {found && (
            <div className="qx-found">
              <strong>{found.name}</strong>
              {found.description && <span>{found.description}</span>}
              {found.email && <span className="qx-hint">{found.email}</span>}
              <Button busy={busy} onClick={() => void grant(found)}>
                {t('qx_confirm')}
              </Button>
            </div>
          )}
        </form>
      )}
    </Card>
  );
});
