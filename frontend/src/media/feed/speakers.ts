import { isNotice } from '../../core/stores/feedEntry';

export const SPEAKER_LOOKUP_TIMEOUT_MS = 20_000;

export interface SpeakerLookupDeps {
  // The camera as the current appliance's list holds it, when the lookup is for that one.
  listedCamera(uuid: string, cameraId: string): Record<string, unknown> | undefined;
  // GET on any appliance; null when it is not connected.
  get(
    uuid: string,
    path: string,
    timeoutMs: number,
  ): Promise<{ status: number; data: unknown } | null>;
}

// `ip_speaker` comes as an id or as an object carrying one.
export function speakerIdOf(camera: unknown): string | null {
  if (!isNotice(camera)) return null;
  const raw = camera.ip_speaker;
  const id = isNotice(raw) ? raw.id : raw;
  if (typeof id === 'number' && Number.isFinite(id)) return String(id);
  if (typeof id === 'string' && id.trim() !== '') return id.trim();
  return null;
}

// Which IP speaker a camera talks through, per appliance and camera. An answer (a speaker or
// none) is kept; a failed lookup is not, so the next press asks again.
export class SpeakerCache {
  private readonly known = new Map<string, string | null>();
  private readonly pending = new Map<string, Promise<string | null>>();

  constructor(private readonly deps: SpeakerLookupDeps) {}

  lookup(uuid: string, cameraId: string): Promise<string | null> {
    const key = `${uuid}:${cameraId}`;
    if (this.known.has(key)) return Promise.resolve(this.known.get(key) ?? null);
    let run = this.pending.get(key);
    if (!run) {
      run = this.ask(uuid, cameraId, key).finally(() => this.pending.delete(key));
      this.pending.set(key, run);
    }
    return run;
  }

  private async ask(uuid: string, cameraId: string, key: string): Promise<string | null> {
    const listed = this.deps.listedCamera(uuid, cameraId);
    if (listed && 'ip_speaker' in listed) {
      const id = speakerIdOf(listed);
      this.known.set(key, id);
      return id;
    }
    try {
      const r = await this.deps.get(
        uuid,
        `/api/camera/${encodeURIComponent(cameraId)}/`,
        SPEAKER_LOOKUP_TIMEOUT_MS,
      );
      if (!r || r.status < 200 || r.status > 299) return null;
      const id = speakerIdOf(r.data);
      this.known.set(key, id);
      return id;
    } catch {
      return null;
    }
  }
}
