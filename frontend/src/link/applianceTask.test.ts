import { describe, expect, it } from 'vitest';
import type { ApplianceReply } from './applianceReply';
import {
  followTask,
  taskIdOf,
  taskPolicies,
  taskStateOf,
  TaskSequence,
  type ApplianceRequest,
  type TaskPolicy,
} from './applianceTask';

const reply = (status: number, data: unknown): ApplianceReply => ({
  status,
  data,
  text: JSON.stringify(data),
  bytes: null,
  headers: {},
});

// A virtual clock: sleeping moves it on, so a 12-hour limit costs nothing to test.
function clock() {
  let now = 0;
  return {
    now: () => now,
    sleep: (ms: number) => {
      now += ms;
      return Promise.resolve();
    },
  };
}

// Answers the task reads one after another; `Error` entries throw, numbers are statuses.
function appliance(answers: (unknown | Error | number)[]) {
  const paths: string[] = [];
  const request: ApplianceRequest = (_method, path) => {
    paths.push(path);
    const next = answers.length > 1 ? answers.shift() : answers[0];
    if (next instanceof Error) return Promise.reject(next);
    if (typeof next === 'number') return Promise.resolve(reply(next, { detail: 'no' }));
    return Promise.resolve(reply(200, next));
  };
  return { request, paths };
}

describe('following an appliance task', () => {
  it('reads the task path once per period until the state is final', async () => {
    const c = clock();
    const a = appliance([
      { status: 'PENDING' },
      { status: 'STARTED' },
      { status: 'SUCCESS', results: { ok: 1 } },
    ]);
    const end = await followTask(a.request, 'ab 1', taskPolicies.updateCheck, c);
    expect(end).toEqual({ kind: 'success', state: { status: 'SUCCESS', results: { ok: 1 } } });
    expect(a.paths).toEqual(Array(3).fill('/api/system/task/ab%201/'));
    expect(c.now()).toBe(15_000);
  });

  it.each<[string, TaskPolicy, Record<string, unknown>, string]>([
    [
      'update check: info',
      taskPolicies.updateCheck,
      { status: 'FAILURE', info: 'disk full' },
      'disk full',
    ],
    ['update check: state', taskPolicies.updateCheck, { status: 'REVOKED' }, 'REVOKED'],
    ['update check: nothing', taskPolicies.updateCheck, { status: '' }, 'Task failed'],
    [
      'download: error',
      taskPolicies.download,
      { status: 'FAILURE', error: 'no space' },
      'no space',
    ],
    ['download: state', taskPolicies.download, { status: 'FAILURE' }, 'Task FAILURE'],
    // These waits treat any state but PENDING as the end.
    ['download: STARTED ends it', taskPolicies.download, { status: 'STARTED' }, 'Task STARTED'],
    ['download: RETRY ends it', taskPolicies.download, { status: 'RETRY' }, 'Task RETRY'],
    ['copy', taskPolicies.archiveCopy, { status: 'FAILURE', error: 'x' }, 'task'],
    ['drive search', taskPolicies.driveSearch, { status: 'FAILURE' }, '500'],
  ])('failure text, %s', async (_name, policy, state, text) => {
    const end = await followTask(appliance([state]).request, '1', policy, clock());
    expect(end).toMatchObject({ kind: 'failure', text });
  });

  it.each<[string, TaskPolicy, number, string]>([
    ['update check', taskPolicies.updateCheck, 200_000, 'Update check timed out'],
    ['download', taskPolicies.download, 300_000, 'Task timed out'],
    ['copy', taskPolicies.archiveCopy, 12 * 3600_000, 'task'],
    [
      'drive search',
      taskPolicies.driveSearch,
      120_000,
      'The drive search took too long. Try again.',
    ],
  ])(
    'a task that never ends: %s stops waiting at its limit and says so',
    async (_n, policy, limit, text) => {
      const c = clock();
      const end = await followTask(appliance([{ status: 'PENDING' }]).request, '1', policy, c);
      expect(end).toEqual({ kind: 'timeout', text });
      expect(c.now()).toBeGreaterThan(limit);
      expect(c.now()).toBeLessThanOrEqual(limit + policy.periodMs);
    },
  );

  it('keeps going while the appliance restarts: failed reads and error statuses are skipped', async () => {
    const down = new Error('APIRequest timed out');
    const a = appliance([{ status: 'STARTED' }, down, down, 502, 404, { status: 'SUCCESS' }]);
    const end = await followTask(a.request, '7', taskPolicies.archiveCopy, clock());
    expect(end.kind).toBe('success');
    expect(a.paths).toHaveLength(6);
  });

  it.each([
    ['no status', { results: {} }],
    ['status not a text', { status: 3 }],
    ['a list', [{ status: 'SUCCESS' }]],
    ['plain text', 'SUCCESS'],
  ])('an answer with %s is not a state: the wait goes on', async (_n, bad) => {
    const a = appliance([bad, { status: 'SUCCESS' }]);
    expect((await followTask(a.request, '1', taskPolicies.updateCheck, clock())).kind).toBe(
      'success',
    );
    expect(a.paths).toHaveLength(2);
  });

  it('keeps extra members of the state for the caller', () => {
    expect(taskStateOf({ status: 'SUCCESS', file_name: '/x.tar.gz', extra: [1] })).toEqual({
      status: 'SUCCESS',
      file_name: '/x.tar.gz',
      extra: [1],
    });
  });

  it('reports each state read as progress', async () => {
    const seen: unknown[] = [];
    await followTask(
      appliance([{ status: 'STARTED', info: { current: 1 } }, { status: 'SUCCESS' }]).request,
      '1',
      taskPolicies.archiveCopy,
      { ...clock(), onState: (s) => seen.push(s.info) },
    );
    expect(seen).toEqual([{ current: 1 }, undefined]);
  });

  it('reads a caller-given path instead of the task path', async () => {
    const a = appliance([{ status: 'SUCCESS' }]);
    await followTask(a.request, '9', taskPolicies.download, {
      ...clock(),
      path: (id) => `/api/system/kvtool/logs/result/${id}/`,
    });
    expect(a.paths).toEqual(['/api/system/kvtool/logs/result/9/']);
  });

  it('a newer operation cancels the wait of the older one, quietly', async () => {
    const sequence = new TaskSequence();
    const first = sequence.next();
    const a = appliance([{ status: 'PENDING' }]);
    const c = clock();
    const sleep = async (ms: number) => {
      await c.sleep(ms);
      if (c.now() > 10_000) sequence.next();
    };
    const end = await followTask(a.request, '1', taskPolicies.download, {
      ...c,
      sleep,
      isCurrent: first,
    });
    expect(end).toEqual({ kind: 'cancelled' });
    expect(first()).toBe(false);
  });

  describe('a network change drops the link in the middle of a task', () => {
    const lost = new Error('Failed to fetch');
    const timedOut = new Error('APIRequest timed out');
    const running = (n: number) => ({ status: 'STARTED', info: { current: n, total: 120 } });

    it('the reads that meet the drop are skipped and progress picks up after it', async () => {
      const seen: unknown[] = [];
      const a = appliance([running(10), lost, timedOut, lost, running(90), { status: 'SUCCESS' }]);
      const end = await followTask(a.request, '1', taskPolicies.archiveCopy, {
        ...clock(),
        onState: (s) => seen.push((s.info as { current?: number } | undefined)?.current),
      });
      expect(end.kind).toBe('success');
      expect(seen).toEqual([10, 90, undefined]);
    });

    it('a task that ended during the drop is reported by the first read after it', async () => {
      const a = appliance([running(10), lost, lost, { status: 'FAILURE', info: 'disk full' }]);
      const end = await followTask(a.request, '1', taskPolicies.updateCheck, clock());
      expect(end).toMatchObject({ kind: 'failure', text: 'disk full' });
      expect(a.paths).toHaveLength(4);
    });

    it('a drop that outlasts the limit ends as the time-out, not as a failure', async () => {
      const a = appliance([running(10), lost]);
      const end = await followTask(a.request, '1', taskPolicies.driveSearch, clock());
      expect(end).toEqual({ kind: 'timeout', text: taskPolicies.driveSearch.timeoutText });
    });

    it('the page closing during the drop stops the reads quietly', async () => {
      const abort = new AbortController();
      const a = appliance([running(10), lost]);
      const c = clock();
      const request: ApplianceRequest = (...args) => {
        if (a.paths.length === 3) abort.abort();
        return a.request(...args);
      };
      const end = await followTask(request, '1', taskPolicies.archiveCopy, {
        ...c,
        signal: abort.signal,
      });
      expect(end).toEqual({ kind: 'cancelled' });
      expect(a.paths).toHaveLength(4);
    });
  });

  it('stops when the page closes', async () => {
    const abort = new AbortController();
    abort.abort();
    const a = appliance([{ status: 'PENDING' }]);
    expect(
      await followTask(a.request, '1', taskPolicies.download, { ...clock(), signal: abort.signal }),
    ).toEqual({
      kind: 'cancelled',
    });
    expect(a.paths).toEqual([]);
  });
});

describe('task ids in answers', () => {
  it.each([
    [{ task_id: 'abc' }, 'abc'],
    [{ id: 42 }, '42'],
    [{ task_id: '', id: 'x' }, 'x'],
    [{ task_id: null }, null],
    [{}, null],
    ['abc', null],
    [null, null],
  ])('%j → %s', (data, id) => {
    expect(taskIdOf(data)).toBe(id);
  });
});
