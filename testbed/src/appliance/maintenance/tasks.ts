import { randomUUID } from 'node:crypto';

/** What a task's state read answers; `info` carries progress while it runs. */
export interface TaskRecord {
  id: string;
  name: string;
  status: 'PENDING' | 'STARTED' | 'RETRY' | 'SUCCESS' | 'FAILURE' | 'REVOKED';
  results: unknown;
  info: unknown;
  error: string | null;
}

export interface TaskPlan {
  name: string;
  durationMs: number;
  /** State while running: the log archive and backup tasks stay "PENDING" until they end. */
  runningStatus?: 'PENDING' | 'STARTED';
  progress?: (fraction: number) => unknown;
  /** The result, or an Error whose message becomes the task's `error`. */
  finish: () => unknown;
}

/** Switches that make the appliance's tasks misbehave on purpose. */
export interface TaskFaults {
  /** The next task started ends in FAILURE with this text. */
  failNext: string | null;
  /** Tasks started from now on never end. */
  stall: boolean;
}

/**
 * Background tasks as the appliance runs them: each takes a few seconds, reports progress and
 * ends; a state read finds its current state, so nothing needs a timer of its own.
 */
export class TaskTable {
  readonly faults: TaskFaults = { failNext: null, stall: false };
  private readonly tasks = new Map<
    string,
    { plan: TaskPlan; startedAt: number; record: TaskRecord; fail: string | null; stall: boolean }
  >();

  start(plan: TaskPlan): TaskRecord {
    const id = randomUUID();
    const record: TaskRecord = {
      id,
      name: plan.name,
      status: plan.runningStatus ?? 'STARTED',
      results: null,
      info: plan.progress?.(0) ?? null,
      error: null,
    };
    this.tasks.set(id, {
      plan,
      startedAt: Date.now(),
      record,
      fail: this.faults.failNext,
      stall: this.faults.stall,
    });
    this.faults.failNext = null;
    return record;
  }

  get(id: string): TaskRecord | null {
    const task = this.tasks.get(id);
    if (!task) return null;
    const { record, plan } = task;
    if (record.status === 'SUCCESS' || record.status === 'FAILURE' || record.status === 'REVOKED')
      return record;
    const fraction = Math.min(1, (Date.now() - task.startedAt) / plan.durationMs);
    if (fraction < 1 || task.stall) {
      record.info = plan.progress?.(task.stall ? Math.min(fraction, 0.5) : fraction) ?? null;
      return record;
    }
    if (task.fail !== null) {
      record.status = 'FAILURE';
      record.error = task.fail;
      record.info = task.fail;
      return record;
    }
    try {
      record.results = plan.finish();
      record.status = 'SUCCESS';
      record.info = plan.progress?.(1) ?? null;
    } catch (err) {
      record.status = 'FAILURE';
      record.error = (err as Error).message;
      record.info = record.error;
    }
    return record;
  }

  kill(id: string): boolean {
    const record = this.get(id);
    if (!record) return false;
    if (record.status === 'PENDING' || record.status === 'STARTED') record.status = 'REVOKED';
    return true;
  }

  running(name: string): TaskRecord | null {
    for (const id of this.tasks.keys()) {
      const record = this.get(id);
      if (record?.name === name && (record.status === 'PENDING' || record.status === 'STARTED'))
        return record;
    }
    return null;
  }
}
