import { useEffect, useRef, useState } from 'react';
import { t } from '../i18n';
import { urlForLog, warn } from '../log';
import { onNativeEvent } from '../native';
import { Dialog } from '../ui/Dialog';
import { Button } from '../ui/kit';

export interface UnopenedLink {
  url: string;
  // The command the shell tried: $BROWSER when set, else xdg-open.
  program: string;
}

export function unopenedLinkOf(payload: unknown): UnopenedLink | null {
  if (!payload || typeof payload !== 'object') return null;
  const { url, program } = payload as { url?: unknown; program?: unknown };
  if (typeof url !== 'string' || url === '') return null;
  return { url, program: typeof program === 'string' ? program : '' };
}

export function unopenedReason(link: UnopenedLink): string {
  return link.program === '' || link.program === 'xdg-open'
    ? t('link_open_no_browser')
    : t('link_open_program_failed', { program: link.program });
}

async function copyToClipboard(text: string, field: HTMLInputElement | null): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    // The engine may refuse the asynchronous clipboard; the selection copy still works.
  }
  field?.select();
  try {
    return document.execCommand('copy');
  } catch {
    return false;
  }
}

// When the shell could not hand an address to a browser, it says why and shows the address
// so the user can open it by hand.
export function OpenByHandHost() {
  const [link, setLink] = useState<UnopenedLink | null>(null);
  useEffect(
    () =>
      onNativeEvent('openUrlFailed', (payload) => {
        const next = unopenedLinkOf(payload);
        if (!next) return;
        warn({ 'link not opened': { url: urlForLog(next.url), program: next.program } });
        setLink(next);
      }),
    [],
  );
  if (!link) return null;
  return <OpenByHandDialog key={link.url} link={link} onClose={() => setLink(null)} />;
}

function OpenByHandDialog({ link, onClose }: { link: UnopenedLink; onClose: () => void }) {
  const field = useRef<HTMLInputElement>(null);
  const [copy, setCopy] = useState<'idle' | 'copied' | 'failed'>('idle');
  const doCopy = async () => {
    const ok = await copyToClipboard(link.url, field.current);
    setCopy(ok ? 'copied' : 'failed');
    if (!ok) field.current?.select();
  };
  return (
    <Dialog
      title={t('link_open_failed_title')}
      onClose={onClose}
      width={520}
      footer={<Button onClick={onClose}>{t('common_close')}</Button>}
    >
      <p className="open-by-hand-reason">{unopenedReason(link)}</p>
      <p>{t('link_open_by_hand')}</p>
      <div className="open-by-hand-address">
        <input
          ref={field}
          className="field-input"
          readOnly
          value={link.url}
          aria-label={t('link_address_label')}
          onFocus={(e) => e.currentTarget.select()}
        />
        <Button
          variant="secondary"
          icon={copy === 'copied' ? 'check' : undefined}
          onClick={() => void doCopy()}
        >
          {copy === 'copied' ? t('link_copied') : t('link_copy')}
        </Button>
      </div>
      {copy === 'failed' && (
        <p className="form-error" role="alert">
          {t('link_copy_failed')}
        </p>
      )}
    </Dialog>
  );
}
