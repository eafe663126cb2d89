// Page-wide instances survive a second evaluation of their module (hot reload, duplicated
// chunks): the first instance created in this page is the one everybody shares.
const registryKey = '__lumenoSingletons';

export function singleton<T>(name: string, create: () => T): T {
  const g = globalThis as unknown as Record<string, Map<string, unknown> | undefined>;
  let registry = g[registryKey];
  if (!registry) {
    registry = new Map();
    g[registryKey] = registry;
  }
  if (!registry.has(name)) registry.set(name, create());
  return registry.get(name) as T;
}
