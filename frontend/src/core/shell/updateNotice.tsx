import { observable } from 'mobx';
import { observer } from 'mobx-react-lite';
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { t } from '../i18n';
import { info } from '../log';
import { readLocal, writeLocal } from '../storage';
import { Button } from '../ui/kit';
import { Icon } from '../ui/Icon';

export const dismissedBuildKey = 'update:dismissedBuild';
export const firstCheckDelayMs = 8000;
export const checkIntervalMs = 6 * 60 * 60 * 1000;

// What the notice needs from the application update store.
export interface UpdateSource {
  readonly busy: boolean;
  readonly phase: string;
  readonly offeredBuild: number;
  readonly offeredVersion: string;
  readonly notes: string;
  backgroundCheck(): Promise<void>;
  install(): void;
}

// Where the application update store plugs in once it exists.
export interface UpdateSourceSlot {
  source: UpdateSource | null;
}

export function createUpdateSourceSlot(): UpdateSourceSlot {
  return observable({ source: null });
}

export function parseDismissedBuild(raw: string | null): number {
  const n = Number(raw);
  return raw !== null && raw.trim() !== '' && Number.isFinite(n) ? n : 0;
}

export function noticeVisible(
  phase: string,
  offeredBuild: number,
  dismissedBuild: number,
): boolean {
  return phase === 'available' && offeredBuild !== 0 && offeredBuild > dismissedBuild;
}

export function shouldRunBackgroundCheck(source: Pick<UpdateSource, 'busy' | 'phase'>): boolean {
  return !source.busy && source.phase !== 'available' && source.phase !== 'manual';
}

export const UpdateNotice = observer(function UpdateNotice({ source }: { source: UpdateSource }) {
  const navigate = useNavigate();
  const [dismissed, setDismissed] = useState(() =>
    parseDismissedBuild(readLocal(dismissedBuildKey)),
  );
  useEffect(() => {
    const run = () => {
      if (shouldRunBackgroundCheck(source)) source.backgroundCheck().catch(() => undefined);
    };
    const first = setTimeout(run, firstCheckDelayMs);
    const every = setInterval(run, checkIntervalMs);
    return () => {
      clearTimeout(first);
      clearInterval(every);
    };
  }, [source]);
  if (!noticeVisible(source.phase, source.offeredBuild, dismissed)) return null;
  const later = () => {
    info({
      'update notice dismissed': { build: source.offeredBuild, version: source.offeredVersion },
    });
    writeLocal(dismissedBuildKey, String(source.offeredBuild));
    setDismissed(source.offeredBuild);
  };
  return (
    <aside className="update-notice" role="status">
      <Icon name="info" size={20} />
      <div className="update-text">
        <strong>{t('upd_notice_title')}</strong>
        <span>
          {t('upd_available', { v: source.offeredVersion })}
          {source.notes ? ` — ${source.notes}` : ''}
        </span>
      </div>
      <Button variant="ghost" size="sm" onClick={later}>
        {t('upd_notice_later')}
      </Button>
      <Button
        size="sm"
        onClick={() => {
          navigate('/profile');
          source.install();
        }}
      >
        {t('upd_notice_update')}
      </Button>
    </aside>
  );
});
