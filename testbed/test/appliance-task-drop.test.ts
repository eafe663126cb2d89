/**
 * A network change in the middle of a long task: the appliance's LAN address goes away for a
 * moment while the task keeps running, and the page's task loop (frontend/src/link) follows it
 * to its end over the real listener, skipping the reads that found no one there.
 */
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startAppliance, type RunningAppliance } from '../src/appliance/index.js';
import { ALL_PERMISSIONS } from '../src/appliance/state.js';

// The page's task loop, in the shape this test uses (the front end has its own build).
type Reply = { status: number; data: unknown };
type Request = (
  method: string,
  path: string,
  body?: unknown,
  headers?: Record<string, string>,
  timeoutMs?: number,
) => Promise<Reply>;
interface Policy {
  periodMs: number;
  limitMs: number;
  timeoutText: string;
}
type Outcome =
  | { kind: 'success'; state: { results?: unknown } }
  | { kind: 'failure' | 'timeout'; text: string }
  | { kind: 'cancelled' };
interface TaskModule {
  taskPolicies: { archiveCopy: Policy };
  taskIdOf(data: unknown): string | null;
  followTask(
    request: Request,
    id: string,
    policy: Policy,
    opts?: { requestTimeoutMs?: number },
  ): Promise<Outcome>;
}
const page = (path: string) => new URL(`../../frontend/src/${path}`, import.meta.url).href;

let app: RunningAppliance;
let token = '';
let tasks: TaskModule;

// The page's request shape over plain HTTP; a read during the drop throws like the link does.
async function request(
  method: string,
  path: string,
  body?: unknown,
  _headers?: Record<string, string>,
  timeoutMs = 10_000,
) {
  const res = await fetch(`${app.restUrl}${path}`, {
    method,
    headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const text = await res.text();
  let data: unknown = text;
  try {
    data = JSON.parse(text);
  } catch {
    // not JSON
  }
  return { status: res.status, data, text, bytes: null, headers: {} };
}

before(async () => {
  tasks = (await import(page('link/applianceTask.ts'))) as TaskModule;
  app = await startAppliance({
    port: 0,
    networkChangeDropMs: 1500,
    users: [{ username: 'admin', password: 'a', permissions: [...ALL_PERMISSIONS] }],
  });
  app.appliance.context.maintenance.copyMs = 3000;
  const r = await request('POST', '/api/token/', { username: 'admin', password: 'a' });
  token = (r.data as { access: string }).access;
});

after(async () => {
  await app?.stop();
});

describe('a network change during a task', () => {
  test('the copy keeps running through the drop and its end is read after the return', async () => {
    const started = await request('POST', '/api/system/copy_archive/', {
      mount_point: '/media/usb0/',
      all: true,
    });
    const id = tasks.taskIdOf(started.data);
    assert.ok(id, 'the copy answered a task id');
    const change = await request('POST', '/api/network/ethernet/connect/', {
      code: 'eth0',
      dhcp: true,
    });
    assert.equal(change.status, 200);

    const reads: ('state' | 'failed')[] = [];
    const counted: typeof request = async (...args) => {
      try {
        const res = await request(...args);
        reads.push('state');
        return res;
      } catch (err) {
        reads.push('failed');
        throw err;
      }
    };
    const end = await tasks.followTask(
      counted,
      id,
      { ...tasks.taskPolicies.archiveCopy, periodMs: 250, limitMs: 20_000 },
      { requestTimeoutMs: 1000 },
    );
    assert.equal(end.kind, 'success', `the wait ended as ${JSON.stringify(end)}`);
    assert.deepEqual(end.kind === 'success' && end.state.results, { success: true });
    assert.ok(reads.includes('failed'), `a read met the drop (reads: ${reads.join(' ')})`);
  });

  test('a drop that outlasts the wait ends as a time-out, not as a failure of the task', async () => {
    const started = await request('POST', '/api/system/copy_archive/', {
      mount_point: '/media/usb0/',
      all: true,
    });
    const id = tasks.taskIdOf(started.data)!;
    await app.controls.loseLanAddress();
    try {
      const end = await tasks.followTask(
        request,
        id,
        { ...tasks.taskPolicies.archiveCopy, periodMs: 200, limitMs: 1200, timeoutText: 'late' },
        { requestTimeoutMs: 500 },
      );
      assert.deepEqual(end, { kind: 'timeout', text: 'late' });
    } finally {
      await app.controls.restoreLanAddress();
    }
    const after = await tasks.followTask(request, id, {
      ...tasks.taskPolicies.archiveCopy,
      periodMs: 250,
      limitMs: 20_000,
    });
    assert.equal(after.kind, 'success', 'the task itself ran on and ended');
  });
});
