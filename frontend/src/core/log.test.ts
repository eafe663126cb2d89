import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installNative, removeNative } from '../testing/nativeStub';
import {
  downloadLogs,
  fallbackLogName,
  LogRing,
  logRing,
  messageText,
  redact,
  timestampText,
  urlForLog,
} from './log';

beforeEach(() => localStorage.clear());
afterEach(() => removeNative());

describe('message text and redaction', () => {
  it.each([
    [undefined, 'undefined'],
    [null, 'null'],
    ['plain', 'plain'],
    [{ 'cloud API': { status: 200 } }, '{"cloud API":{"status":200}}'],
    [5n, '5'],
  ])('%s', (value, text) => {
    expect(messageText(value)).toBe(text);
  });

  it('writes errors with their stack, and without a line break when the stack is empty', () => {
    const e = new TypeError('boom');
    e.stack = '';
    expect(messageText(e)).toBe('TypeError: boom');
    e.stack = 'at x';
    expect(messageText(e)).toBe('TypeError: boom\nat x');
  });

  it('falls back to plain text for cyclic values', () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(messageText(cyclic)).toBe('[object Object]');
  });

  it('redacts token parameters, bearer values and JWTs, leaving the rest intact', () => {
    const jwt = 'eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiIxMjMifQ.sig_-part';
    const line = `GET wss://cloud/app_user/?token=${jwt}&device=abc "x" Authorization: Bearer abc.DEF-123_x and ${jwt}`;
    expect(redact(line)).toBe(
      'GET wss://cloud/app_user/?token=<redacted>&device=abc "x" Authorization: Bearer <redacted> and <jwt>',
    );
    expect(redact('http://h/a?x=1&access_token=s3cret more')).toBe(
      'http://h/a?x=1&access_token=<redacted> more',
    );
    expect(redact('keyJunk eyJshort')).toBe('keyJunk eyJshort');
  });

  it('URL form keeps origin and path only', () => {
    expect(urlForLog('https://cloud.test/api/devices/?token=abc')).toBe(
      'https://cloud.test/api/devices/?…',
    );
    expect(urlForLog('not a url Bearer abc')).toBe('not a url Bearer <redacted>');
  });

  it('timestamps in local time with milliseconds', () => {
    expect(timestampText(new Date(2025, 2, 2, 13, 5, 9, 7).getTime())).toBe(
      '2025-03-02 13:05:09.007',
    );
    expect(fallbackLogName(new Date(2025, 2, 2, 13, 5, 9))).toBe('Desktop_2025_03_02_130509.log');
  });
});

describe('ring', () => {
  it('keeps the newest entries and echoes each once', () => {
    const echo = vi.fn();
    let now = 0;
    const ring = new LogRing({ now: () => ++now, echo, limit: 3 });
    for (const m of ['a', 'b', 'c', 'd']) ring.push('INFO', m);
    expect(ring.all().map((e) => e.message)).toEqual(['b', 'c', 'd']);
    expect(ring.stats()).toEqual({ entries: 3, oldestTs: 2, newestTs: 4 });
    expect(echo).toHaveBeenCalledTimes(4);
    expect(ring.text().split('\n')[0]).toMatch(
      /^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] INFO \| b$/,
    );
  });

  it('the 10,001st entry removes the first', () => {
    const ring = new LogRing();
    for (let i = 0; i < 10001; i++) ring.push('INFO', `m${i}`);
    expect(ring.stats().entries).toBe(10000);
    expect(ring.all()[0].message).toBe('m1');
  });
});

describe('tail across runs', () => {
  it('persists a bounded tail without signalling traffic and restores it after a crash', () => {
    let now = 1000;
    const a = new LogRing({ now: () => ++now });
    a.push('INFO', { 'WS send': { sdp: 'x' } });
    a.push('ERROR', 'x'.repeat(700));
    for (let i = 0; i < 450; i++) a.push('INFO', `line ${i}`);
    a.flushTail();
    const tail = JSON.parse(localStorage.getItem('log:tail')!) as { message: string }[];
    expect(tail).toHaveLength(400);
    expect(tail[399].message).toBe('line 449');
    expect(tail.some((e) => e.message.startsWith('{"WS send"'))).toBe(false);

    const small = new LogRing({ now: () => ++now });
    small.push('WARN', { 'WebSocketApp data': 1 });
    small.push('ERROR', 'y'.repeat(700));
    small.push('INFO', 'last words');
    small.flushTail();
    const b = new LogRing({ now: () => ++now });
    b.push('INFO', 'new run');
    b.restorePreviousRun();
    const msgs = b.all().map((e) => e.message);
    expect(msgs[0]).toBe('[previous run] ' + 'y'.repeat(600) + '…');
    expect(msgs[1]).toBe('[previous run] last words');
    expect(msgs[2]).toBe('new run');
    expect(msgs[3]).toContain('previous run did not exit cleanly — its last log lines are above');
    expect(msgs[3]).toContain('"lines":2');
    expect(b.all()[3].level).toBe('WARN');
  });

  it('restores nothing after a clean exit', () => {
    const a = new LogRing();
    a.push('INFO', 'old');
    a.flushTail();
    localStorage.setItem('log:tailClean', '1');
    const b = new LogRing();
    b.restorePreviousRun();
    expect(b.stats().entries).toBe(0);
    expect(localStorage.getItem('log:tailClean')).toBeNull();
  });

  it('a clean exit saves the lines logged since the last flush and silences the next start', () => {
    const a = new LogRing();
    a.push('INFO', 'flushed');
    a.flushTail();
    a.push('INFO', 'closing the window');
    a.markCleanExit();
    const tail = JSON.parse(localStorage.getItem('log:tail')!) as { message: string }[];
    expect(tail.map((e) => e.message)).toEqual(['flushed', 'closing the window']);
    const b = new LogRing();
    b.restorePreviousRun();
    expect(b.stats().entries).toBe(0);
    // The mark holds for one start only: a later run that ends without it is reported again.
    b.push('INFO', 'crashed later');
    b.flushTail();
    const c = new LogRing();
    c.restorePreviousRun();
    expect(c.all().map((e) => e.message)[0]).toBe('[previous run] crashed later');
  });

  it('does not rewrite the tail when nothing new was logged', () => {
    const a = new LogRing();
    a.push('INFO', 'one');
    a.flushTail();
    localStorage.setItem('log:tail', 'sentinel');
    a.flushTail();
    expect(localStorage.getItem('log:tail')).toBe('sentinel');
  });
});

describe('export', () => {
  it('an empty ring reports "No logs yet"', async () => {
    vi.resetModules();
    const fresh = await import('./log');
    expect(await fresh.downloadLogs()).toEqual({ ok: false, error: 'No logs yet' });
  });

  it('saves through the native side with metadata', async () => {
    logRing.push('INFO', 'hello Bearer abc');
    const SaveLogs = vi.fn(async () => '/home/u/Downloads/logs.tar.gz');
    installNative({ SaveLogs });
    const r = await downloadLogs();
    expect(r).toEqual({ ok: true, path: '/home/u/Downloads/logs.tar.gz', via: 'native' });
    const [text, meta] = SaveLogs.mock.calls[0] as unknown as [string, Record<string, string>];
    expect(text).toContain('hello Bearer <redacted>');
    expect(Number(meta.entry_count)).toBeGreaterThan(0);
    expect(meta.oldest_ts).toMatch(/^\d{4}-\d\d-\d\dT/);
  });

  it.each([
    ['an empty path', async () => ''],
    ['an error', async () => Promise.reject(new Error('disk full'))],
  ])('falls back to a browser download after %s', async (_n, impl) => {
    logRing.push('INFO', 'something');
    installNative({ SaveLogs: impl });
    const createObjectURL = vi.fn(() => 'blob:x');
    Object.assign(URL, { createObjectURL, revokeObjectURL: vi.fn() });
    const click = vi
      .spyOn(HTMLAnchorElement.prototype, 'click')
      .mockImplementation(() => undefined);
    const r = await downloadLogs(() => new Date(2025, 0, 9, 8, 7, 6));
    expect(r).toEqual({ ok: true, path: 'Desktop_2025_01_09_080706.log', via: 'browser' });
    expect(click).toHaveBeenCalledTimes(1);
    click.mockRestore();
  });
});
