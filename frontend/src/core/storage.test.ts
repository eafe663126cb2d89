import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  createSecureStore,
  memoryBackend,
  SecureStore,
  setSecureStoreNoticeSink,
  type SecureBackend,
} from './storage';
import { fakeSecrets, installNative, removeNative } from '../testing/nativeStub';

beforeEach(() => {
  localStorage.clear();
  removeNative();
});

function nativeLike(values: Map<string, string>): SecureBackend {
  return {
    get: async (k) => values.get(k) ?? null,
    set: async (k, v) => {
      values.set(k, v);
    },
    remove: async (k) => {
      values.delete(k);
    },
    name: async () => 'secret-service',
  };
}

describe('secure store', () => {
  it('moves clear-text "secure:" keys into the credential store and deletes them', async () => {
    localStorage.setItem('secure:refreshToken', 'R-old');
    localStorage.setItem('secure:accessToken', 'A-old');
    localStorage.setItem('other', 'kept');
    const values = new Map<string, string>();
    const notices = vi.fn();
    const store = new SecureStore(nativeLike(values), notices);
    expect(await store.read('refreshToken')).toBe('R-old');
    expect(Object.fromEntries(values)).toEqual({ refreshToken: 'R-old', accessToken: 'A-old' });
    expect(Object.keys(localStorage).filter((k) => k.startsWith('secure:'))).toEqual([]);
    expect(localStorage.getItem('other')).toBe('kept');
    expect(notices).toHaveBeenCalledWith('secure store migrated', { keys: 2, moved: 2 });
  });

  it('deletes the clear-text copy even when the credential store refuses it', async () => {
    localStorage.setItem('secure:refreshToken', 'R-old');
    const failing: SecureBackend = {
      ...memoryBackend(),
      set: async () => Promise.reject(new Error('locked')),
    };
    const store = new SecureStore(failing, () => undefined);
    await store.read('x');
    expect(localStorage.getItem('secure:refreshToken')).toBeNull();
  });

  it('never writes secret values to local storage and clears every key it wrote', async () => {
    const values = new Map<string, string>();
    const store = new SecureStore(nativeLike(values));
    await store.save('accessToken', 'A1');
    await store.save('localConn:token:dev', 'T1');
    const stored = Object.values({ ...localStorage }).join('|');
    expect(stored).not.toContain('A1');
    expect(stored).not.toContain('T1');
    await store.clear();
    expect(values.size).toBe(0);
    expect(localStorage.length).toBe(0);
  });

  it('the store uses the native binding when present', async () => {
    const secrets = fakeSecrets();
    installNative(secrets.impl);
    const secureStore = createSecureStore();
    await secureStore.save('refreshToken', 'R9');
    expect(secrets.values.get('refreshToken')).toBe('R9');
    expect(await secureStore.backendName()).toBe('secret-service');
  });

  it('without a native store it keeps secrets in memory only and says so once', async () => {
    const notices = vi.fn();
    setSecureStoreNoticeSink(notices);
    const secureStore = createSecureStore();
    await secureStore.save('refreshToken', 'R1');
    await secureStore.save('accessToken', 'A1');
    expect(await secureStore.read('refreshToken')).toBe('R1');
    expect(await secureStore.backendName()).toBe('memory');
    expect(JSON.stringify({ ...localStorage })).not.toContain('R1');
    expect(notices).toHaveBeenCalledTimes(1);
  });
});
