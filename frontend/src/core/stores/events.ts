import { makeAutoObservable } from 'mobx';
import { asNotice, matchKey, newEntryId, noticeId, type FeedEntry, type Notice } from './feedEntry';

export const EVENTS_CAP = 1000;

// The current appliance's notices, newest first. Live pushes and REST pages interleave: a page
// may bring a notice that a push already listed, so pages skip known ids and the refresh after
// a push merges instead of adding.
export class EventsStore {
  events: FeedEntry[] = [];
  nextUrl: string | null = null;
  loadingMore = false;
  unseenCount = 0;

  constructor(private readonly now: () => number = Date.now) {
    makeAutoObservable(this);
  }

  private entry(topic: string, notice: unknown): FeedEntry {
    return { id: newEntryId(), receivedAt: this.now(), topic, payload: asNotice(notice) };
  }

  push(topic: string, notice: unknown): void {
    this.events = [this.entry(topic, notice), ...this.events].slice(0, EVENTS_CAP);
  }

  appendPage(topic: string, notices: readonly unknown[]): void {
    const known = new Set<number>();
    for (const e of this.events) {
      const id = noticeId(e.payload);
      if (id !== null) known.add(id);
    }
    const added: FeedEntry[] = [];
    for (const raw of notices) {
      const entry = this.entry(topic, raw);
      const id = noticeId(entry.payload);
      if (id !== null) {
        if (known.has(id)) continue;
        known.add(id);
      }
      added.push(entry);
    }
    if (added.length > 0) this.events = [...this.events, ...added].slice(0, EVENTS_CAP);
  }

  mergeFromFeed(notices: readonly unknown[]): void {
    const list = [...this.events];
    for (const raw of notices) {
      const notice: Notice = asNotice(raw);
      const id = noticeId(notice);
      let at = id === null ? -1 : list.findIndex((e) => noticeId(e.payload) === id);
      if (at < 0) {
        const key = matchKey(notice);
        at = list.findIndex((e) => matchKey(e.payload) === key);
      }
      if (at >= 0) list[at] = { ...list[at], payload: { ...list[at].payload, ...notice } };
      else list.unshift(this.entry('history', notice));
    }
    this.events = list.slice(0, EVENTS_CAP);
  }

  setNextUrl(url: string | null): void {
    this.nextUrl = url;
  }

  setLoadingMore(value: boolean): void {
    this.loadingMore = value;
  }

  setUnseenCount(n: number): void {
    this.unseenCount = Number.isFinite(n) ? Math.max(0, Math.floor(n)) : 0;
  }

  // Returns the ids whose flag really changed, so the caller moves the count by exactly that.
  setSeen(ids: readonly number[] | 'all', value: boolean): number[] {
    const wanted = ids === 'all' ? null : new Set(ids);
    const changed: number[] = [];
    this.events = this.events.map((e) => {
      const id = noticeId(e.payload);
      if (id === null || (wanted && !wanted.has(id))) return e;
      if ((e.payload.is_seen === true) === value) return e;
      changed.push(id);
      return { ...e, payload: { ...e.payload, is_seen: value } };
    });
    return changed;
  }

  clear(): void {
    this.events = [];
    this.nextUrl = null;
    this.unseenCount = 0;
  }
}
