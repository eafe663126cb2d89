import { describe, expect, it, vi } from 'vitest';
import { base64ToBytes, utf8 } from '../../link/bytes';
import { answerBridgeFetch, splitPlaylistUrl } from './bridge';
import { contentTypeFor } from './contentType';
import { ErrorLadder } from './errorLadder';
import { playerUrl } from './hlsLoader';
import { CHUNK_SIZE, downloadChunked, progressText, type PieceReply } from './rangedDownload';
import { isRecorderBusy, withRecorderRetry } from './recorderRetry';
import { compactForm, longForm, playlistSpan, underscoreForm } from './recorderTime';
import { exportReport, recorderFilePath } from './recorder';
import type { ApplianceReply } from '../../link/applianceReply';
import { locateInParts } from './seekMap';
import { patchHev1, saveBinaryFile, SaveCancelled, type SavePort } from './save';
import { extensionFor, markGeometry, outputSize, pickRecorderType } from './watermark';
import type { RequestFn } from './requestFn';

describe('content type of a bridged file', () => {
  it.each([
    ['/rec/20240501-134509_20240501-134529.m3u8', 'application/vnd.apple.mpegurl'],
    ['/rec/INDEX.M3U8?token=a.ts', 'application/vnd.apple.mpegurl'],
    ['/rec/seg001.ts', 'video/mp2t'],
    ['/rec/seg001.TS?x=1', 'video/mp2t'],
    ['/rec/init.mp4', 'video/mp4'],
    ['/rec/seg001.m4s', 'video/mp4'],
    ['/rec/seg001.m4s.bak', 'application/octet-stream'],
    ['/rec/key.bin', 'application/octet-stream'],
    ['/rec/tsfile', 'application/octet-stream'],
  ])('%s is %s', (url, type) => {
    expect(contentTypeFor(url)).toBe(type);
  });
});

describe('busy retry', () => {
  const noSleep = vi.fn(async () => undefined);

  it.each([
    ['Recorder says error 201', true],
    ['context DEADLINE EXCEEDED', true],
    ['net/http: request canceled (Client.Timeout exceeded)', true],
    ['APIRequest timed out: GET /x', true],
    ['Recorder HTTP 500', false],
    ['Video is no longer available.', false],
  ])('"%s" counts as busy: %s', (text, busy) => {
    expect(isRecorderBusy(new Error(text))).toBe(busy);
  });

  it('retries a busy recorder up to four attempts, 4 s apart, telling the caller each time', async () => {
    const sleep = vi.fn(async () => undefined);
    const onRetry = vi.fn();
    const action = vi
      .fn<() => Promise<string>>()
      .mockRejectedValueOnce(new Error('error 201'))
      .mockRejectedValueOnce(new Error('timed out'))
      .mockResolvedValueOnce('ok');
    await expect(withRecorderRetry(action, undefined, undefined, onRetry, sleep)).resolves.toBe(
      'ok',
    );
    expect(action).toHaveBeenCalledTimes(3);
    expect(onRetry.mock.calls).toEqual([[1], [2]]);
    expect(sleep.mock.calls).toEqual([[4000], [4000]]);
  });

  it('passes on the last busy error after the fourth attempt', async () => {
    const action = vi.fn(async () => {
      throw new Error('error 201 (try ' + action.mock.calls.length + ')');
    });
    await expect(withRecorderRetry(action, 4, 4000, undefined, noSleep)).rejects.toThrow(
      'error 201 (try 4)',
    );
    expect(action).toHaveBeenCalledTimes(4);
  });

  it('passes on any other error at once', async () => {
    const action = vi.fn(async () => {
      throw new Error('Recorder HTTP 500');
    });
    await expect(withRecorderRetry(action, 4, 4000, undefined, noSleep)).rejects.toThrow(
      'Recorder HTTP 500',
    );
    expect(action).toHaveBeenCalledTimes(1);
  });
});

describe('fatal player errors', () => {
  it('climbs recover, swap codec and recover, then leaves for the native player where the engine has one', () => {
    const ladder = new ErrorLadder(true);
    expect(
      ['media', 'media', 'media'].map(() => ladder.next('media', 'bufferAppendError').kind),
    ).toEqual(['recover', 'swapAudioCodecAndRecover', 'native']);
  });

  it('ends in the unplayable message on an engine without native HLS', () => {
    const ladder = new ErrorLadder(false);
    ladder.next('media', 'x');
    ladder.next('media', 'x');
    expect(ladder.next('media', 'x')).toEqual({ kind: 'unplayable' });
    expect(new ErrorLadder(false).leave()).toEqual({ kind: 'unplayable' });
  });

  it('reports network and other fatal errors with their texts, without using up the media ladder', () => {
    const ladder = new ErrorLadder(true);
    expect(ladder.next('network', 'fragLoadError')).toEqual({
      kind: 'report',
      text: 'Video stream error: fragLoadError',
    });
    expect(ladder.next('other', 'internalException')).toEqual({
      kind: 'report',
      text: 'Playback failed: internalException',
    });
    expect(ladder.next('media', 'x')).toEqual({ kind: 'recover' });
  });
});

// A recorder file served in ranges, with the server's misbehaviour chosen per request.
function rangedServer(
  file: Uint8Array,
  misbehave: (n: number, first: number, last: number) => PieceReply | null = () => null,
  opts: { total?: boolean } = {},
) {
  const requests: string[] = [];
  const fetchPart = vi.fn(async (_url: string, range: string): Promise<PieceReply> => {
    requests.push(range);
    const m = /^bytes=(\d+)-(\d+)$/.exec(range)!;
    const first = Number(m[1]);
    const last = Math.min(Number(m[2]), file.length - 1);
    const odd = misbehave(requests.length, first, last);
    if (odd) return odd;
    if (first >= file.length)
      return { status: 416, bytes: null, headers: { 'Content-Range': `bytes */${file.length}` } };
    return {
      status: 206,
      bytes: file.slice(first, last + 1),
      headers: {
        'content-range': `bytes ${first}-${last}/${opts.total === false ? '*' : file.length}`,
      },
    };
  });
  return { fetchPart, requests };
}

function fileOf(n: number): Uint8Array {
  const out = new Uint8Array(n);
  for (let i = 0; i < n; i++) out[i] = (i * 7) % 251;
  return out;
}

// Byte-wise equality without the deep-equal walk over hundreds of thousands of elements.
const same = (a: Uint8Array, b: Uint8Array) =>
  a.length === b.length && a.every((v, i) => v === b[i]);

describe('ranged download', () => {
  it.each([
    ['a file smaller than one piece', 1000, true],
    ['a file of exactly two pieces', CHUNK_SIZE * 2, true],
    ['a file of two and a bit pieces', CHUNK_SIZE * 2 + 17, true],
    ['two and a bit pieces, total unknown', CHUNK_SIZE * 2 + 17, false],
    ['exactly two pieces, total unknown (ends on a 416)', CHUNK_SIZE * 2, false],
  ])('fetches %s whole and in order', async (_name, size, known) => {
    const file = fileOf(size);
    const server = rangedServer(file, undefined, { total: known });
    const progress: number[] = [];
    const got = await downloadChunked(server.fetchPart, '/f.mp4', (p) => progress.push(p.pct));
    expect(same(got, file)).toBe(true);
    expect(progress[0]).toBe(0);
    expect(progress.at(-1)).toBe(100);
    if (!known) expect(progress.slice(1, -1).every((p) => p === -1)).toBe(true);
    else expect(progress.slice(1, -1).every((p) => p >= 0 && p <= 99)).toBe(true);
  });

  it('takes a 200 to the first request as the whole file', async () => {
    const file = fileOf(5000);
    const got = await downloadChunked(
      async () => ({ status: 200, bytes: file, headers: {} }),
      '/f',
      () => undefined,
    );
    expect(same(got, file)).toBe(true);
  });

  it('replaces what it had with a 200 in the middle, which is the whole file', async () => {
    const file = fileOf(CHUNK_SIZE * 3);
    const server = rangedServer(file, (n) =>
      n === 2 ? { status: 200, bytes: file, headers: {} } : null,
    );
    const got = await downloadChunked(server.fetchPart, '/f', () => undefined);
    expect(same(got, file)).toBe(true);
    expect(server.requests).toHaveLength(2);
  });

  it.each([
    [
      'a 200 in the middle shorter than the known total',
      (n: number) => (n === 2 ? { status: 200, bytes: fileOf(CHUNK_SIZE), headers: {} } : null),
      /returned 196608 of 589824 bytes/,
    ],
    [
      'a piece that does not continue where the last ended',
      (n: number, first: number, last: number) =>
        n === 2
          ? {
              status: 206,
              bytes: fileOf(last - first + 1),
              headers: { 'content-range': `bytes ${first + 10}-${last + 10}/${CHUNK_SIZE * 3}` },
            }
          : null,
      /starts at byte 196618, expected 196608/,
    ],
    [
      'an empty piece before the known total',
      (n: number) => (n === 2 ? { status: 206, bytes: new Uint8Array(0), headers: {} } : null),
      /ended at byte 196608 of 589824/,
    ],
    [
      'a 416 before the known total',
      (n: number) => (n === 3 ? { status: 416, bytes: null, headers: {} } : null),
      /ended at byte 393216 of 589824/,
    ],
    [
      'a piece answered 500',
      (n: number) => (n === 2 ? { status: 500, bytes: null, headers: {} } : null),
      /File chunk HTTP 500 at byte 196608/,
    ],
  ])('never saves a truncated file: %s', async (_name, misbehave, message) => {
    const server = rangedServer(fileOf(CHUNK_SIZE * 3), misbehave);
    await expect(downloadChunked(server.fetchPart, '/f', () => undefined)).rejects.toThrow(message);
  });

  it.each([
    [404, 'File fetch HTTP 404'],
    [0, 'File fetch HTTP 0'],
  ])('fails a first answer of %s', async (status, text) => {
    await expect(
      downloadChunked(
        async () => ({ status, bytes: null, headers: {} }),
        '/f',
        () => undefined,
      ),
    ).rejects.toThrow(text);
  });

  it('fails an empty 200', async () => {
    await expect(
      downloadChunked(
        async () => ({ status: 200, bytes: null, headers: {} }),
        '/f',
        () => undefined,
      ),
    ).rejects.toThrow('Empty file returned');
  });

  it('shows progress as a percentage, or in megabytes while the size is unknown', () => {
    expect(progressText({ pct: 42, received: 1 })).toBe('42%');
    expect(progressText({ pct: -1, received: 3.25 * 1024 * 1024 })).toBe('3.3 MB');
  });
});

describe('recorder times and names', () => {
  const d = new Date(Date.UTC(2024, 4, 1, 13, 45, 9));

  it('writes the three forms in UTC', () => {
    expect([longForm(d), underscoreForm(d), compactForm(d)]).toEqual([
      '2024-05-01 13:45:09',
      '2024-05-01_13-45-09',
      '20240501-134509',
    ]);
  });

  it.each([
    ['/api/rec/20240501-134509_20240501-134529.m3u8', 20],
    ['http://localhost/a/20240501-134509_20240501-134529.m3u8?t=1', 20],
    ['/a/20240501-134529_20240501-134509.m3u8', null],
    ['/a/20240501-134509_20240501-134509.m3u8', null],
    ['/a/20240231-134509_20240301-134509.m3u8', null],
    ['/a/index.m3u8', null],
  ])('%s covers %s seconds', (url, seconds) => {
    const span = playlistSpan(url);
    expect(span ? (span.to.getTime() - span.from.getTime()) / 1000 : null).toBe(seconds);
  });

  it('drops the container prefix of recorder file paths only as a whole segment', () => {
    expect(recorderFilePath('/app/api/recorder/files/1/clip.mp4')).toBe(
      '/api/recorder/files/1/clip.mp4',
    );
    expect(recorderFilePath('/apps/x.mp4')).toBe('/apps/x.mp4');
  });

  it('loads relative playlists from the appliance as localhost', () => {
    expect(playerUrl('/api/a.m3u8')).toBe('http://localhost/api/a.m3u8');
    expect(playerUrl('api/a.m3u8')).toBe('http://localhost/api/a.m3u8');
    expect(playerUrl('http://10.0.0.2/a.m3u8')).toBe('http://10.0.0.2/a.m3u8');
  });
});

describe('seeking across the parts of a span', () => {
  const parts = [
    '/r/20240501-130000_20240501-131000.m3u8',
    '/r/20240501-131000_20240501-132000.m3u8',
    '/r/20240501-133000_20240501-134000.m3u8',
  ];
  const whole = { start: new Date('2024-05-01T13:00:00Z'), end: new Date('2024-05-01T13:40:00Z') };

  it.each([
    ['2024-05-01T13:00:00Z', 0, 0],
    ['2024-05-01T13:15:30Z', 1, 330],
    ['2024-05-01T13:25:00Z', 2, 0], // in the gap: the next part's start
    ['2024-05-01T13:50:00Z', 2, 600], // past the end: the last part's end
  ])('%s is part %s at %s s', (at, part, offset) => {
    expect(locateInParts(parts, new Date(at), whole)).toEqual({ part, offsetSeconds: offset });
  });

  it('falls back to the share of the span when the parts do not name their spans', () => {
    expect(locateInParts(['/a.m3u8', '/b.m3u8'], new Date('2024-05-01T13:30:00Z'), whole)).toEqual({
      part: 1,
      offsetSeconds: 600,
    });
  });
});

describe('bridge requests', () => {
  it.each([
    [
      'http://localhost/api/rec/1/ts/a_b.m3u8?token=x&y=1',
      '/api/rec/1/ts/',
      'a_b.m3u8',
      '?token=x&y=1',
    ],
    ['/api/rec/a.m3u8', '/api/rec/', 'a.m3u8', ''],
    ['a.m3u8', '/', 'a.m3u8', ''],
  ])('%s is registered by its directory', (url, dir, file, query) => {
    expect(splitPlaylistUrl(url)).toEqual({ dir, file, query });
  });

  it('delivers what the session fetched, typed by its path', async () => {
    const deliver = vi.fn(async () => undefined);
    const request: RequestFn = async () => ({
      status: 200,
      bytes: null,
      text: '#EXTM3U\n',
      headers: {},
    });
    await answerBridgeFetch(
      { reqId: 'r1', sessionId: 's1', url: 'http://localhost/x/a.m3u8' },
      new Map([['s1', request]]),
      deliver,
    );
    expect(deliver).toHaveBeenCalledTimes(1);
    const [reqId, status, type, body] = deliver.mock.calls[0] as unknown as [
      string,
      number,
      string,
      string,
    ];
    expect([reqId, status, type]).toEqual(['r1', 200, 'application/vnd.apple.mpegurl']);
    expect(new TextDecoder().decode(base64ToBytes(body))).toBe('#EXTM3U\n');
  });

  it.each([
    ['an unknown session', new Map<string, RequestFn>()],
    [
      'a fetch that throws',
      new Map<string, RequestFn>([
        ['s1', async () => Promise.reject(new Error('DataChannel not open'))],
      ]),
    ],
  ])('answers %s with status 0 at once', async (_name, fns) => {
    const deliver = vi.fn(async () => undefined);
    await answerBridgeFetch({ reqId: 'r2', sessionId: 's1', url: '/x/seg1.ts' }, fns, deliver);
    expect(deliver).toHaveBeenCalledWith('r2', 0, '', '');
  });
});

// An MP4 of top-level boxes: [type, payload].
function mp4(...boxes: [string, string][]): Uint8Array {
  const parts = boxes.map(([type, payload]) => {
    const body = utf8(type + payload);
    const out = new Uint8Array(4 + body.length);
    new DataView(out.buffer).setUint32(0, out.length);
    out.set(body, 4);
    return out;
  });
  const all = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    all.set(p, at);
    at += p.length;
  }
  return all;
}

describe('saving', () => {
  it('swaps hev1 for hvc1 inside moov only', () => {
    const bytes = mp4(['ftyp', 'hev1isom'], ['moov', 'trakhev1....hev1'], ['mdat', 'hev1hev1']);
    expect(patchHev1(bytes)).toBe(2);
    const text = new TextDecoder().decode(bytes);
    expect(text).toContain('ftyphev1isom');
    expect(text).toContain('moovtrakhvc1....hvc1');
    expect(text).toContain('mdathev1hev1');
  });

  function fakePort() {
    const written: Uint8Array[] = [];
    const calls: string[] = [];
    const port: SavePort = {
      saveFile: vi.fn(async (name: string) => `/home/u/Downloads/${name}`),
      start: vi.fn(async (name: string) => {
        calls.push(`start ${name}`);
        return 'id1';
      }),
      append: vi.fn(async (_id: string, b64: string) => {
        calls.push('append');
        written.push(base64ToBytes(b64));
      }),
      finish: vi.fn(async () => {
        calls.push('finish');
        return '/home/u/Downloads/clip.webm';
      }),
      cancel: vi.fn(async () => {
        calls.push('cancel');
      }),
      browserDownload: vi.fn(),
    };
    return { port, written, calls };
  }

  it('writes a small file in one call', async () => {
    const { port } = fakePort();
    await expect(saveBinaryFile('a.webm', fileOf(1000), { port })).resolves.toBe(
      '/home/u/Downloads/a.webm',
    );
    expect(port.start).not.toHaveBeenCalled();
  });

  it('writes a large file piece by piece with progress, and the pieces make the file', async () => {
    const { port, written, calls } = fakePort();
    const file = fileOf(2 * 4096 + 5);
    const progress: number[] = [];
    await saveBinaryFile('clip.webm', file, {
      port,
      piecewiseAbove: 4096,
      pieceSize: 4096,
      onProgress: (p) => progress.push(p),
    });
    expect(written.map((p) => p.length)).toEqual([4096, 4096, 5]);
    expect(calls[0]).toBe('start clip.webm');
    expect(calls.at(-1)).toBe('finish');
    const joined = new Uint8Array(written.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of written) {
      joined.set(p, at);
      at += p.length;
    }
    expect(same(joined, file)).toBe(true);
    expect(progress.at(-1)).toBe(100);
  });

  it('cancelled half-way, it drops the partial file instead of finishing it', async () => {
    const { port, calls } = fakePort();
    const ctrl = new AbortController();
    port.append = vi.fn(async () => {
      calls.push('append');
      if (calls.filter((c) => c === 'append').length === 2) ctrl.abort();
    });
    await expect(
      saveBinaryFile('clip.webm', fileOf(5 * 4096), {
        port,
        piecewiseAbove: 4096,
        pieceSize: 4096,
        signal: ctrl.signal,
      }),
    ).rejects.toBeInstanceOf(SaveCancelled);
    expect(calls).not.toContain('finish');
    expect(calls.at(-1)).toBe('cancel');
  });

  it('a failing piece cancels the save and passes the error on', async () => {
    const { port, calls } = fakePort();
    port.append = vi.fn(async () => {
      throw new Error('disk full');
    });
    await expect(
      saveBinaryFile('clip.webm', fileOf(4097), { port, piecewiseAbove: 4096, pieceSize: 4096 }),
    ).rejects.toThrow('disk full');
    expect(calls).toEqual(['start clip.webm', 'cancel']);
  });
});

describe('export encoding', () => {
  it.each([
    [3840, 2160, true, 1920, 1080],
    [3840, 2160, false, 3840, 2160],
    [2560, 1440, true, 1920, 1080],
    [1920, 1080, true, 1920, 1080],
    [640, 360, true, 640, 360],
    [1000, 1081, true, 999, 1080],
  ])('%sx%s with the limit %s is %sx%s', (w, h, limit, ow, oh) => {
    expect(outputSize(w, h, limit)).toEqual({ width: ow, height: oh });
  });

  it.each([
    [640, 0.3, { width: 40, height: 12, margin: 13 }],
    [1920, 1, { width: 77, height: 77, margin: 38 }],
    [100, 0.001, { width: 40, height: 1, margin: 2 }],
  ])('the watermark on a %s-wide picture (ratio %s)', (w, ratio, geo) => {
    expect(markGeometry(w, ratio)).toEqual(geo);
  });

  it('picks the first recorder type the engine supports and names the file by it', () => {
    const type = pickRecorderType((t) => t.startsWith('video/webm'));
    expect(type).toBe('video/webm;codecs=h264,opus');
    expect(pickRecorderType((t) => t.includes('vp8'))).toBe('video/webm;codecs=vp8,opus');
    expect(extensionFor(type!)).toBe('webm');
    expect(extensionFor('video/mp4;codecs=avc1')).toBe('mp4');
    expect(extensionFor('video/x-matroska;codecs=avc1,opus')).toBe('mkv');
    expect(pickRecorderType(() => false)).toBeNull();
  });
});

describe('snapshot report', () => {
  const reply = (
    status: number,
    data: unknown,
    bytes: Uint8Array | null = null,
  ): ApplianceReply => ({
    status,
    data,
    text: '',
    bytes,
    headers: {},
  });
  const span = {
    cameraId: 3,
    start: new Date('2024-05-01T13:45:04Z'),
    end: new Date('2024-05-01T13:45:20Z'),
    baseName: 'Desktop_report_camera3_2024-05-01_13-45-09',
  };
  const savePort = () => {
    const saved: { name: string; bytes: Uint8Array }[] = [];
    const port: SavePort = {
      saveFile: async (name, b64) => {
        saved.push({ name, bytes: base64ToBytes(b64) });
        return `/home/u/Downloads/${name}`;
      },
      browserDownload: () => undefined,
    };
    return { port, saved };
  };

  it('asks for the span in the long form, fetches the file without /app and saves it as it came', async () => {
    const file = new Uint8Array([1, 2, 3, 4, 5]);
    const calls: { method: string; path: string; body: unknown }[] = [];
    const api = vi.fn(async (method: string, path: string, body?: unknown) => {
      calls.push({ method, path, body });
      return path.startsWith('/api/recorder/mobile/')
        ? reply(200, { mp4: '/app/api/recorder/files/3/report.mp4' })
        : reply(200, null, file);
    });
    const { port, saved } = savePort();
    const r = await exportReport(api, span, () => undefined, undefined, port);
    expect(calls[0]).toEqual({
      method: 'POST',
      path: '/api/recorder/mobile/get_report/',
      body: { camera_id: 3, start: '2024-05-01 13:45:04', end: '2024-05-01 13:45:20', mp4: true },
    });
    expect(calls[1]!.path).toBe('/api/recorder/files/3/report.mp4');
    expect(saved).toEqual([{ name: `${span.baseName}.mp4`, bytes: file }]);
    expect(r).toEqual({ path: `/home/u/Downloads/${span.baseName}.mp4`, watermark: false });
  });

  it.each([
    ['a refusal with its reason', reply(400, { detail: 'No snapshots.' }), 'No snapshots.'],
    ['a refusal without one', reply(404, null), 'Report HTTP 404 — no snapshots in span?'],
    ['an answer without a file', reply(200, {}), "Appliance didn't return a report file"],
  ])('%s fails with words', async (_name, answer, text) => {
    const { port, saved } = savePort();
    await expect(
      exportReport(
        async () => answer,
        span,
        () => undefined,
        undefined,
        port,
      ),
    ).rejects.toThrow(text);
    expect(saved).toEqual([]);
  });
});
