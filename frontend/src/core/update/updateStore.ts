import { makeAutoObservable, runInAction } from 'mobx';
import { pageBuild } from '../brand';
import { error as logError, info, warn } from '../log';
import { callNative, hasNative, type UpdateCheckResult } from '../native';
import type { UpdateSource } from '../shell/updateNotice';
import { busyPhases, mapProgress, type ProgressStep, type UpdatePhase } from './progress';

export const pollIntervalMs = 400;
export const bindingsUnavailable = 'update bindings unavailable (dev mode?)';

// The three bound methods; absent ones make the store behave as in a browser without them.
export interface UpdatePort {
  check: ((currentBuild: number) => Promise<UpdateCheckResult>) | null;
  apply: ((url: string, sha256: string) => Promise<void>) | null;
  progress: (() => Promise<unknown>) | null;
}

export const nativeUpdatePort = (): UpdatePort => ({
  check: hasNative('CheckForAppUpdate') ? (b) => callNative('CheckForAppUpdate', b) : null,
  apply: hasNative('DownloadAndApplyUpdate')
    ? (url, sha256) => callNative('DownloadAndApplyUpdate', url, sha256)
    : null,
  progress: hasNative('GetUpdateProgress') ? () => callNative('GetUpdateProgress') : null,
});

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

// The one update state of the page: checks, the installation and its progress.
export class UpdateStore implements UpdateSource {
  phase: UpdatePhase = 'idle';
  percent = 0;
  version = '';
  notes = '';
  build = 0;
  url = '';
  sha256 = '';
  file = '';
  error = '';

  private pollTimer: ReturnType<typeof setInterval> | null = null;
  // Answers of an earlier installation's polls are ignored once it has ended.
  private run = 0;

  constructor(
    private readonly port: () => UpdatePort = nativeUpdatePort,
    private readonly currentBuild = pageBuild,
  ) {
    makeAutoObservable<UpdateStore, 'pollTimer' | 'run' | 'port' | 'currentBuild'>(this, {
      pollTimer: false,
      run: false,
      port: false,
      currentBuild: false,
    });
  }

  get busy(): boolean {
    return busyPhases.has(this.phase);
  }
  get offeredBuild(): number {
    return this.build;
  }
  get offeredVersion(): string {
    return this.version;
  }

  backgroundCheck(): Promise<void> {
    return this.check(false);
  }

  async check(foreground = true): Promise<void> {
    const check = this.port().check;
    if (!check) {
      if (foreground) this.fail(bindingsUnavailable);
      return;
    }
    if (foreground) {
      this.phase = 'checking';
      this.error = '';
    }
    try {
      const r = await check(this.currentBuild);
      info({
        'app update check': {
          current: this.currentBuild,
          build: r.build,
          available: r.available,
          version: r.version,
        },
      });
      runInAction(() => {
        this.version = r.version;
        this.notes = r.notes;
        this.url = r.url;
        this.sha256 = r.sha256;
        this.build = r.available ? r.build : 0;
        if (r.available) this.phase = 'available';
        else if (foreground) this.phase = 'uptodate';
      });
    } catch (e) {
      if (foreground) this.fail(messageOf(e));
      else warn({ 'app update check failed (background)': messageOf(e) });
    }
  }

  async install(): Promise<void> {
    const { apply, progress } = this.port();
    if (!this.url || this.busy) return;
    if (!apply) {
      this.fail(bindingsUnavailable);
      return;
    }
    const run = ++this.run;
    this.phase = 'downloading';
    this.percent = 0;
    this.error = '';
    this.startPolling(run, progress);
    try {
      await apply(this.url, this.sha256);
      const last = progress ? await progress().catch(() => null) : null;
      runInAction(() => {
        if (run !== this.run) return;
        const step = mapProgress(last);
        if (step?.phase === 'manual') {
          this.stopPolling();
          this.apply(step);
        } else if (step?.phase === 'restarting') {
          this.apply(step);
        }
      });
    } catch (e) {
      runInAction(() => {
        if (run !== this.run) return;
        this.stopPolling();
        this.run++;
        this.fail(messageOf(e));
      });
      logError({ 'app update failed': messageOf(e) });
    }
  }

  private startPolling(run: number, progress: UpdatePort['progress']): void {
    this.stopPolling();
    if (!progress) return;
    this.pollTimer = setInterval(() => {
      progress()
        .then((answer) => {
          runInAction(() => {
            if (run !== this.run || this.pollTimer === null) return;
            const step = mapProgress(answer);
            if (!step) return;
            if (step.stop) {
              this.stopPolling();
              this.run++;
            }
            this.apply(step);
          });
        })
        .catch(() => undefined);
    }, pollIntervalMs);
  }

  private stopPolling(): void {
    if (this.pollTimer !== null) clearInterval(this.pollTimer);
    this.pollTimer = null;
  }

  private apply(step: ProgressStep): void {
    this.percent = step.percent;
    if (step.phase) this.phase = step.phase;
    if (step.file !== undefined) this.file = step.file;
    if (step.error !== undefined) this.error = step.error;
  }

  private fail(text: string): void {
    this.phase = 'error';
    this.error = text;
  }
}
