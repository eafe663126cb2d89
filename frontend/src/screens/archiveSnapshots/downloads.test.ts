import { describe, expect, it } from 'vitest';
import type { ApplianceReply } from '../../link/applianceReply';
import { CHUNK_SIZE } from '../../media/playback/rangedDownload';
import { SaveCancelled, type SavePort } from '../../media/playback/save';
import { eventOf, runDownload, type DownloadOptions } from './downloads';

const notice = {
  id: 41,
  notice_type: 'OBJECT_DETECTED',
  datetime: '2024-05-01T13:45:09.500Z',
  camera: 3,
  image: '/api/media/events/41_bb.jpeg',
  data: {
    object_first_seen: '2024-05-01T13:45:00Z',
    object_last_seen: '2024-05-01T13:45:09Z',
  },
};

const reply = (status: number, data: unknown, bytes: Uint8Array | null = null, headers = {}) =>
  ({ status, data, text: '', bytes, headers }) as ApplianceReply;

// A file served in ranged pieces, as the appliance does.
function fileServer(files: Record<string, Uint8Array>, calls: string[] = []) {
  const api: DownloadOptions['api'] = async (method, path, body, headers) => {
    calls.push(`${method} ${path}${body ? ` ${JSON.stringify(body)}` : ''}`);
    if (path === '/api/recorder/mobile/get_report/')
      return reply(200, { mp4: '/app/api/recorder/files/3/report.mp4' });
    const file = files[path];
    if (!file) return reply(404, { detail: 'Not found.' });
    const m = /bytes=(\d+)-(\d+)/.exec(headers?.Range ?? '');
    const first = Number(m?.[1] ?? 0);
    const last = Math.min(file.length - 1, Number(m?.[2] ?? file.length - 1));
    if (first >= file.length) return reply(416, null);
    return reply(206, null, file.slice(first, last + 1), {
      'Content-Range': `bytes ${first}-${last}/${file.length}`,
    });
  };
  return api;
}

function recordingPort() {
  const log: string[] = [];
  const port: SavePort = {
    saveFile: async (name) => {
      log.push(`save ${name}`);
      return `/home/u/Downloads/${name}`;
    },
    start: async (name) => {
      log.push(`start ${name}`);
      return 'h1';
    },
    append: async () => {
      log.push('append');
    },
    finish: async () => {
      log.push('finish');
      return '/home/u/Downloads/final';
    },
    cancel: async () => {
      log.push('cancel');
    },
    browserDownload: () => log.push('browser'),
  };
  return { port, log };
}

const texts = {
  gone: 'gone',
  noMp4Url: 'no url',
  emptyMp4: 'empty mp4',
  snapshotFailed: 'no snapshot',
  reportFailed: 'no report',
};

function options(api: DownloadOptions['api'], port: SavePort, signal?: AbortSignal) {
  const stages: string[] = [];
  const opts: DownloadOptions = {
    api,
    texts,
    logoUrl: '',
    limit1080: true,
    onStage: (s) => stages.push(s.stage),
    signal,
    savePort: port,
  };
  return { opts, stages };
}

describe('archive card downloads', () => {
  it('names files by camera and event time and asks for the clip around the event', () => {
    expect(eventOf(notice)).toEqual({
      camera: '3',
      stamp: '2024-05-01_13-45-09',
      span: {
        start: new Date('2024-05-01T13:44:55Z'),
        end: new Date('2024-05-01T13:45:14Z'),
      },
    });
    expect(eventOf({ ...notice, camera: undefined, data: {} })).toBeNull();
  });

  it('saves the snapshot fetched in pieces under its event name', async () => {
    const image = new Uint8Array(CHUNK_SIZE + 10).fill(7);
    const { port, log } = recordingPort();
    const { opts, stages } = options(fileServer({ '/api/media/events/41_bb.jpeg': image }), port);
    await expect(runDownload('snapshot', notice, opts)).resolves.toBe(
      '/home/u/Downloads/Desktop_camera3_2024-05-01_13-45-09.jpeg',
    );
    expect(log).toEqual(['save Desktop_camera3_2024-05-01_13-45-09.jpeg']);
    expect(stages).toContain('downloading');
  });

  it.each([
    ['an empty picture', reply(200, null, new Uint8Array(0)), 'no snapshot'],
    ['a missing picture', reply(404, { detail: 'Not found.' }), 'File fetch HTTP 404'],
  ])('%s fails with words and saves nothing', async (_name, answer, text) => {
    const { port, log } = recordingPort();
    const { opts } = options(async () => answer, port);
    await expect(runDownload('snapshot', notice, opts)).rejects.toThrow(text);
    expect(log).toEqual([]);
  });

  it('asks for the report of the event’s span and saves it unchanged', async () => {
    const calls: string[] = [];
    const report = new Uint8Array(1000).fill(1);
    const { port, log } = recordingPort();
    const { opts } = options(
      fileServer({ '/api/recorder/files/3/report.mp4': report }, calls),
      port,
    );
    await runDownload('report', notice, opts);
    expect(calls[0]).toBe(
      'POST /api/recorder/mobile/get_report/ {"camera_id":3,"start":"2024-05-01 13:44:55","end":"2024-05-01 13:45:14","mp4":true}',
    );
    expect(log).toEqual(['save Desktop_report_camera3_2024-05-01_13-45-09.mp4']);
  });

  it('a download cancelled half-way stops asking and leaves nothing saved', async () => {
    const ctrl = new AbortController();
    const image = new Uint8Array(CHUNK_SIZE * 4).fill(2);
    const server = fileServer({ '/api/media/events/41_bb.jpeg': image });
    let pieces = 0;
    const api: DownloadOptions['api'] = async (...args) => {
      if (++pieces === 2) ctrl.abort();
      return server(...args);
    };
    const { port, log } = recordingPort();
    const { opts } = options(api, port, ctrl.signal);
    await expect(runDownload('snapshot', notice, opts)).rejects.toBeInstanceOf(SaveCancelled);
    expect(pieces).toBe(2);
    expect(log).toEqual([]);
  });

  it('a large file cancelled while it is written is withdrawn, never finished', async () => {
    const ctrl = new AbortController();
    const big = new Uint8Array(5 * 1024 * 1024).fill(3);
    const { port, log } = recordingPort();
    const append = port.append!;
    port.append = async (id, b64) => {
      await append(id, b64);
      ctrl.abort();
    };
    const { opts } = options(
      fileServer({ '/api/recorder/files/3/report.mp4': big }),
      port,
      ctrl.signal,
    );
    await expect(runDownload('report', notice, opts)).rejects.toBeInstanceOf(SaveCancelled);
    expect(log).toEqual([
      'start Desktop_report_camera3_2024-05-01_13-45-09.mp4',
      'append',
      'cancel',
    ]);
  });
});
