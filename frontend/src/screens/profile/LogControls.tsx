import { observer } from 'mobx-react-lite';
import { useEffect, useState } from 'react';
import { callNative, hasNative } from '../../core/native';
import { downloadLogs, info, logStats, type DownloadResult } from '../../core/log';
import { useStores } from '../../core/stores/context';
import { Button } from '../../core/ui/kit';

// Support staff's tools; deliberately English like the other service controls.
export const LogControls = observer(function LogControls() {
  const { toastStore } = useStores();
  const [count, setCount] = useState(() => logStats().entries);
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<DownloadResult | null>(null);
  useEffect(() => {
    const timer = setInterval(() => setCount(logStats().entries), 1000);
    return () => clearInterval(timer);
  }, []);

  const download = async () => {
    setBusy(true);
    const r = await downloadLogs();
    setBusy(false);
    setResult(r);
    setCount(logStats().entries);
    if (r.ok)
      toastStore.show(
        r.via === 'native' ? `Saved to ${r.path}` : `Downloaded ${r.path}`,
        'success',
        5000,
      );
    else toastStore.show(r.error ?? 'Save failed', 'danger', 5000);
  };

  const testSave = async () => {
    info('test save clicked');
    if (!hasNative('SaveLogs')) {
      toastStore.show('App.SaveLogs binding not available', 'danger', 4000);
      return;
    }
    try {
      const path = await callNative(
        'SaveLogs',
        `Test bundle created at ${new Date().toISOString()}\n`,
        { test: 'true' },
      );
      if (path) toastStore.show(`Test save OK → ${path}`, 'success', 5000);
      else toastStore.show('SaveLogs returned empty path', 'danger', 5000);
    } catch (err) {
      toastStore.show(
        `Test save failed: ${err instanceof Error ? err.message : String(err)}`,
        'danger',
        5000,
      );
    }
  };

  return (
    <div className="log-controls">
      <div className="log-buttons">
        <Button
          variant="secondary"
          disabled={count === 0}
          busy={busy}
          title={count === 0 ? 'No logs captured yet' : `Download ${count} log entries as a tar.gz`}
          onClick={() => void download()}
        >
          Download logs ({count})
        </Button>
        <Button
          variant="ghost"
          title="Write a tiny test file to verify the save chain"
          onClick={() => void testSave()}
        >
          Test save
        </Button>
      </div>
      {result &&
        (result.ok ? (
          <p className="log-result" data-testid="log-result">
            {result.via === 'native' ? 'Saved to' : 'Downloaded'}: <code>{result.path}</code>
            {result.via === 'native' && (
              <Button
                variant="ghost"
                size="sm"
                onClick={() =>
                  void callNative('RevealPath', result.path ?? '').catch(() => undefined)
                }
              >
                Show in folder
              </Button>
            )}
          </p>
        ) : (
          <p className="log-result form-error">Save failed: {result.error}</p>
        ))}
    </div>
  );
});
