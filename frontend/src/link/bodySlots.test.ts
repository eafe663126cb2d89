import { afterEach, describe, expect, it, vi } from 'vitest';
import { LocalConnection, type LocalTransport } from './localConnection';

// The app's scheme as the page sees it: each slot answers once, then 404.
function installSlotScheme(slots: Map<string, Uint8Array>): string[] {
  const requested: string[] = [];
  class SlotXhr {
    status = 0;
    response: unknown = null;
    responseType = '';
    onload: (() => void) | null = null;
    onerror: (() => void) | null = null;
    private url = '';
    open(_method: string, url: string) {
      this.url = url;
    }
    send() {
      requested.push(this.url);
      const id = decodeURIComponent(this.url.replace('/__body/', ''));
      const body = slots.get(id);
      slots.delete(id);
      queueMicrotask(() => {
        this.status = body ? 200 : 404;
        // The engine hands a Blob when asked for one, else an ArrayBuffer.
        const bytes = body ? body.slice().buffer : null;
        this.response = bytes && this.responseType === 'blob' ? new Blob([bytes]) : bytes;
        this.onload?.();
      });
    }
  }
  vi.stubGlobal('XMLHttpRequest', SlotXhr);
  return requested;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('LAN answers on both roads', () => {
  const large = Uint8Array.from({ length: 100_000 }, (_, i) => i % 251);
  const answers: Record<string, { bodyB64: string; bodySlot?: string }> = {
    inline: { bodyB64: btoa('\u0000\u00ffhi') },
    empty: { bodyB64: '' },
    slot: { bodyB64: '', bodySlot: 'ab12' },
  };
  const transport: LocalTransport = async (_m, url) => ({
    status: 200,
    headers: { 'Content-Type': 'application/octet-stream' },
    ...answers[url.split('/').pop()!],
  });

  it('give the same bytes whichever road the body took, and a slot reads once', async () => {
    const requested = installSlotScheme(new Map([['ab12', large]]));
    const conn = new LocalConnection({ transport });
    expect([...(await conn.rawRequest('GET', 'http://h/inline', {})).bytes]).toEqual([
      0, 255, 104, 105,
    ]);
    expect((await conn.rawRequest('GET', 'http://h/empty', {})).bytes.length).toBe(0);
    expect(requested).toEqual([]);
    const viaSlot = await conn.rawRequest('GET', 'http://h/slot', {});
    expect(viaSlot.bytes).toEqual(large);
    expect(requested).toEqual(['/__body/ab12']);
    await expect(conn.rawRequest('GET', 'http://h/slot', {})).rejects.toThrow(
      'response body could not be read (status 404)',
    );
  });
});
