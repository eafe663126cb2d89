import { useEffect, useRef, useState } from 'react';
import { t } from '../../core/i18n';
import { Dialog } from '../../core/ui/Dialog';
import { Button, Spinner, TextField } from '../../core/ui/kit';
import type { ApiRequest } from './cameraActions';
import {
  progressSuffix,
  readDiscovery,
  searchBody,
  startError,
  type DiscoveryView,
  type SearchFields,
} from './discoveryModel';

const PATH = '/api/camera/discovery/';
const TIMEOUT_MS = 25_000;
const FIRST_POLL_MS = 3000;
const POLL_MS = 2000;

interface Poller {
  after(delayMs: number): void;
  stop(): void;
}

// Reads the search state until the appliance says it is over; a failed read is shown and retried.
function createPoller(
  api: ApiRequest,
  on: { view: (v: DiscoveryView) => void; error: (e: string) => void; done: () => void },
): Poller {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let stopped = false;
  const stop = () => {
    stopped = true;
    if (timer) clearTimeout(timer);
    timer = null;
  };
  const after = (delayMs: number) => {
    stop();
    stopped = false;
    timer = setTimeout(() => {
      void api('GET', PATH, undefined, {}, TIMEOUT_MS).then(
        (r) => {
          if (stopped) return;
          if (r.status < 200 || r.status >= 300) {
            on.error(startError(r.status, r.data));
            after(POLL_MS);
            return;
          }
          const v = readDiscovery(r.data);
          on.view(v);
          if (v.inProgress) after(POLL_MS);
          else on.done();
        },
        (err: unknown) => {
          if (stopped) return;
          on.error(err instanceof Error ? err.message : String(err));
          after(POLL_MS);
        },
      );
    }, delayMs);
  };
  return { after, stop };
}

/**
 * The appliance searches its own network; this dialog starts, follows and cancels that search.
 * Closing it without Cancel leaves the search running; opening it again shows where it is.
 */
export function CameraSearchDialog({
  api,
  brand,
  onClose,
  onFinished,
}: {
  api: ApiRequest;
  brand: string;
  onClose: () => void;
  /** The search ended: the appliance's camera list may have changed. */
  onFinished: () => void;
}) {
  const [f, setF] = useState<SearchFields>({ username: '', password: '', ip: '', searchOwn: true });
  const [show, setShow] = useState(false);
  const [view, setView] = useState<DiscoveryView | null>(null);
  const [running, setRunning] = useState(false);
  const [starting, setStarting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const poller = useRef<Poller | null>(null);
  const alive = useRef(true);
  const finished = useRef(onFinished);
  useEffect(() => {
    finished.current = onFinished;
  }, [onFinished]);

  // A search started earlier (here or elsewhere) may still run on the appliance.
  useEffect(() => {
    alive.current = true;
    const p = createPoller(api, {
      view: (v) => {
        setView(v);
        setError(null);
      },
      error: setError,
      done: () => {
        setRunning(false);
        finished.current();
      },
    });
    poller.current = p;
    void api('GET', PATH, undefined, {}, TIMEOUT_MS).then(
      (r) => {
        if (!alive.current || r.status < 200 || r.status >= 300) return;
        const v = readDiscovery(r.data);
        setView(v);
        if (v.inProgress) {
          setRunning(true);
          p.after(POLL_MS);
        }
      },
      () => undefined,
    );
    return () => {
      alive.current = false;
      p.stop();
    };
  }, [api]);

  const start = async () => {
    setError(null);
    setStarting(true);
    try {
      const r = await api('POST', PATH, searchBody(f), {}, TIMEOUT_MS);
      if (!alive.current) return;
      if (r.status < 200 || r.status >= 300) {
        setError(startError(r.status, r.data));
        return;
      }
      setView(readDiscovery(r.data));
      setRunning(true);
      poller.current?.after(FIRST_POLL_MS);
    } catch (err) {
      if (alive.current) setError(err instanceof Error ? err.message : String(err));
    } finally {
      if (alive.current) setStarting(false);
    }
  };

  const cancel = async () => {
    poller.current?.stop();
    setRunning(false);
    setView(null);
    try {
      const r = await api('DELETE', PATH, undefined, {}, TIMEOUT_MS);
      if (alive.current && (r.status < 200 || r.status >= 300))
        setError(startError(r.status, r.data));
    } catch (err) {
      if (alive.current) setError(err instanceof Error ? err.message : String(err));
    }
  };

  const locked = running || starting;
  return (
    <Dialog
      title={t('addcam_search_title')}
      onClose={onClose}
      width={560}
      footer={
        <>
          {running && <span className="search-note">{t('addcam_search_running_note')}</span>}
          <Button variant="secondary" onClick={onClose}>
            {t('common_close')}
          </Button>
          {running ? (
            <Button variant="danger" onClick={() => void cancel()}>
              {t('camera_rule_timecancel')}
            </Button>
          ) : (
            <Button
              busy={starting}
              disabled={starting || !f.username.trim()}
              onClick={() => void start()}
            >
              {t('addcam_start_search')}
            </Button>
          )}
        </>
      }
    >
      <p className="search-desc">{t('addcam_search_desc')}</p>
      <form
        className="addcam-form camsearch-form"
        onSubmit={(e) => {
          e.preventDefault();
          if (!locked && f.username.trim()) void start();
        }}
      >
        <TextField
          label={t('addcam_login')}
          value={f.username}
          disabled={locked}
          autoComplete="off"
          onChange={(e) => setF({ ...f, username: e.target.value })}
        />
        <TextField
          label={t('addcam_password')}
          type={show ? 'text' : 'password'}
          value={f.password}
          disabled={locked}
          autoComplete="off"
          onChange={(e) => setF({ ...f, password: e.target.value })}
          trailing={
            <button
              type="button"
              className="field-toggle"
              onClick={() => setShow((s) => !s)}
              aria-label={show ? t('auth_hide_password') : t('auth_show_password')}
            >
              {show ? t('net_hide') : t('net_show')}
            </button>
          }
        />
        <div className="camsearch-wide">
          <TextField
            label={t('addcam_single_ip')}
            placeholder={t('addcam_single_ip_hint')}
            value={f.ip}
            disabled={locked}
            onChange={(e) => setF({ ...f, ip: e.target.value })}
          />
        </div>
        <label className="camsearch-wide camsearch-own">
          <input
            type="checkbox"
            checked={f.searchOwn}
            disabled={locked}
            onChange={(e) => setF({ ...f, searchOwn: e.target.checked })}
          />{' '}
          {t('addcam_search_sentrova', { brand })}
        </label>
        <button type="submit" hidden />
      </form>
      {error && (
        <p className="form-error" role="alert">
          {error}
        </p>
      )}
      {running && (
        <p className="camsearch-progress" role="status">
          <Spinner size={16} />
          {t('addcam_scanning')}
          {view ? progressSuffix(view) : ''}
        </p>
      )}
      {view?.error && (
        <p className="form-error" role="alert">
          {view.error}
        </p>
      )}
      {view && view.rows.length > 0 && (
        <ul className="camsearch-results">
          {view.rows.map((row) => (
            <li key={row.key} className={row.error ? 'failed' : 'ok'}>
              <span className="camsearch-ip">{row.address}</span>
              <span className="camsearch-model">{row.label}</span>
              <span className="camsearch-state">
                {row.error ?? (row.updated ? t('addcam_camera_updated') : t('addcam_camera_found'))}
              </span>
              {row.streamError && <span className="camsearch-stream">{row.streamError}</span>}
            </li>
          ))}
        </ul>
      )}
    </Dialog>
  );
}
