import { debugHooksBound } from '../core/native';
import { logRing } from '../core/log';
import type { RootStore } from '../core/stores/root';
import type { LazyConnection } from '../link/connection';
import type { Link } from '../link/link';

export interface TestHooks {
  root: RootStore;
  link: Link;
  logRing: typeof logRing;
  connection?: LazyConnection;
}

// The end-to-end tests reach the page's stores and log through this, and only when the native
// side runs with its test hooks bound; a normal start exposes nothing.
export function exposeTestHooks(
  root: RootStore,
  link: Link,
  target: Window = window,
  connection?: LazyConnection,
): void {
  if (!debugHooksBound()) return;
  (target as unknown as { __lumenoTest?: TestHooks }).__lumenoTest = {
    root,
    link,
    logRing,
    ...(connection ? { connection } : {}),
  };
}
