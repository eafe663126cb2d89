import type { NativeApp } from '../core/native';

type Impl = Partial<{ [K in keyof NativeApp]: (...args: Parameters<NativeApp[K]>) => unknown }>;

// Installs a fake desktop binding; methods left out behave as unbound.
export function installNative(impl: Impl): void {
  (window as unknown as { lumeno: unknown }).lumeno = {
    App: impl,
    EventsOn: () => () => undefined,
  };
}

export function removeNative(): void {
  delete (window as unknown as { lumeno?: unknown }).lumeno;
}

// A credential store held by the fake binding.
export function fakeSecrets(): { values: Map<string, string>; impl: Impl } {
  const values = new Map<string, string>();
  return {
    values,
    impl: {
      SecureStoreGet: async (k: string) => values.get(k) ?? null,
      SecureStoreSet: async (k: string, v: string) => {
        values.set(k, v);
      },
      SecureStoreDelete: async (k: string) => {
        values.delete(k);
      },
      SecureStoreBackend: async () => 'secret-service' as const,
    },
  };
}
