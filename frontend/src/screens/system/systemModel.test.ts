import { describe, expect, it } from 'vitest';
import type { ApplianceReply } from '../../link/applianceReply';
import type { ApplianceRequest } from '../../link/applianceTask';
import {
  applianceClock,
  answerText,
  checkBackupPassword,
  choicesOf,
  containersOf,
  fileNameOf,
  formFromConfig,
  formatKey,
  pluralForm,
  runApplianceUpdate,
  saveBody,
  saveErrorText,
  updateAvailable,
  uptimeParts,
} from './systemModel';

const reply = (status: number, data: unknown): ApplianceReply => ({
  status,
  data,
  text: '',
  bytes: null,
  headers: {},
});

describe('uptime', () => {
  it.each([
    [1, 'one'],
    [21, 'one'],
    [11, 'many'],
    [111, 'many'],
    [2, 'few'],
    [3, 'few'],
    [24, 'few'],
    [12, 'many'],
    [14, 'many'],
    [5, 'many'],
    [0, 'many'],
  ])('%i takes the "%s" form', (n, form) => {
    expect(pluralForm(n)).toBe(form);
  });

  it.each([
    ['3 weeks', [{ n: 3, unit: 'week' }]],
    [
      '1 Day, 2 HOURS, 5 mins',
      [
        { n: 1, unit: 'day' },
        { n: 2, unit: 'hour' },
        { n: 5, unit: 'min' },
      ],
    ],
    ['7 minutes', [{ n: 7, unit: 'min' }]],
    ['up 3 days', null],
    ['3 days,', null],
    ['3 fortnights', null],
    ['', null],
  ])('%j', (text, parts) => {
    expect(uptimeParts(text)).toEqual(parts);
  });
});

describe('choice lists', () => {
  it('shows arrays as themselves and objects by label, date formats by key', () => {
    expect(choicesOf(['en', 'de'])).toEqual([
      { value: 'en', label: 'en' },
      { value: 'de', label: 'de' },
    ]);
    expect(choicesOf({ en: 'English', x: { moment: 'YYYY' } })).toEqual([
      { value: 'en', label: 'English' },
      { value: 'x', label: 'x' },
    ]);
  });

  it('shows a time zone whose label differs as key, space, label', () => {
    expect(choicesOf({ UTC: 'UTC', 'Europe/Berlin': '(UTC+01:00)' }, true)).toEqual([
      { value: 'UTC', label: 'UTC' },
      { value: 'Europe/Berlin', label: 'Europe/Berlin (UTC+01:00)' },
    ]);
  });

  it.each([null, undefined, 5, 'text'])('an unusable list (%j) is empty', (list) => {
    expect(choicesOf(list)).toEqual([]);
  });

  it('matches a stored date format object to its key by pattern', () => {
    const list = { short: { moment: 'DD.MM' }, long: { moment: 'YYYY-MM-DD' } };
    expect(formatKey({ moment: 'YYYY-MM-DD' }, list)).toBe('long');
    expect(formatKey('short', list)).toBe('short');
    expect(formatKey({ moment: 'HH' }, list)).toBe('HH');
    expect(formatKey(null, list)).toBe('');
  });
});

describe('saving the appliance settings', () => {
  const config = {
    timezone: 'UTC',
    datetime_format: 'DD.MM.YYYY',
    language: 'en',
    auto_update: false,
    key_frame_stream: false,
  };

  it('switching auto-update to the time frame without touching the times sends the defaults', () => {
    const form = formFromConfig(config, {});
    const body = saveBody({ ...form, autoUpdate: true, autoUpdateDefault: false }, config);
    expect(body).toEqual({
      timezone: 'UTC',
      auto_update: true,
      auto_update_default: false,
      datetime_format: 'DD.MM.YYYY',
      language: 'en',
      key_frame_stream: false,
      start_time: '02:00:00',
      end_time: '05:00:00',
    });
  });

  it('sends no time frame with the default option or with auto-update off, no key frame member it lacks', () => {
    const bare = { timezone: 'UTC', auto_update: true, start_time: '01:30:00' };
    const form = formFromConfig(bare, {});
    expect(form.autoUpdateDefault).toBe(true);
    expect(form.startTime).toBe('01:30');
    expect(saveBody(form, bare)).toEqual({
      timezone: 'UTC',
      auto_update: true,
      auto_update_default: true,
    });
    expect(
      saveBody({ ...form, autoUpdate: false, autoUpdateDefault: false }, bare),
    ).not.toHaveProperty('start_time');
  });

  it.each([
    [400, { timezone: ['Unknown zone.'] }, '', 'timezone: Unknown zone.'],
    [400, { detail: 'Bad' }, '', 'detail: Bad'],
    [400, {}, '', 'HTTP 400'],
    [500, null, '', 'HTTP 500'],
    [502, 'gateway down', 'gateway down', '"gateway down"'],
    [500, { e: 'x'.repeat(300) }, '', `{"e":"${'x'.repeat(154)}`],
  ])('a %i answer %j', (status, data, text, shown) => {
    expect(saveErrorText(status, data, text)).toBe(shown);
  });

  it('answer text is cut at 160 characters', () => {
    expect(answerText(500, { e: 'y'.repeat(500) }, '')).toHaveLength(160);
  });
});

describe('backup password', () => {
  it.each([
    ['', '', { ok: true, password: '' }],
    ['secret', 'secret', { ok: true, password: 'secret' }],
    ['secret', 'Secret', { ok: false, error: 'mismatch' }],
    ['secret', '', { ok: false, error: 'mismatch' }],
    ['sec ret', 'sec ret', { ok: false, error: 'whitespace' }],
    [' secret', ' secret', { ok: false, error: 'whitespace' }],
    ['secret\t', 'secret\t', { ok: false, error: 'whitespace' }],
    ['', ' ', { ok: false, error: 'whitespace' }],
  ])('%j / %j', (password, confirm, result) => {
    expect(checkBackupPassword(password, confirm)).toEqual(result);
  });
});

describe('update check result', () => {
  it.each([
    [{ is_update_exists: true }, true],
    [{ is_update_exists: false, update_available: true }, false],
    [{ update_available: true }, true],
    [{ available: true }, true],
    [{ available: 'yes' }, false],
    [{}, false],
    [null, false],
  ])('%j → %s', (result, available) => {
    expect(updateAvailable(result)).toBe(available);
  });
});

describe('running the appliance update', () => {
  // Statuses the appliance reports on each read; the run request answers `run`.
  function appliance(
    statuses: (string | Error)[],
    run: ApplianceReply = reply(200, { status: 'started' }),
  ) {
    let now = 0;
    const sent: string[] = [];
    const request: ApplianceRequest = (method, path) => {
      sent.push(`${method} ${path}`);
      if (path.endsWith('/run/once/')) return Promise.resolve(run);
      const next = statuses.length > 1 ? statuses.shift()! : statuses[0]!;
      if (next instanceof Error) return Promise.reject(next);
      return Promise.resolve(reply(200, { status: next }));
    };
    const notices: string[] = [];
    return {
      sent,
      notices,
      deps: {
        request,
        now: () => now,
        sleep: (ms: number) => {
          now += ms;
          return Promise.resolve();
        },
        onNotice: (n: string) => notices.push(n),
      },
      elapsed: () => now,
    };
  }

  it('"free" for the first minute, then "started", then "free" ends as finished', async () => {
    const a = appliance(['free', ...Array(12).fill('free'), 'started', 'started', 'free']);
    expect(await runApplianceUpdate(a.deps)).toEqual({ kind: 'finished' });
    expect(a.notices).toEqual(['started']);
  });

  it('"free" for more than a minute without a start means it did not start', async () => {
    const a = appliance(['free']);
    expect(await runApplianceUpdate(a.deps)).toEqual({ kind: 'not started' });
    expect(a.elapsed()).toBeGreaterThan(60_000);
    expect(a.elapsed()).toBeLessThanOrEqual(70_000);
  });

  it('follows an update already in progress without sending the run request', async () => {
    const a = appliance(['started', 'pending', 'finished']);
    expect(await runApplianceUpdate(a.deps)).toEqual({ kind: 'finished' });
    expect(a.sent.some((s) => s.includes('/run/once/'))).toBe(false);
    expect(a.notices).toEqual(['following']);
  });

  it.each([
    [
      'the appliance reports an error',
      ['free', 'started', 'error'],
      reply(200, {}),
      { kind: 'error' },
    ],
    ['the run is refused', ['free'], reply(200, { status: 'error' }), { kind: 'not started' }],
    ['the run request fails', ['free'], reply(403, {}), { kind: 'error', detail: 'HTTP 403' }],
  ])('%s', async (_n, statuses, run, outcome) => {
    expect(await runApplianceUpdate(appliance(statuses, run).deps)).toEqual(outcome);
  });

  it('skips failed reads while the appliance restarts', async () => {
    const down = new Error('timed out');
    const a = appliance(['free', 'started', down, down, 'free']);
    expect(await runApplianceUpdate(a.deps)).toEqual({ kind: 'finished' });
  });

  it('gives up after 15 minutes with the still-running warning', async () => {
    const a = appliance(['free', 'started']);
    expect(await runApplianceUpdate(a.deps)).toEqual({ kind: 'still running' });
    expect(a.elapsed()).toBe(15 * 60_000);
  });
});

describe('answers of other shapes', () => {
  it('reads container states as texts or objects, running when "Up…"', () => {
    expect(
      containersOf({
        api: { status: 'Up 2 hours', created: '2026-01-01T00:00:00Z', extra: 1 },
        cleaner: 'Exited (0)',
        odd: { created: 5 },
      }),
    ).toEqual([
      { name: 'api', status: 'Up 2 hours', created: '2026-01-01T00:00:00Z', running: true },
      { name: 'cleaner', status: 'Exited (0)', created: null, running: false },
      { name: 'odd', status: '', created: null, running: false },
    ]);
    expect(containersOf('docker not running')).toBe('docker not running');
    expect(containersOf(null)).toEqual([]);
  });

  it('ticks the appliance clock from the last read; a time without a zone is UTC', () => {
    expect(applianceClock('2026-03-01T10:00:00', 1000, 6000)).toBe('2026-03-01 10:00:05');
    expect(applianceClock('2026-03-01T10:00:00+02:00', 0, 0)).toBe('2026-03-01 08:00:00');
    expect(applianceClock('soon', 0, 0)).toBeNull();
  });

  it.each([
    ['/api/system/files/logs-1.tar.gz', 'logs-1.tar.gz'],
    ['/api/system/files/x.backup?token=1', 'x.backup'],
    ['/', 'appliance-logs.tar.gz'],
  ])('saves %s as %s', (path, name) => {
    expect(fileNameOf(path, 'appliance-logs.tar.gz')).toBe(name);
  });
});
