import { readFileSync } from 'node:fs';

const TICKS_PER_SECOND = 100;

/** CPU seconds (user + system) a process has used so far, from /proc; 0 once it is gone. */
export function cpuSeconds(pid: number): number {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND;
  } catch {
    return 0;
  }
}

/** Percent of one core used between two readings. */
export function percentOfCore(cpuBefore: number, cpuAfter: number, wallSeconds: number): number {
  return wallSeconds > 0 ? ((cpuAfter - cpuBefore) / wallSeconds) * 100 : 0;
}
