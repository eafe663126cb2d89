// Pure rules of the application update: how the native progress maps onto the page's phases,
// and the command that installs a package saved for a manual install.

export type UpdatePhase =
  | 'idle'
  | 'checking'
  | 'uptodate'
  | 'available'
  | 'downloading'
  | 'installing'
  | 'restarting'
  | 'manual'
  | 'error';

export const busyPhases: ReadonlySet<UpdatePhase> = new Set([
  'downloading',
  'installing',
  'restarting',
]);

// What one progress answer does to the page state; `stop` ends the polling. Null: ignore it.
export interface ProgressStep {
  percent: number;
  phase?: UpdatePhase;
  file?: string;
  error?: string;
  stop: boolean;
}

export function mapProgress(answer: unknown): ProgressStep | null {
  if (!answer || typeof answer !== 'object') return null;
  const raw = answer as Record<string, unknown>;
  const percent = typeof raw.percent === 'number' && Number.isFinite(raw.percent) ? raw.percent : 0;
  const text = (v: unknown) => (typeof v === 'string' ? v : '');
  switch (raw.phase) {
    case 'downloading':
      return { percent, phase: 'downloading', stop: false };
    case 'verifying':
    case 'installing':
      return { percent, phase: 'installing', stop: false };
    case 'restarting':
      return { percent, phase: 'restarting', stop: false };
    case 'manual':
      return { percent, phase: 'manual', file: text(raw.file), stop: true };
    case 'error':
      return { percent, phase: 'error', error: text(raw.error) || 'unknown error', stop: true };
    default:
      return { percent, stop: false };
  }
}

// POSIX single quotes: the only character needing care inside them is the quote itself.
export function shellQuote(text: string): string {
  return `'${text.replace(/'/g, `'\\''`)}'`;
}

// The terminal command that installs a package the update saved for the user.
export function manualInstallCommand(file: string): string {
  return /\.deb$/i.test(file)
    ? `sudo apt install ${shellQuote(file)}`
    : `flatpak install --or-update ${shellQuote(file)}`;
}
