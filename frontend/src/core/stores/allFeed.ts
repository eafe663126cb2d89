import { makeAutoObservable } from 'mobx';
import { asNotice, eventTime, newEntryId, noticeId, type FeedEntry } from './feedEntry';

export const ALL_FEED_CAP = 5000;
const PER_DEVICE_FLOOR = 60;

// Each time is read once: parsing dates inside the comparison would dominate with 5,000 rows.
function newestFirst(list: readonly FeedEntry[]): FeedEntry[] {
  return list
    .map((entry) => ({ entry, at: eventTime(entry) }))
    .sort((a, b) => b.at - a.at)
    .map((x) => x.entry);
}

// Notices of every other online appliance of the account, filled by the feed pool. Trimming
// goes by event time, not by arrival: a late history page must not push out newer notices.
export class AllFeedStore {
  private entries: FeedEntry[] = [];

  constructor(private readonly now: () => number = Date.now) {
    makeAutoObservable(this);
  }

  get events(): FeedEntry[] {
    return newestFirst(this.entries);
  }

  eventsOf(uuid: string): FeedEntry[] {
    return this.events.filter((e) => e.deviceUuid === uuid);
  }

  private entry(uuid: string, topic: string, notice: unknown): FeedEntry {
    return {
      id: newEntryId(),
      receivedAt: this.now(),
      topic,
      payload: asNotice(notice),
      deviceUuid: uuid,
    };
  }

  push(uuid: string, topic: string, notice: unknown): void {
    const mine = this.entries.filter((e) => e.deviceUuid === uuid);
    const others = this.entries.filter((e) => e.deviceUuid !== uuid);
    const keep = Math.max(PER_DEVICE_FLOOR, mine.length + 1);
    const kept = newestFirst([this.entry(uuid, topic, notice), ...mine]).slice(0, keep);
    this.entries = this.trimmed([...kept, ...others]);
  }

  addHistory(uuid: string, notices: readonly unknown[]): void {
    const known = new Set<number>();
    for (const e of this.entries) {
      const id = e.deviceUuid === uuid ? noticeId(e.payload) : null;
      if (id !== null) known.add(id);
    }
    const added: FeedEntry[] = [];
    for (const raw of notices) {
      const entry = this.entry(uuid, 'history', raw);
      const id = noticeId(entry.payload);
      if (id !== null) {
        if (known.has(id)) continue;
        known.add(id);
      }
      added.push(entry);
    }
    if (added.length > 0) this.entries = this.trimmed([...this.entries, ...added]);
  }

  private trimmed(list: FeedEntry[]): FeedEntry[] {
    return list.length > ALL_FEED_CAP ? newestFirst(list).slice(0, ALL_FEED_CAP) : list;
  }

  clearDevice(uuid: string): void {
    this.entries = this.entries.filter((e) => e.deviceUuid !== uuid);
  }

  clear(): void {
    this.entries = [];
  }
}
