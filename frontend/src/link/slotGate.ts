// Bounds how many requests of one kind are in flight; the rest wait in arrival order. A
// waiter can be withdrawn by its owner (a connection closing), which resolves it with null.
export type Release = () => void;

interface Waiter {
  owner: unknown;
  grant: (release: Release | null) => void;
}

export class SlotGate {
  private inFlight = 0;
  private readonly queue: Waiter[] = [];

  constructor(readonly limit: number) {}

  get busy(): number {
    return this.inFlight;
  }

  get waiting(): number {
    return this.queue.length;
  }

  acquire(owner?: unknown): Promise<Release | null> {
    if (this.inFlight < this.limit) {
      this.inFlight++;
      return Promise.resolve(this.releaser());
    }
    return new Promise((grant) => this.queue.push({ owner, grant }));
  }

  // Every waiter of this owner (all of them when none is named) gives up its place.
  cancel(owner?: unknown): void {
    for (let i = this.queue.length - 1; i >= 0; i--) {
      const w = this.queue[i]!;
      if (owner !== undefined && w.owner !== owner) continue;
      this.queue.splice(i, 1);
      w.grant(null);
    }
  }

  private releaser(): Release {
    let done = false;
    return () => {
      if (done) return;
      done = true;
      const next = this.queue.shift();
      if (next) next.grant(this.releaser());
      else this.inFlight--;
    };
  }
}
