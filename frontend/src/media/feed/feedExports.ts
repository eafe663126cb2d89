import { makeAutoObservable } from 'mobx';
import { progressText } from '../playback/rangedDownload';
import type { ExportStage } from '../playback/recorder';

export type FeedExportKind = 'report' | 'video';

export interface RunningExport {
  kind: FeedExportKind;
  stage: ExportStage;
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

  begin(rowId: string, kind: FeedExportKind): boolean {
    if (this.running.has(rowId)) return false;
    this.running.set(rowId, { kind, stage: { stage: 'preparing' } });
    return true;
  }

  update(rowId: string, stage: ExportStage): void {
    const r = this.running.get(rowId);
    if (r) this.running.set(rowId, { kind: r.kind, stage });
  }

  end(rowId: string): void {
    this.running.delete(rowId);
  }
}

export const feedExports = new FeedExports();
