export const SUBSTREAM_KEY = 'live:substreamCameras';

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

type Saved = Record<string, number[]>;

function readAll(store: KeyValueStore): Saved {
  try {
    const parsed: unknown = JSON.parse(store.getItem(SUBSTREAM_KEY) ?? '{}');
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
    const out: Saved = {};
    for (const [uuid, ids] of Object.entries(parsed as Record<string, unknown>)) {
      if (Array.isArray(ids)) out[uuid] = ids.filter((v): v is number => typeof v === 'number');
    }
    return out;
  } catch {
    return {};
  }
}

// Cameras that must stream from their substream, for one appliance at a time. A camera lands
// here when its main stream never produced a frame; it leaves again when the appliance refuses
// the substream. Both changes are stored, so the choice survives a restart and a refusal is
// not retried on every start.
export class SubstreamMemory {
  private uuid: string | null = null;
  private readonly ids = new Set<number>();

  constructor(private readonly store: KeyValueStore) {}

  load(uuid: string | null): void {
    if (uuid === this.uuid) return;
    this.uuid = uuid;
    this.ids.clear();
    if (uuid) for (const id of readAll(this.store)[uuid] ?? []) this.ids.add(id);
  }

  has(cameraId: number): boolean {
    return this.ids.has(cameraId);
  }

  add(uuid: string, cameraId: number): void {
    this.load(uuid);
    this.ids.add(cameraId);
    this.save(uuid);
  }

  remove(cameraId: number): void {
    if (!this.ids.delete(cameraId) || !this.uuid) return;
    this.save(this.uuid);
  }

  private save(uuid: string): void {
    const all = readAll(this.store);
    all[uuid] = [...new Set(this.ids)];
    try {
      this.store.setItem(SUBSTREAM_KEY, JSON.stringify(all));
    } catch {
      // A full storage only costs the memory across restarts.
    }
  }
}
