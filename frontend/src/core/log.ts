import { callNative, hasNative } from './native';
import { readLocal, removeLocal, setSecureStoreNoticeSink, writeLocal } from './storage';

export type LogLevel = 'INFO' | 'WARN' | 'ERROR';

export interface LogEntry {
  ts: number;
  level: LogLevel;
  message: string;
}

export const maxEntries = 10000;
const tailMax = 400;
const tailMessageMax = 600;
const tailKey = 'log:tail';
const tailCleanKey = 'log:tailClean';
// Raw signalling traffic stays in memory only.
const tailSkipPrefixes = ['{"WS send"', '{"WebSocketApp data"'];

export function redact(text: string): string {
  return text
    .replace(/([?&](?:token|access_token)=)[^&\s"]*/g, '$1<redacted>')
    .replace(/Bearer [A-Za-z0-9._-]+/g, 'Bearer <redacted>')
    .replace(/(?<![A-Za-z0-9._-])eyJ[A-Za-z0-9._-]{20,}/g, '<jwt>');
}

// Origin and path only: a query may carry credentials and is replaced by "?…".
export function urlForLog(raw: string): string {
  try {
    const u = new URL(raw);
    if (u.origin === 'null') return redact(raw);
    return redact(u.origin + u.pathname + (u.search ? '?…' : ''));
  } catch {
    return redact(raw);
  }
}

export function messageText(value: unknown): string {
  if (value === undefined) return 'undefined';
  if (value === null) return 'null';
  if (typeof value === 'string') return value;
  if (value instanceof Error) {
    const head = `${value.name}: ${value.message}`;
    return value.stack ? `${head}\n${value.stack}` : head;
  }
  try {
    const json = JSON.stringify(value);
    return json === undefined ? String(value) : json;
  } catch {
    try {
      return String(value);
    } catch {
      return '[unprintable]';
    }
  }
}

const pad = (n: number, w = 2) => String(n).padStart(w, '0');

export function timestampText(ts: number): string {
  const d = new Date(ts);
  return (
    `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ` +
    `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}.${pad(d.getMilliseconds(), 3)}`
  );
}

export function lineOf(e: LogEntry): string {
  return `[${timestampText(e.ts)}] ${e.level} | ${e.message}`;
}

export interface LogStats {
  entries: number;
  oldestTs: number;
  newestTs: number;
}

export interface LogRingOptions {
  now?: () => number;
  echo?: (level: LogLevel, line: string) => void;
  limit?: number;
}

export class LogRing {
  private entries: LogEntry[] = [];
  // Counts pushes, so that lines logged within the millisecond of the last flush still count
  // as new.
  private pushed = 0;
  private persistedAt = 0;
  private readonly now: () => number;
  private readonly limit: number;
  echo: (level: LogLevel, line: string) => void;

  constructor(opts: LogRingOptions = {}) {
    this.now = opts.now ?? Date.now;
    this.echo = opts.echo ?? (() => undefined);
    this.limit = opts.limit ?? maxEntries;
  }

  push(level: LogLevel, value: unknown, echo = true): LogEntry {
    let message: string;
    try {
      message = redact(messageText(value));
    } catch {
      message = '[unprintable]';
    }
    const entry: LogEntry = { ts: this.now(), level, message };
    this.entries.push(entry);
    this.pushed++;
    if (this.entries.length > this.limit) this.entries.splice(0, this.entries.length - this.limit);
    if (echo) {
      try {
        this.echo(level, lineOf(entry));
      } catch {
        // echo is best effort
      }
    }
    return entry;
  }

  text(): string {
    return this.entries.map(lineOf).join('\n');
  }

  stats(): LogStats {
    const n = this.entries.length;
    return {
      entries: n,
      oldestTs: n ? this.entries[0].ts : 0,
      newestTs: n ? this.entries[n - 1].ts : 0,
    };
  }

  all(): readonly LogEntry[] {
    return this.entries;
  }

  prepend(list: LogEntry[]): void {
    this.entries = [...list, ...this.entries];
    if (this.entries.length > this.limit) this.entries.splice(0, this.entries.length - this.limit);
  }

  flushTail(): void {
    const n = this.entries.length;
    if (n === 0 || this.pushed === this.persistedAt) return;
    const tail: LogEntry[] = [];
    for (let i = n - 1; i >= 0 && tail.length < tailMax; i--) {
      const e = this.entries[i];
      if (tailSkipPrefixes.some((p) => e.message.startsWith(p))) continue;
      const message =
        e.message.length > tailMessageMax ? e.message.slice(0, tailMessageMax) + '…' : e.message;
      tail.push({ ts: e.ts, level: e.level, message });
    }
    tail.reverse();
    writeLocal(tailKey, JSON.stringify(tail));
    removeLocal(tailCleanKey);
    this.persistedAt = this.pushed;
  }

  // The page is going away on purpose: its last lines are saved and the next start is told
  // that this run ended cleanly.
  markCleanExit(): void {
    this.flushTail();
    writeLocal(tailCleanKey, '1');
  }

  restorePreviousRun(): void {
    const tailText = readLocal(tailKey);
    const clean = readLocal(tailCleanKey);
    removeLocal(tailCleanKey);
    if (clean === '1' || tailText === null) return;
    try {
      const parsed: unknown = JSON.parse(tailText);
      if (!Array.isArray(parsed) || parsed.length === 0) return;
      const restored: LogEntry[] = parsed
        .filter(
          (e): e is LogEntry =>
            !!e && typeof e === 'object' && typeof (e as LogEntry).message === 'string',
        )
        .map((e) => ({
          ts: Number(e.ts) || 0,
          level: e.level === 'WARN' || e.level === 'ERROR' ? e.level : 'INFO',
          message: '[previous run] ' + e.message,
        }));
      if (restored.length === 0) return;
      this.prepend(restored);
      this.push('WARN', {
        'previous run did not exit cleanly — its last log lines are above': {
          lines: restored.length,
          lastAt: new Date(restored[restored.length - 1].ts).toISOString(),
        },
      });
    } catch {
      // a corrupt tail is ignored
    }
  }
}

const originalConsole = {
  log: console.log.bind(console),
  warn: console.warn.bind(console),
  error: console.error.bind(console),
};

export const logRing: LogRing = new LogRing({
  echo: (level, line) => {
    if (level === 'ERROR') originalConsole.error(line);
    else if (level === 'WARN') originalConsole.warn(line);
    else originalConsole.log(line);
  },
});

setSecureStoreNoticeSink((event, detail) => logRing.push('INFO', { [event]: detail }));

export function log(level: LogLevel, value: unknown): void {
  logRing.push(level, value);
}
export const info = (value: unknown) => log('INFO', value);
export const warn = (value: unknown) => log('WARN', value);
export const error = (value: unknown) => log('ERROR', value);
export const logText = () => logRing.text();
export const logStats = () => logRing.stats();
export const flushTail = () => logRing.flushTail();

function rejectionDetail(reason: unknown): unknown {
  if (reason && typeof reason === 'object' && ('message' in reason || 'name' in reason)) {
    const r = reason as { name?: unknown; message?: unknown; stack?: unknown };
    const stack =
      typeof r.stack === 'string' ? r.stack.split('\n').slice(0, 4).join(' | ') : undefined;
    return { ...(reason as object), name: r.name, message: r.message, stack };
  }
  return reason;
}

const installState = { installed: false };

export function installLogging(target: Window = window): void {
  if (installState.installed) return;
  installState.installed = true;
  target.addEventListener('error', (ev: ErrorEvent) => {
    logRing.push('ERROR', {
      'uncaught error': ev.message,
      source: `${ev.filename}:${ev.lineno}:${ev.colno}`,
    });
  });
  target.addEventListener('unhandledrejection', (ev: PromiseRejectionEvent) => {
    logRing.push('ERROR', { 'unhandled promise rejection': rejectionDetail(ev.reason) });
  });
  const wrap = (name: 'warn' | 'error', level: LogLevel) => {
    const inner = console[name];
    console[name] = (...args: unknown[]) => {
      try {
        logRing.push(level, `console.${name} | ` + args.map(messageText).join(' '), false);
      } catch {
        // logging never throws
      }
      inner.apply(console, args);
    };
  };
  wrap('error', 'ERROR');
  wrap('warn', 'WARN');
  logRing.push('INFO', { 'app logging started': { maxEntries } });
  logRing.restorePreviousRun();
  target.setInterval(() => logRing.flushTail(), 3000);
  // The desktop shell runs the page's unload handlers before it closes the window; a reload
  // runs them too. pagehide covers a close that skips beforeunload.
  target.addEventListener('beforeunload', () => logRing.markCleanExit());
  target.addEventListener('pagehide', () => logRing.markCleanExit());
}

export interface DownloadResult {
  ok: boolean;
  path?: string;
  via?: 'native' | 'browser';
  error?: string;
}

export type LogMetadata = Record<string, string>;

let metadataSource: () => LogMetadata = () => ({});

// The export carries configuration and user fields owned by layers above this one.
export function setLogMetadataSource(source: () => LogMetadata): void {
  metadataSource = source;
}

export function fallbackLogName(now: Date): string {
  return (
    `Desktop_${now.getFullYear()}_${pad(now.getMonth() + 1)}_${pad(now.getDate())}_` +
    `${pad(now.getHours())}${pad(now.getMinutes())}${pad(now.getSeconds())}.log`
  );
}

function browserDownload(name: string, text: string): void {
  const blob = new Blob([text], { type: 'text/plain;charset=utf-8' });
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

export async function downloadLogs(now: () => Date = () => new Date()): Promise<DownloadResult> {
  const text = logText();
  info({ 'downloadLogs start': { length: text.length } });
  if (text.length === 0) return { ok: false, error: 'No logs yet' };
  const stats = logStats();
  const iso = (ts: number) => (ts ? new Date(ts).toISOString() : '');
  const metadata: LogMetadata = {
    entry_count: String(stats.entries),
    oldest_ts: iso(stats.oldestTs),
    newest_ts: iso(stats.newestTs),
    user_agent: typeof navigator !== 'undefined' ? navigator.userAgent : '',
    ...metadataSource(),
  };
  if (hasNative('SaveLogs')) {
    try {
      const path = await callNative('SaveLogs', text, metadata);
      if (path) {
        info({ 'logs saved': { path } });
        return { ok: true, path, via: 'native' };
      }
      info('SaveLogs returned empty path — falling back to browser download');
    } catch (err) {
      log('ERROR', { 'SaveLogs error': String(err instanceof Error ? err.message : err) });
    }
  }
  try {
    const name = fallbackLogName(now());
    browserDownload(name, text);
    info({ 'logs downloaded via browser fallback': { name } });
    return { ok: true, path: name, via: 'browser' };
  } catch (err) {
    const message = err instanceof Error ? err.message : String(err);
    log('ERROR', { 'browser download fallback failed': message });
    return { ok: false, error: message };
  }
}
