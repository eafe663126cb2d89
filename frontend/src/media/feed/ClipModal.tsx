import { useMemo } from 'react';
import { t } from '../../core/i18n';
import { useStores } from '../../core/stores/context';
import { cameraIdOf, eventTime, type FeedEntry } from '../../core/stores/feedEntry';
import { Dialog } from '../../core/ui/Dialog';
import { Button } from '../../core/ui/kit';
import { useLink } from '../../link/context';
import { useConnection } from '../../link/useDevice';
import { RecordingPlayer } from '../playback/RecordingPlayer';
import type { PlaylistTexts } from '../playback/recorder';
import { apiFor } from './applianceApi';
import { clipSpan } from './rowActions';

const feedTexts: PlaylistTexts = {
  gone: 'Video is no longer available.',
  none: 'Recorder returned no playlists.',
};

// The recorded clip of one notice, played in a dialog over the feed, from its own appliance.
export function ClipModal({
  entry,
  title,
  onClose,
  onOpenArchive,
}: {
  entry: FeedEntry;
  title: string;
  onClose: () => void;
  onOpenArchive?: (entry: FeedEntry) => void;
}) {
  const connection = useConnection();
  const { dtStore } = useStores();
  const camera = cameraIdOf(entry.payload);
  const span = useMemo(() => clipSpan(entry.payload), [entry.payload]);
  const when = new Date(eventTime(entry));
  const api = useMemo(() => apiFor(connection, entry.deviceUuid), [connection, entry.deviceUuid]);
  const { localConnection } = useLink();
  const lan = useMemo(
    () =>
      entry.deviceUuid && localConnection.isActiveFor(entry.deviceUuid)
        ? { address: localConnection.ip, bearer: localConnection.accessToken }
        : null,
    [localConnection, entry.deviceUuid],
  );
  const playerSpan = useMemo(
    () => (camera !== null && span ? { cameraId: camera, start: span.start, end: span.end } : null),
    [camera, span],
  );
  return (
    <Dialog
      title={title}
      onClose={onClose}
      width={880}
      footer={
        <>
          <span className="feed-clip-span">
            {t('feed_clip_event_at', {
              time: `${dtStore.formatDate(when)} ${dtStore.formatShortTime(when)}`,
            })}
          </span>
          {onOpenArchive && (
            <Button variant="secondary" size="sm" onClick={() => onOpenArchive(entry)}>
              {t('feed_open_archive')}
            </Button>
          )}
          <Button variant="primary" size="sm" onClick={onClose}>
            {t('common_close')}
          </Button>
        </>
      }
    >
      {playerSpan ? (
        <RecordingPlayer
          api={api}
          span={playerSpan}
          texts={feedTexts}
          lan={lan}
          className="feed-clip-player"
          requestingText={t('feed_asking_clip')}
        />
      ) : (
        <p className="form-error">{t('feed_clip_no_span')}</p>
      )}
    </Dialog>
  );
}
