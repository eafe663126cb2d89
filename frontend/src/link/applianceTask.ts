import type { ApplianceReply } from './applianceReply';

// Long appliance operations answer with a task id; the page then reads
// "/api/system/task/<id>/" until the task ends. One loop for every screen, each caller bringing
// its own period, limit and idea of which states still mean "running".

export type ApplianceRequest = (
  method: string,
  path: string,
  body?: unknown,
  headers?: Record<string, string>,
  timeoutMs?: number,
) => Promise<ApplianceReply>;

export interface TaskState {
  status: string;
  results?: unknown;
  info?: unknown;
  error?: unknown;
  [key: string]: unknown;
}

export interface TaskPolicy {
  periodMs: number;
  limitMs: number;
  // Still running: keep waiting. Anything else is final.
  running(status: string): boolean;
  succeeded(state: TaskState): boolean;
  failureText(state: TaskState): string;
  timeoutText: string;
}

export type TaskOutcome =
  | { kind: 'success'; state: TaskState }
  | { kind: 'failure'; text: string; state: TaskState }
  | { kind: 'timeout'; text: string }
  | { kind: 'cancelled' };

export interface FollowOptions {
  // Resolves after `ms`, or early when the signal aborts.
  sleep?: (ms: number, signal?: AbortSignal) => Promise<void>;
  now?: () => number;
  signal?: AbortSignal;
  // A newer operation took over: stop quietly.
  isCurrent?: () => boolean;
  // Every state read, for progress displays.
  onState?: (state: TaskState) => void;
  requestTimeoutMs?: number;
  // Where the state is read; the log archive has a result path of its own.
  path?: (id: string) => string;
}

const nonEmpty = (v: unknown): string | null =>
  typeof v === 'string' && v.trim() !== ''
    ? v
    : v !== null && typeof v === 'object' && Object.keys(v).length > 0
      ? JSON.stringify(v)
      : null;

const states = (...list: string[]) => {
  const set = new Set(list);
  return (status: string) => set.has(status);
};

export const taskPolicies = {
  updateCheck: {
    periodMs: 5000,
    limitMs: 200_000,
    running: states('PENDING', 'STARTED', 'RETRY'),
    succeeded: (s) => s.status === 'SUCCESS',
    failureText: (s) => nonEmpty(s.info) ?? (s.status || 'Task failed'),
    timeoutText: 'Update check timed out',
  },
  // The appliance reports "STARTED" or "RETRY" for these two only when something went wrong.
  download: {
    periodMs: 5000,
    limitMs: 300_000,
    running: states('PENDING'),
    succeeded: (s) => s.status === 'SUCCESS',
    failureText: (s) => nonEmpty(s.error) ?? `Task ${s.status}`,
    timeoutText: 'Task timed out',
  },
  archiveCopy: {
    periodMs: 5000,
    limitMs: 12 * 3600_000,
    running: states('PENDING', 'STARTED', 'RETRY'),
    succeeded: (s) => s.status === 'SUCCESS',
    failureText: () => 'task',
    timeoutText: 'task',
  },
  driveSearch: {
    periodMs: 3000,
    limitMs: 120_000,
    running: states('PENDING', 'STARTED', 'RETRY'),
    succeeded: (s) => s.status === 'SUCCESS',
    failureText: () => '500',
    timeoutText: 'The drive search took too long. Try again.',
  },
} satisfies Record<string, TaskPolicy>;

export function sleepFor(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal?.aborted) return resolve();
    const timer = setTimeout(done, ms);
    function done() {
      clearTimeout(timer);
      signal?.removeEventListener('abort', done);
      resolve();
    }
    signal?.addEventListener('abort', done);
  });
}

export function taskStateOf(data: unknown): TaskState | null {
  if (!data || typeof data !== 'object' || Array.isArray(data)) return null;
  const status = (data as { status?: unknown }).status;
  return typeof status === 'string' ? { ...(data as object), status } : null;
}

// The id an operation answered with: `task_id` or `id`, text or number.
export function taskIdOf(data: unknown): string | null {
  if (!data || typeof data !== 'object') return null;
  for (const key of ['task_id', 'id']) {
    const v = (data as Record<string, unknown>)[key];
    if ((typeof v === 'string' && v !== '') || typeof v === 'number') return String(v);
  }
  return null;
}

// A failed read (the appliance restarting, a lost answer) is not the task's end: the loop goes
// on until the task answers or the limit is reached.
export async function followTask(
  request: ApplianceRequest,
  id: string,
  policy: TaskPolicy,
  opts: FollowOptions = {},
): Promise<TaskOutcome> {
  const sleep = opts.sleep ?? sleepFor;
  const now = opts.now ?? Date.now;
  const stopped = () => opts.signal?.aborted === true || (opts.isCurrent && !opts.isCurrent());
  const started = now();
  for (;;) {
    await sleep(policy.periodMs, opts.signal);
    if (stopped()) return { kind: 'cancelled' };
    if (now() - started > policy.limitMs) return { kind: 'timeout', text: policy.timeoutText };
    let state: TaskState | null = null;
    try {
      const res = await request(
        'GET',
        opts.path ? opts.path(id) : `/api/system/task/${encodeURIComponent(id)}/`,
        undefined,
        undefined,
        opts.requestTimeoutMs ?? 10_000,
      );
      if (res.status >= 200 && res.status < 300) state = taskStateOf(res.data);
    } catch {
      state = null;
    }
    if (stopped()) return { kind: 'cancelled' };
    if (!state) continue;
    opts.onState?.(state);
    if (policy.running(state.status)) continue;
    if (policy.succeeded(state)) return { kind: 'success', state };
    return { kind: 'failure', text: policy.failureText(state), state };
  }
}

// Hands out sequence numbers so that starting one operation abandons the wait of the previous.
export class TaskSequence {
  private current = 0;

  next(): () => boolean {
    const mine = ++this.current;
    return () => mine === this.current;
  }
}
