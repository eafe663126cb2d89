import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { t } from '../../core/i18n';
import { error as logError } from '../../core/log';
import { useStores } from '../../core/stores/context';
import { Dialog } from '../../core/ui/Dialog';
import { containersOf, isOk, type ContainerRow } from './systemModel';
import type { ApplianceHandle } from '../applianceFrame/useAppliance';

export const statusPeriodMs = 15_000;
export const tailPeriodMs = (lan: boolean) => (lan ? 1500 : 4000);

export function StatusDialog({
  handle,
  onClose,
}: {
  handle: ApplianceHandle;
  onClose: () => void;
}) {
  const { dtStore } = useStores();
  const [rows, setRows] = useState<ContainerRow[] | string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [chosen, setChosen] = useState<string | null>(null);
  const [log, setLog] = useState('');

  useEffect(() => {
    let alive = true;
    const read = async () => {
      try {
        const res = await handle.request(
          'GET',
          '/api/system/status/',
          undefined,
          undefined,
          45_000,
        );
        if (!isOk(res.status)) throw new Error(`HTTP ${res.status}`);
        if (alive) {
          setRows(containersOf(res.data));
          setFailure(null);
        }
      } catch (err) {
        logError({ 'system status failed': String(err) });
        if (alive) setFailure((err as Error).message);
      }
    };
    void read();
    const timer = setInterval(() => void read(), statusPeriodMs);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, [handle]);

  useEffect(() => {
    if (!chosen) return;
    let alive = true;
    const read = async () => {
      try {
        const res = await handle.request(
          'GET',
          `/api/system/log/${encodeURIComponent(chosen)}/`,
          undefined,
          undefined,
          20_000,
        );
        if (!alive || !isOk(res.status)) return;
        setLog(typeof res.data === 'string' ? res.data : JSON.stringify(res.data, null, 2));
      } catch {
        // The next read tries again.
      }
    };
    void read();
    const timer = setInterval(() => void read(), tailPeriodMs(handle.lan));
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, [chosen, handle]);

  // A tail follows the newest lines unless the reader scrolled up to read older ones.
  const pane = useRef<HTMLPreElement>(null);
  const pinned = useRef(true);
  useLayoutEffect(() => {
    const el = pane.current;
    if (el && pinned.current) el.scrollTop = el.scrollHeight;
  }, [log]);

  return (
    <Dialog title={t('sys_status_title')} onClose={onClose} width={900}>
      <div className="sys-status">
        <ul className="sys-containers">
          {failure && <li className="sys-error">{t('sys_failed', { error: failure })}</li>}
          {typeof rows === 'string' && <li>{rows}</li>}
          {Array.isArray(rows) &&
            rows.map((r) => (
              <li key={r.name} className={r.name === chosen ? 'chosen' : undefined}>
                <div>
                  <strong className={r.running ? 'sys-running' : 'sys-stopped'}>{r.name}</strong>
                  <span className="sys-muted">{r.status || '—'}</span>
                  {r.created && (
                    <span className="sys-muted">
                      {t('sys_created', { date: dtStore.formatDateTime(r.created) })}
                    </span>
                  )}
                </div>
                <button
                  type="button"
                  className="icon-btn"
                  title={t('sys_tail_tooltip')}
                  aria-label={`${t('sys_tail_tooltip')}: ${r.name}`}
                  onClick={() => {
                    setLog('');
                    setChosen(r.name);
                  }}
                >
                  ⌨
                </button>
              </li>
            ))}
        </ul>
        <pre
          ref={pane}
          className="sys-log"
          onScroll={(e) => {
            const el = e.currentTarget;
            pinned.current = el.scrollHeight - el.scrollTop - el.clientHeight < 24;
          }}
        >
          {chosen ? log || t('sys_waiting_log') : t('sys_pick_container')}
        </pre>
      </div>
    </Dialog>
  );
}
