// Where a page keeps the teardown of its one live instance of a kind (one cloud socket, one
// connection manager). An instance made later in the same page (a second start, a reloaded
// module) retires the earlier one through it, so two never serve the page at once.
export interface PageSlot {
  teardown: (() => void) | null;
}

export const newPageSlot = (): PageSlot => ({ teardown: null });

export function takePageSlot(slot: PageSlot | undefined, teardown: () => void): void {
  if (!slot) return;
  const previous = slot.teardown;
  slot.teardown = teardown;
  previous?.();
}
