import { makeAutoObservable } from 'mobx';
import { progressText } from '../playback/rangedDownload';
import type { ExportStage } from '../playback/recorder';

export type FeedExportKind = 'report' | 'video';

export interface RunningExport {
  kind: FeedExportKind;
  stage: ExportStage;
  abort: AbortController;
}

// A row's progress: a percentage while it is known, else the size received so far.
export function stageProgress(s: ExportStage): string {
  switch (s.stage) {
    case 'preparing':
      return '…';
    case 'downloading':
      return progressText(s.progress);
    case 'watermarking':
    case 'saving':
      return `${s.pct}%`;
  }
}

// Exports started from feed rows, by row. Kept apart from the rows themselves: the list builds
// only the rows in view, and an export must still show its progress when scrolled back to.
export class FeedExports {
  readonly running = new Map<string, RunningExport>();

  constructor() {
    makeAutoObservable(this);
  }

  isRunning(rowId: string): boolean {
    return this.running.has(rowId);
  }

  // The signal that stops this export, or null when the row already runs one.
  begin(rowId: string, kind: FeedExportKind): AbortSignal | null {
    if (this.running.has(rowId)) return null;
    const abort = new AbortController();
    this.running.set(rowId, { kind, stage: { stage: 'preparing' }, abort });
    return abort.signal;
  }

  update(rowId: string, stage: ExportStage): void {
    const r = this.running.get(rowId);
    if (r && !r.abort.signal.aborted) this.running.set(rowId, { ...r, stage });
  }

  cancel(rowId: string): void {
    this.running.get(rowId)?.abort.abort();
  }

  end(rowId: string): void {
    this.running.delete(rowId);
  }
}

export const feedExports = new FeedExports();
