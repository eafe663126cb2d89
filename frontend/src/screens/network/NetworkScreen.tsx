import { observer } from 'mobx-react-lite';
import { useCallback, useEffect, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { t } from '../../core/i18n';
import { warn } from '../../core/log';
import { AccessDenied } from '../../core/shell/placeholders';
import { ScreenHeader } from '../../core/shell/ScreenHeader';
import { useStores } from '../../core/stores/context';
import { Button, Card, EmptyState, Pill } from '../../core/ui/kit';
import { ApplianceFrame } from '../applianceFrame/ApplianceFrame';
import { useChosenApplianceName, type ApplianceHandle } from '../applianceFrame/useAppliance';
import {
  callFailure,
  isRefusalText,
  statusOf,
  type NetInterface,
  type NetStatus,
} from './networkRules';
import './network.css';

export const NetworkScreen = observer(function NetworkScreen() {
  const name = useChosenApplianceName();
  return (
    <div className="screen">
      <ScreenHeader title={t('network_title')} context={name} />
      <div className="screen-body network-body">
        <ApplianceFrame>{(api) => <Overview api={api} />}</ApplianceFrame>
      </div>
    </div>
  );
});

export const errorOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

const Overview = observer(function Overview({ api }: { api: ApplianceHandle }) {
  const { permissionsStore } = useStores();
  const navigate = useNavigate();
  const [status, setStatus] = useState<NetStatus | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<{ status: number | null; text: string } | null>(null);
  const { request } = api;
  const load = useCallback(async () => {
    setLoading(true);
    try {
      const r = await request('GET', '/api/network/status/', undefined, undefined, 20000);
      if (r.status >= 200 && r.status < 300) {
        setStatus(statusOf(r.data));
        setError(null);
      } else {
        setError({ status: r.status, text: callFailure(r.status, r.data, r.text) });
        warn({ 'network status fetch failed': r.status });
      }
    } catch (err) {
      setError({ status: null, text: errorOf(err) });
      warn({ 'network status fetch failed': errorOf(err) });
    } finally {
      setLoading(false);
    }
  }, [request]);
  useEffect(() => {
    const timer = setTimeout(() => void load(), 150);
    return () => clearTimeout(timer);
  }, [load]);

  if (!permissionsStore.has('network') || (error && isRefusalText(error.status, error.text)))
    return <AccessDenied what={t('rbac_what_network')} />;
  return (
    <>
      <div className="net-toolbar">
        <Button variant="secondary" icon="network" busy={loading} onClick={() => void load()}>
          {t('net_refresh')}
        </Button>
        {status?.externalIp && (
          <span className="net-external">
            {t('net_external_ip')} <strong>{status.externalIp}</strong>
          </span>
        )}
        {error && (
          <span className="form-error" role="alert">
            {error.text}
          </span>
        )}
      </div>
      {!status || status.interfaces.length === 0 ? (
        <EmptyState
          icon="network"
          title={loading || !status ? t('net_loading_interfaces') : t('net_no_interfaces')}
        />
      ) : (
        <div className="net-cards">
          {status.interfaces.map((i) => (
            <InterfaceCard
              key={i.code}
              iface={i}
              open={() =>
                navigate(
                  `/network/${i.kind === 'wireless' ? 'wifi' : 'ethernet'}/${encodeURIComponent(i.code)}`,
                )
              }
            />
          ))}
        </div>
      )}
    </>
  );
});

export function kindLabel(i: NetInterface): string {
  if (i.kind === 'ethernet') return t('net_ethernet');
  if (i.kind === 'wireless') return t('net_wifi');
  return i.type || t('net_interface');
}

function InterfaceCard({ iface: i, open }: { iface: NetInterface; open: () => void }) {
  const rows: [string, string][] = [
    [t('net_configuration'), i.mode || (i.dhcp === false ? t('net_static') : 'DHCP')],
    ...(i.kind === 'wireless' ? [['SSID', i.ssid] as [string, string]] : []),
    [t('net_ip_address'), i.ip],
    [t('net_mask'), i.mask],
    [t('net_gateway'), i.gateway],
    ['DNS', i.dns.join(', ')],
    ['MAC', i.mac.toUpperCase()],
    [t('net_primary_gateway'), i.primary ? t('network_yes') : t('network_no')],
  ];
  return (
    <Card className="net-card">
      <div className="net-card-head">
        <h3 className="card-title">{kindLabel(i)}</h3>
        {!i.connected && <Pill tone="danger">{t('net_not_connected')}</Pill>}
        <code className="net-code">{i.code}</code>
      </div>
      <table className="net-table">
        <tbody>
          {rows.map(([k, v]) => (
            <tr key={k}>
              <th scope="row">{k}</th>
              <td>{v || '—'}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {i.kind !== 'other' && (
        <Button variant="secondary" size="sm" onClick={open}>
          {i.kind === 'ethernet' ? t('net_settings_button') : t('net_wifi_networks')}
        </Button>
      )}
    </Card>
  );
}
