import { t } from '../../core/i18n';
import { Spinner } from '../../core/ui/kit';

export interface EventItem {
  id: number | string;
  title: string;
  camera: string;
  time: string;
}

const str = (v: unknown) => (typeof v === 'string' ? v : '');

// The appliance's notices as the panel shows them; the feed's own screen reads them fully.
export function eventItems(data: unknown): EventItem[] {
  const list =
    data && typeof data === 'object' && Array.isArray((data as { results?: unknown }).results)
      ? ((data as { results: unknown[] }).results as Record<string, unknown>[])
      : [];
  return list.map((n, i) => {
    const kind = str(n.notice_type)
      .toLowerCase()
      .replace(/_/g, ' ')
      .replace(/^./, (c) => c.toUpperCase());
    const object = str(n.object);
    return {
      id: typeof n.id === 'number' || typeof n.id === 'string' ? n.id : i,
      title: [kind, object].filter(Boolean).join(' · ') || str(n.title) || '—',
      camera: str(n.camera_name),
      time: str(n.datetime) || str(n.created_at),
    };
  });
}

export function EventsPanel({
  items,
  loading,
  error,
}: {
  items: readonly EventItem[];
  loading: boolean;
  error: string | null;
}) {
  return (
    <section className="events-panel" aria-label={t('dash_events_title')}>
      <h3 className="events-title">{t('dash_events_title')}</h3>
      {error && <p className="form-error">{t('dash_events_failed', { error })}</p>}
      {loading && items.length === 0 && !error && (
        <div className="events-empty">
          <Spinner size={20} /> {t('common_loading')}
        </div>
      )}
      {!loading && !error && items.length === 0 && (
        <p className="events-empty">{t('dash_events_empty')}</p>
      )}
      <ul className="events-list">
        {items.map((e) => (
          <li key={e.id} className="event-row">
            <span className="event-title">{e.title}</span>
            <span className="event-meta">
              {e.camera}
              {e.camera && e.time ? ' · ' : ''}
              {e.time ? new Date(e.time).toLocaleTimeString() : ''}
            </span>
          </li>
        ))}
      </ul>
    </section>
  );
}
