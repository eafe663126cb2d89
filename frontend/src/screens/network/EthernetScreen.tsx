import { observer } from 'mobx-react-lite';
import { useCallback, useEffect, useState } from 'react';
import { useNavigate, useParams } from 'react-router-dom';
import { t } from '../../core/i18n';
import { warn } from '../../core/log';
import { ScreenHeader } from '../../core/shell/ScreenHeader';
import { useStores } from '../../core/stores/context';
import { Button, Card, Spinner, TextField } from '../../core/ui/kit';
import { ApplianceFrame } from '../applianceFrame/ApplianceFrame';
import { useChosenApplianceName, type ApplianceHandle } from '../applianceFrame/useAppliance';
import { errorOf } from './NetworkScreen';
import {
  callFailure,
  ethernetBody,
  ethernetErrors,
  statusOf,
  type EthernetErrors,
  type EthernetForm,
} from './networkRules';
import { RecoveryNotice } from './RecoveryNotice';
import { useRecovery } from './useRecovery';
import './network.css';

export const EthernetScreen = observer(function EthernetScreen() {
  const { code = '' } = useParams();
  const navigate = useNavigate();
  const name = useChosenApplianceName();
  return (
    <div className="screen">
      <ScreenHeader
        breadcrumb={{ label: t('network_title'), onClick: () => navigate('/network') }}
        title={`${t('net_ethernet')} · ${code}`}
        context={name}
      />
      <div className="screen-body network-body">
        <ApplianceFrame>{(api) => <EthernetForm api={api} code={code} />}</ApplianceFrame>
      </div>
    </div>
  );
});

const EthernetForm = observer(function EthernetForm({
  api,
  code,
}: {
  api: ApplianceHandle;
  code: string;
}) {
  const { toastStore } = useStores();
  const navigate = useNavigate();
  const { request } = api;
  const [form, setForm] = useState<EthernetForm | null>(null);
  const [loadError, setLoadError] = useState('');
  const [errors, setErrors] = useState<EthernetErrors>({});
  const [applyError, setApplyError] = useState('');
  const [busy, setBusy] = useState(false);

  // Reads the interface; answers whether the appliance answered at all.
  const load = useCallback(
    async (fill: boolean): Promise<boolean> => {
      try {
        const r = await request('GET', '/api/network/status/', undefined, undefined, 20000);
        if (r.status < 200 || r.status >= 300) {
          setLoadError(callFailure(r.status, r.data, r.text));
          warn({ 'ethernet status fetch failed': r.status });
          return r.status !== 0;
        }
        const iface = statusOf(r.data).interfaces.find((i) => i.code === code);
        if (!iface) {
          setLoadError(t('net_iface_not_found', { code }));
          return true;
        }
        setLoadError('');
        if (fill)
          setForm({
            dhcp: iface.dhcp ?? true,
            ip: iface.ip,
            mask: iface.mask,
            gateway: iface.gateway,
            dns: iface.dns.join(', '),
            primary: iface.primary,
          });
        return true;
      } catch (err) {
        setLoadError(errorOf(err));
        warn({ 'ethernet status fetch failed': errorOf(err) });
        return false;
      }
    },
    [request, code],
  );
  useEffect(() => void load(true), [load]);
  const probe = useCallback(() => load(false), [load]);
  const onBack = useCallback(
    () => toastStore.show(t('net_back_online'), 'success', 3000),
    [toastStore],
  );
  const recovery = useRecovery(probe, onBack);

  if (!form)
    return loadError ? (
      <p className="form-error" role="alert">
        {loadError}
      </p>
    ) : (
      <div className="state" role="status">
        <Spinner size={28} />
        <p className="state-hint">{t('net_loading_config')}</p>
      </div>
    );

  const edit = (patch: Partial<EthernetForm>, field?: keyof EthernetErrors) => {
    setForm({ ...form, ...patch });
    if (field) setErrors({ ...errors, [field]: undefined });
  };
  const staticIncomplete = !form.dhcp && (form.ip.trim() === '' || form.mask.trim() === '');
  const apply = async () => {
    const found = ethernetErrors(form);
    setErrors(found);
    const first = found.ip ?? found.mask ?? found.gateway;
    if (first) {
      toastStore.show(first, 'danger', 3000);
      return;
    }
    setBusy(true);
    setApplyError('');
    try {
      const r = await request(
        'POST',
        '/api/network/ethernet/connect/',
        ethernetBody(code, form),
        undefined,
        45000,
      );
      if (r.status < 200 || r.status >= 300) throw new Error(callFailure(r.status, r.data, r.text));
      toastStore.show(t('net_ethernet_applied'), 'success', 4500);
      recovery.start();
    } catch (err) {
      const text = errorOf(err);
      setApplyError(text);
      toastStore.show(t('net_apply_failed', { error: text }), 'danger', 5000);
      warn({ 'ethernet apply failed': text });
    } finally {
      setBusy(false);
    }
  };
  const addressField = (field: 'ip' | 'mask' | 'gateway', label: string) => (
    <div className="net-field">
      <TextField
        label={label}
        placeholder="___.___.___.___"
        disabled={form.dhcp}
        value={form[field]}
        aria-invalid={!!errors[field]}
        onChange={(e) => edit({ [field]: e.target.value }, field)}
      />
      {errors[field] && <p className="form-error">{errors[field]}</p>}
    </div>
  );
  return (
    <Card className="net-form-card">
      <RecoveryNotice state={recovery.state} />
      {loadError && (
        <p className="form-error" role="alert">
          {loadError}
        </p>
      )}
      <div className="net-radios" role="radiogroup">
        <label className="net-radio">
          <input
            type="radio"
            checked={form.dhcp}
            onChange={() => {
              setForm({ ...form, dhcp: true });
              setErrors({});
            }}
          />
          DHCP
        </label>
        <label className="net-radio">
          <input type="radio" checked={!form.dhcp} onChange={() => edit({ dhcp: false })} />
          {t('net_static')}
        </label>
      </div>
      <div className="net-fields">
        {addressField('ip', t('net_ip_address'))}
        {addressField('mask', t('net_mask'))}
        {addressField('gateway', t('net_gateway'))}
        <div className="net-field">
          <TextField
            label="DNS"
            placeholder={t('net_dns_placeholder')}
            value={form.dns}
            onChange={(e) => edit({ dns: e.target.value })}
          />
        </div>
      </div>
      <label className="net-check">
        <input
          type="checkbox"
          checked={form.primary}
          onChange={(e) => edit({ primary: e.target.checked })}
        />
        {t('net_primary_gateway')}
      </label>
      {staticIncomplete && <p className="net-hint">{t('net_static_required_hint')}</p>}
      {applyError && (
        <p className="form-error" role="alert">
          {applyError}
        </p>
      )}
      <div className="net-actions">
        <Button variant="secondary" onClick={() => navigate('/network')}>
          {t('camera_rule_timecancel')}
        </Button>
        <Button
          busy={busy}
          disabled={staticIncomplete || recovery.state !== 'idle'}
          title={staticIncomplete ? t('net_static_required_hint') : undefined}
          onClick={() => void apply()}
        >
          {t('net_apply')}
        </Button>
      </div>
    </Card>
  );
});
