import { afterEach, describe, expect, it, vi } from 'vitest';
import { logRing } from '../log';
import type { UpdateCheckResult } from '../native';
import { noticeVisible, parseDismissedBuild } from '../shell/updateNotice';
import { manualInstallCommand, mapProgress, shellQuote } from './progress';
import { bindingsUnavailable, pollIntervalMs, UpdateStore, type UpdatePort } from './updateStore';

const offer = (fields: Partial<UpdateCheckResult> = {}): UpdateCheckResult => ({
  available: true,
  version: '1.2.0',
  build: 221,
  notes: 'Faster live view',
  url: 'https://downloads.example/sentrova-desktop-221.zip',
  sha256: 'ab'.repeat(32),
  ...fields,
});

const nothingNew = offer({ available: false, build: 220, url: '', sha256: '' });

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function storeWith(port: Partial<UpdatePort>) {
  const full: UpdatePort = { check: null, apply: null, progress: null, ...port };
  return new UpdateStore(() => full, 220);
}

afterEach(() => vi.useRealTimers());

describe('native progress mapping', () => {
  it.each([
    [
      { phase: 'downloading', percent: 42 },
      { phase: 'downloading', percent: 42, stop: false },
    ],
    [
      { phase: 'verifying', percent: 100 },
      { phase: 'installing', percent: 100, stop: false },
    ],
    [
      { phase: 'installing', percent: 100 },
      { phase: 'installing', percent: 100, stop: false },
    ],
    [
      { phase: 'restarting', percent: 100 },
      { phase: 'restarting', percent: 100, stop: false },
    ],
    [
      { phase: 'manual', percent: 100, file: '/home/u/Downloads/a.deb' },
      { phase: 'manual', percent: 100, file: '/home/u/Downloads/a.deb', stop: true },
    ],
    [
      { phase: 'error', percent: 3, error: 'download HTTP 404' },
      { phase: 'error', percent: 3, error: 'download HTTP 404', stop: true },
    ],
    [
      { phase: 'error', error: '' },
      { phase: 'error', percent: 0, error: 'unknown error', stop: true },
    ],
    [
      { phase: 'idle', percent: 'x' },
      { percent: 0, stop: false },
    ],
  ])('%j', (answer, step) => {
    expect(mapProgress(answer)).toEqual(step);
  });

  it('ignores empty answers', () => {
    expect(mapProgress(null)).toBeNull();
    expect(mapProgress('')).toBeNull();
  });
});

describe('manual install command', () => {
  it.each([
    [
      '/home/ann/Downloads/sentrova-desktop_1.2.0_amd64.deb',
      "sudo apt install '/home/ann/Downloads/sentrova-desktop_1.2.0_amd64.deb'",
    ],
    ["/home/o'brien/Downloads/x.DEB", "sudo apt install '/home/o'\\''brien/Downloads/x.DEB'"],
    [
      '/home/ann/Downloads/a b.flatpak',
      "flatpak install --or-update '/home/ann/Downloads/a b.flatpak'",
    ],
    ['/tmp/$(reboot);`id`.flatpak', "flatpak install --or-update '/tmp/$(reboot);`id`.flatpak'"],
  ])('%s', (file, command) => {
    expect(manualInstallCommand(file)).toBe(command);
  });

  it('quotes so that a POSIX shell reads back the same text', () => {
    expect(shellQuote("it's")).toBe("'it'\\''s'");
    expect(shellQuote('')).toBe("''");
  });
});

describe('checks', () => {
  it('a foreground check shows "checking", then "available" or "uptodate"', async () => {
    const answer = deferred<UpdateCheckResult>();
    const store = storeWith({ check: () => answer.promise });
    const pending = store.check(true);
    expect(store.phase).toBe('checking');
    answer.resolve(offer());
    await pending;
    expect(store).toMatchObject({ phase: 'available', build: 221, version: '1.2.0' });

    const none = storeWith({ check: async () => nothingNew });
    await none.check(true);
    expect(none).toMatchObject({ phase: 'uptodate', build: 0 });
    expect(logRing.text()).toContain('"app update check":{"current":220,"build":220');
  });

  it('a background check leaves the phase alone when nothing is new and only logs failures', async () => {
    const store = storeWith({ check: async () => nothingNew });
    await store.backgroundCheck();
    expect(store.phase).toBe('idle');

    const failing = storeWith({
      check: async () => Promise.reject(new Error('manifest HTTP 500')),
    });
    await failing.backgroundCheck();
    expect(failing).toMatchObject({ phase: 'idle', error: '' });
    expect(logRing.text()).toContain('app update check failed (background)');
    await failing.check(true);
    expect(failing).toMatchObject({ phase: 'error', error: 'manifest HTTP 500' });
  });

  it('without the bindings a foreground check says so and a background one does nothing', async () => {
    const store = storeWith({});
    await store.backgroundCheck();
    expect(store.phase).toBe('idle');
    await store.check(true);
    expect(store).toMatchObject({ phase: 'error', error: bindingsUnavailable });
  });
});

describe('dismissed build', () => {
  it('dismissing 221 hides the notice for 221 and shows it for 222', () => {
    const dismissed = parseDismissedBuild('221');
    expect(noticeVisible('available', 221, dismissed)).toBe(false);
    expect(noticeVisible('available', 222, dismissed)).toBe(true);
    expect(noticeVisible('available', 222, parseDismissedBuild('garbage'))).toBe(true);
    expect(noticeVisible('uptodate', 222, 0)).toBe(false);
  });
});

describe('installing', () => {
  async function started(progress: () => Promise<unknown>) {
    vi.useFakeTimers();
    const result = deferred<void>();
    const apply = vi.fn(() => result.promise);
    const store = storeWith({ check: async () => offer(), apply, progress });
    await store.check(true);
    const done = store.install();
    return { store, result, apply, done };
  }
  const tick = () => vi.advanceTimersByTimeAsync(pollIntervalMs);

  it('polls every 400 ms, shows "verifying" as installing and ends restarting', async () => {
    const answers: unknown[] = [
      { phase: 'downloading', percent: 10 },
      null,
      { phase: 'downloading', percent: 60 },
      { phase: 'verifying', percent: 100 },
      { phase: 'restarting', percent: 100 },
    ];
    let native: unknown = { phase: 'idle' };
    const { store, result, apply, done } = await started(async () => native);
    expect(apply).toHaveBeenCalledWith(offer().url, offer().sha256);
    expect(store).toMatchObject({ phase: 'downloading', percent: 0, busy: true });
    const seen: string[] = [];
    for (const answer of answers) {
      native = answer;
      await tick();
      seen.push(`${store.phase} ${store.percent}`);
    }
    expect(seen).toEqual([
      'downloading 10',
      'downloading 10',
      'downloading 60',
      'installing 100',
      'restarting 100',
    ]);
    result.resolve();
    await done;
    expect(store.phase).toBe('restarting');
  });

  it('a manual end shows the saved package and stops polling', async () => {
    const progress = vi.fn(async () => ({
      phase: 'manual',
      percent: 100,
      file: '/home/ann/Downloads/sentrova-desktop_1.2.0_amd64.deb',
    }));
    const { store, result, done } = await started(progress);
    result.resolve();
    await done;
    expect(store).toMatchObject({
      phase: 'manual',
      file: '/home/ann/Downloads/sentrova-desktop_1.2.0_amd64.deb',
    });
    const calls = progress.mock.calls.length;
    await tick();
    await tick();
    expect(progress.mock.calls.length).toBe(calls);
  });

  it('a failure ends in "error" with its text and stops polling', async () => {
    const progress = vi.fn(async () => ({ phase: 'downloading', percent: 5 }));
    const { store, result, done } = await started(progress);
    await tick();
    result.reject(new Error('checksum mismatch: manifest ab, downloaded cd'));
    await done;
    expect(store).toMatchObject({
      phase: 'error',
      error: 'checksum mismatch: manifest ab, downloaded cd',
      busy: false,
    });
    const calls = progress.mock.calls.length;
    await tick();
    expect(progress.mock.calls.length).toBe(calls);
    expect(store.phase).toBe('error');
    expect(logRing.text()).toContain('app update failed');
  });

  it('a native error seen while polling wins over a later poll', async () => {
    let native: unknown = { phase: 'error', percent: 40, error: 'download interrupted: reset' };
    const { store } = await started(async () => native);
    await tick();
    expect(store).toMatchObject({ phase: 'error', error: 'download interrupted: reset' });
    native = { phase: 'downloading', percent: 50 };
    await tick();
    expect(store.phase).toBe('error');
  });
});
