import { t } from '../../core/i18n';
import { info, warn } from '../../core/log';
import type { EventsStore } from '../../core/stores/events';
import { isNotice, noticeId } from '../../core/stores/feedEntry';
import type { Timers } from '../../link/timers';

export interface FeedReply {
  status: number;
  data: unknown;
}

export interface FeedServiceDeps {
  request(method: string, path: string, body?: object, timeoutMs?: number): Promise<FeedReply>;
  events: EventsStore;
  timers: Timers;
  // The connection session: a refresh started under one session is not applied to the next.
  session(): string;
  toast(text: string, kind: 'danger', ms: number): void;
}

export const FIRST_PAGE = '/api/feed/?page_size=30';
const HISTORY_TIMEOUT_MS = 25000;
const UNSEEN_TIMEOUT_MS = 10000;
const MARK_TIMEOUT_MS = 10000;
const MARK_ALL_TIMEOUT_MS = 20000;
export const REFRESH_AFTER_PUSH_MS = 3000;
const TOAST_MS = 3000;

const ok = (status: number) => status >= 200 && status < 300;

// A page is `{results, next}`; some appliances answer with the bare list.
export function readPage(data: unknown): { notices: unknown[]; next: string | null } {
  if (Array.isArray(data)) return { notices: data, next: null };
  if (!isNotice(data)) return { notices: [], next: null };
  const notices = Array.isArray(data.results) ? data.results : [];
  return { notices, next: typeof data.next === 'string' && data.next ? data.next : null };
}

// The appliance names its next page by its own address, which the page does not reach
// directly: only the path and query travel on either road.
export function pagePath(url: string): string {
  const m = /^[a-z][a-z0-9+.-]*:\/\/[^/]+(\/.*)?$/i.exec(url);
  return m ? (m[1] ?? '/') : url;
}

// The current appliance's feed: history pages, the unseen count, live notices and seen marks,
// with the user's own marks applied at once and undone when the appliance refuses them.
export class FeedService {
  private refreshTimer: ReturnType<Timers['setTimeout']> | null = null;
  private loadSeq = 0;

  constructor(private readonly deps: FeedServiceDeps) {}

  async fetchRecentEvents(): Promise<void> {
    const { events } = this.deps;
    const seq = ++this.loadSeq;
    events.clear();
    try {
      const res = await this.deps.request('GET', FIRST_PAGE, undefined, HISTORY_TIMEOUT_MS);
      if (seq !== this.loadSeq) return;
      if (!ok(res.status)) {
        warn({ 'feed HTTP non-2xx': res.status });
        return;
      }
      const page = readPage(res.data);
      for (const notice of [...page.notices].reverse()) events.push('history', notice);
      events.setNextUrl(page.next);
    } catch (err) {
      warn({ 'feed history failed': String(err) });
    }
  }

  async loadMoreEvents(): Promise<void> {
    const { events } = this.deps;
    const url = events.nextUrl;
    if (!url || events.loadingMore) return;
    const seq = this.loadSeq;
    events.setLoadingMore(true);
    try {
      const res = await this.deps.request('GET', pagePath(url), undefined, HISTORY_TIMEOUT_MS);
      if (seq !== this.loadSeq) return;
      if (!ok(res.status)) {
        warn({ 'feed HTTP non-2xx': res.status });
        return;
      }
      const page = readPage(res.data);
      events.appendPage('history', page.notices);
      events.setNextUrl(page.next);
    } catch (err) {
      warn({ 'feed page failed': String(err) });
    } finally {
      if (seq === this.loadSeq) events.setLoadingMore(false);
    }
  }

  async fetchUnseenCount(): Promise<void> {
    try {
      const res = await this.deps.request(
        'GET',
        '/api/feed/unseen-count/',
        undefined,
        UNSEEN_TIMEOUT_MS,
      );
      const count = isNotice(res.data) ? res.data.count : undefined;
      if (ok(res.status) && typeof count === 'number') this.deps.events.setUnseenCount(count);
    } catch {
      // the count stays as it was; live notices keep moving it
    }
  }

  // The channel (re)opened: the list starts over from the appliance's own history.
  load(): void {
    this.cancelRefresh();
    void this.fetchRecentEvents();
    void this.fetchUnseenCount();
  }

  onNotice(topic: string, notice: unknown): void {
    const { events } = this.deps;
    events.push(topic, notice);
    if (isNotice(notice) && noticeId(notice) !== null && notice.is_seen !== true)
      events.setUnseenCount(events.unseenCount + 1);
    this.scheduleFeedRefreshAfterPush();
  }

  // A seen mark from any client, this one included: only rows that really change move the count.
  onSeenMessage(ids: readonly number[], seen: boolean): void {
    const { events } = this.deps;
    const changed = events.setSeen(ids, seen).length;
    if (changed > 0) events.setUnseenCount(events.unseenCount + (seen ? -changed : changed));
  }

  // Live notices lack what the REST feed adds (ids, images); one refresh shortly after a burst
  // of pushes merges those in.
  scheduleFeedRefreshAfterPush(): void {
    if (this.refreshTimer !== null) return;
    const session = this.deps.session();
    this.refreshTimer = this.deps.timers.setTimeout(() => {
      this.refreshTimer = null;
      if (this.deps.session() !== session) return;
      void this.refresh(session);
    }, REFRESH_AFTER_PUSH_MS);
  }

  private async refresh(session: string): Promise<void> {
    try {
      const res = await this.deps.request('GET', FIRST_PAGE, undefined, HISTORY_TIMEOUT_MS);
      if (this.deps.session() !== session || !ok(res.status)) return;
      this.deps.events.mergeFromFeed(readPage(res.data).notices);
    } catch (err) {
      info({ 'feed refresh after push failed': String(err) });
    }
  }

  cancelRefresh(): void {
    if (this.refreshTimer !== null) this.deps.timers.clearTimeout(this.refreshTimer);
    this.refreshTimer = null;
  }

  async markSeen(id: number, value: boolean): Promise<void> {
    const { events } = this.deps;
    const changed = events.setSeen([id], value).length;
    const step = value ? -changed : changed;
    if (changed) events.setUnseenCount(events.unseenCount + step);
    const accepted = await this.deps
      .request('PATCH', `/api/feed/${id}/seen/`, { is_seen: value, source: 'ui' }, MARK_TIMEOUT_MS)
      .then(
        (res) => ok(res.status),
        () => false,
      );
    if (accepted) return;
    if (changed) {
      events.setSeen([id], !value);
      events.setUnseenCount(events.unseenCount - step);
    }
    this.deps.toast(t('feed_seen_update_failed'), 'danger', TOAST_MS);
  }

  async markAllSeen(): Promise<void> {
    const { events } = this.deps;
    const before = events.unseenCount;
    const changed = events.setSeen('all', true);
    events.setUnseenCount(0);
    const accepted = await this.deps
      .request(
        'PATCH',
        '/api/feed/seen/',
        { filter: { is_seen: false }, is_seen: true, source: 'ui' },
        MARK_ALL_TIMEOUT_MS,
      )
      .then(
        (res) => ok(res.status),
        () => false,
      );
    if (accepted) return;
    events.setSeen(changed, false);
    events.setUnseenCount(before);
    this.deps.toast(t('feed_seen_update_failed'), 'danger', TOAST_MS);
  }
}
