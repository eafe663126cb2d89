export type Notice = Record<string, unknown> & {
  id: number;
  is_seen: boolean;
  importance_level: number;
};

export interface FeedPage {
  results: Notice[];
  hasNext: boolean;
  count: number;
}

/** The appliance's notice history, newest first, bounded like a real recorder's database. */
export class FeedStore {
  private readonly notices: Notice[] = [];
  private nextId = 1;

  constructor(private readonly capacity = 5000) {}

  add(fields: Record<string, unknown>): Notice {
    const notice: Notice = {
      importance_level: 5,
      ...fields,
      id: this.nextId++,
      is_seen: false,
    };
    this.notices.unshift(notice);
    if (this.notices.length > this.capacity) this.notices.length = this.capacity;
    return notice;
  }

  get(id: number): Notice | undefined {
    return this.notices.find((n) => n.id === id);
  }

  /** One-based page of at most `size` notices. */
  page(page: number, size: number): FeedPage {
    const start = (page - 1) * size;
    return {
      results: this.notices.slice(start, start + size),
      hasNext: start + size < this.notices.length,
      count: this.notices.length,
    };
  }

  /** Every notice, newest first. */
  all(): readonly Notice[] {
    return this.notices;
  }

  unseenCount(): number {
    return this.notices.filter((n) => !n.is_seen).length;
  }

  /** Returns the ids whose flag changed. */
  setSeen(ids: number[] | 'unseen', value: boolean): number[] {
    const targets =
      ids === 'unseen'
        ? this.notices.filter((n) => !n.is_seen)
        : this.notices.filter((n) => ids.includes(n.id));
    const changed: number[] = [];
    for (const n of targets) {
      if (n.is_seen !== value) {
        n.is_seen = value;
        changed.push(n.id);
      }
    }
    return changed;
  }

  get size(): number {
    return this.notices.length;
  }
}
