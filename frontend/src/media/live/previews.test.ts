import { describe, expect, it } from 'vitest';
import { ManualTimers } from '../../testing/liveFakes';
import { Previews, PREVIEW_INTERVAL_MS, type PreviewCamera } from './previews';

function rig(
  cameras: PreviewCamera[],
  answer: (method: string, path: string) => { status: number; bytes?: Uint8Array; data?: unknown },
) {
  const timers = new ManualTimers();
  const calls: string[] = [];
  const cache = new Map<string, string>();
  let gen = 'g1';
  const list = cameras.map((c) => ({ ...c }));
  const previews = new Previews({
    timers,
    request: async (method, path) => {
      calls.push(`${method} ${path}`);
      const r = answer(method, path);
      return { status: r.status, bytes: r.bytes ?? null, data: r.data ?? null };
    },
    generation: () => gen,
    deviceUuid: () => 'dev',
    cameras: () => list,
    patchCamera: (id, fields) => {
      const i = list.findIndex((c) => c.id === id);
      list[i] = { ...list[i]!, ...fields };
    },
    cache: {
      get: (ns, k) => cache.get(`${ns}:${k}`) ?? null,
      set: (ns, k, v) => (cache.set(`${ns}:${k}`, v), true),
      remove: (ns, k) => void cache.delete(`${ns}:${k}`),
    },
  });
  return { previews, timers, calls, cache, list, setGen: (g: string) => (gen = g) };
}

const jpeg = new Uint8Array([0xff, 0xd8, 0xff, 0x00]);
const cam = (id: number): PreviewCamera => ({
  id,
  online: true,
  preview: `/p/${id}?v=1`,
  preview_clean: `/t/${id}?v=1`,
});

describe('preview staleness', () => {
  it('a camera counts as stale from two minutes after its last refresh', async () => {
    const r = rig([cam(1)], () => ({ status: 200, bytes: jpeg }));
    r.previews.startChains(3);
    await r.timers.advance(0);
    expect(r.previews.isStale(1, r.timers.now())).toBe(false);
    expect(r.previews.isStale(1, r.timers.now() + PREVIEW_INTERVAL_MS - 1)).toBe(false);
    expect(r.previews.isStale(1, r.timers.now() + PREVIEW_INTERVAL_MS)).toBe(true);
    expect(r.previews.isStale(2, 0)).toBe(true);
  });

  it('stale online cameras get one snapshot request each, 1.2 s apart, and are marked at once', async () => {
    const r = rig([cam(1), cam(2), { ...cam(3), online: false }], () => ({ status: 500 }));
    const run = r.previews.refreshStale();
    await r.timers.advance(0);
    expect(r.calls).toEqual(['POST /api/camera/1/update-preview/']);
    // Marked before any answer: a second round now finds nothing due.
    void r.previews.refreshStale();
    await r.timers.advance(1199);
    expect(r.calls).toHaveLength(1);
    await r.timers.advance(1);
    await run;
    expect(r.calls).toEqual([
      'POST /api/camera/1/update-preview/',
      'POST /api/camera/2/update-preview/',
    ]);
  });

  it('a fresh snapshot is fetched once the camera names a new picture', async () => {
    let polls = 0;
    const r = rig([cam(1)], (method, path) => {
      if (method === 'POST') return { status: 200 };
      if (path === '/api/camera/1/')
        return {
          status: 200,
          data:
            ++polls < 3 ? cam(1) : { ...cam(1), preview_clean: '/t/1?v=2', preview: '/p/1?v=2' },
        };
      return { status: 200, bytes: jpeg };
    });
    const run = r.previews.refreshNow(r.list[0]!);
    await r.timers.advance(1500 * 3);
    await run;
    expect(r.calls.filter((c) => c === 'GET /api/camera/1/')).toHaveLength(3);
    expect(r.calls.at(-1)).toBe('GET /t/1?v=2');
    expect(r.list[0]!.image).toMatch(/^data:image\/jpeg;base64,/);
  });

  it('a base64 body is taken as it is; a thumbnail 404 falls back to the full picture', async () => {
    const b64 = new TextEncoder().encode('QUJD\n');
    const r = rig([cam(1)], (_m, path) =>
      path.startsWith('/t/') ? { status: 404 } : { status: 200, bytes: b64 },
    );
    r.previews.startChains(1);
    await r.timers.advance(0);
    expect(r.calls).toEqual(['GET /t/1?v=1', 'GET /p/1?v=1']);
    expect(r.list[0]!.image).toBe('data:image/jpeg;base64,QUJD');
    expect(r.cache.get('preview:dev:1')).toBe('data:image/jpeg;base64,QUJD');
  });

  it('a result for a list that changed meanwhile is dropped', async () => {
    const r = rig([cam(1)], () => ({ status: 200, bytes: jpeg }));
    r.previews.startChains(1);
    r.setGen('g2');
    await r.timers.advance(0);
    expect(r.calls).toEqual(['GET /t/1?v=1']);
    expect(r.list[0]!.image).toBeUndefined();
    expect(r.cache.size).toBe(0);
  });
});
