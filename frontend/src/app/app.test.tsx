import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { DevicesStore } from '../core/stores/devices';
import { createRootStore, type RootStore } from '../core/stores/root';
import { createConnection, type LazyConnection } from '../link/connection';
import { createLink, type Link } from '../link/link';
import { connectionHooks } from './connectionHooks';
import { createLiveRuntime } from '../media/live/runtime';
import { fakeSecrets, installNative } from '../testing/nativeStub';
import { App } from './App';
import { prepare } from './bootstrap';
import { screens } from './routes';
import { autoPickStartupDevice, deviceListOf } from './startupPick';

type Reply = { status: number; body: string };

function boot(opts: { refresh?: string; token?: () => Reply; devices?: unknown[] } = {}) {
  const secrets = fakeSecrets();
  if (opts.refresh) secrets.values.set('refreshToken', opts.refresh);
  const apiCalls: string[] = [];
  installNative({
    ...secrets.impl,
    GetEnv: async () => ({ URL: 'https://cloud.test/api/', KEYCLOAK_URL: 'https://id.test/' }),
    KeycloakTokenRequest: async () =>
      opts.token ? opts.token() : { status: 400, body: '{"error":"invalid_grant"}' },
    KeycloakUserInfo: async () => ({ status: 200, body: '{"given_name":"Ana"}' }),
    KeycloakLogout: async () => ({ status: 204, body: '' }),
    ApiRequest: async (_m: string, url: string) => {
      apiCalls.push(url);
      return { status: 200, body: JSON.stringify(opts.devices ?? []) };
    },
  });
  prepare(root, link);
  const live = createLiveRuntime(root, link, connection);
  render(<App root={root} link={link} connection={connection} live={live} />);
  return { secrets: secrets.values, apiCalls };
}

const path = () => window.location.hash.replace(/^#/, '');
const tokens = () => ({
  status: 200,
  body: '{"access_token":"A","refresh_token":"R2","expires_in":300}',
});

// The screens' chunks load once up front, so a slow first import cannot eat a query's wait.
beforeAll(() => Promise.all(Object.values(screens).map((s) => s.preload())));

let root: RootStore;
let link: Link;
let connection: LazyConnection;
beforeEach(() => {
  localStorage.clear();
  root = createRootStore();
  link = createLink();
  connection = createConnection(root, link, connectionHooks(root));
  window.location.hash = '';
});
afterEach(() => cleanup());

describe('start-up and routes', () => {
  it('a rejected saved session leaves the user on /login with both tokens gone and no message', async () => {
    window.location.hash = '#/network/wifi/wlan0';
    const t = boot({ refresh: 'R-revoked' });
    await screen.findByRole('button', { name: /Log In/ });
    expect(path()).toBe('/login');
    expect(t.secrets.size).toBe(0);
    expect(
      screen
        .getAllByRole('alert')
        .map((a) => a.textContent)
        .join(''),
    ).toBe('');
  });

  it('an unreachable identity server keeps the saved tokens', async () => {
    const t = boot({ refresh: 'R1', token: () => ({ status: 0, body: 'connection refused' }) });
    await screen.findByRole('button', { name: /Log In/ });
    expect(t.secrets.get('refreshToken')).toBe('R1');
  });

  it('signing in on /login lands on /devices without the start-up pick navigating', async () => {
    window.location.hash = '#/network/wifi/wlan0';
    boot({ token: tokens, devices: [{ uuid: 'd1', name: 'Gate', is_online: true }] });
    await screen.findByRole('button', { name: /Log In/ });
    fireEvent.change(screen.getByPlaceholderText('Enter Email'), { target: { value: 'ana' } });
    fireEvent.change(screen.getByPlaceholderText('Enter password'), { target: { value: 'pw' } });
    fireEvent.click(screen.getByRole('button', { name: /Log In/ }));
    await waitFor(() => expect(path()).toBe('/devices'));
    await waitFor(() => expect(root.devicesStore.devices).toHaveLength(1));
    expect(path()).toBe('/devices');
    expect(screen.getByRole('navigation', { name: 'Main' })).toBeTruthy();
    // Signed in with a list of appliances, but no screen asked for one: nothing opened.
    expect(connection.started).toBe(false);
  });

  it('reloading on /devices with a restorable session and a favourite opens its dashboard', async () => {
    window.location.hash = '#/devices';
    localStorage.setItem('favoriteDeviceUuid', 'fav');
    await root.devicesStore.loadPersisted();
    const t = boot({
      refresh: 'R1',
      token: tokens,
      devices: [
        { uuid: 'other', name: 'A', is_online: true },
        { uuid: 'fav', name: 'B', is_online: false },
      ],
    });
    await waitFor(() => expect(path()).toBe('/device/fav'));
    // The list on /devices asks too while the pick is under way. The feed connection of the
    // other appliance, which opens beside the dashboard, may ask for the ICE list; nothing else
    // is asked.
    const asked = new Set(t.apiCalls);
    asked.delete('https://cloud.test/api/servers/');
    expect(asked).toEqual(new Set(['https://cloud.test/api/devices/']));
    expect(t.secrets.get('refreshToken')).toBe('R2');
    // The favourite is offline: its dashboard says so and offers a retry.
    expect(await screen.findByText('B is offline')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Retry' })).toBeTruthy();
  });

  it('after the start-up pick the user can go back to the list and stay there', async () => {
    window.location.hash = '#/devices';
    boot({ refresh: 'R1', token: tokens, devices: [{ uuid: 'one', name: 'A', is_online: true }] });
    await waitFor(() => expect(path()).toBe('/device/one'));
    await act(async () => {
      window.location.hash = '#/devices';
    });
    expect(await screen.findByText('My Appliances')).toBeTruthy();
    expect(path()).toBe('/devices');
  });

  it('unknown signed-in paths go to /devices; signing out returns to /login', async () => {
    window.location.hash = '#/nowhere';
    boot({ refresh: 'R1', token: tokens });
    await waitFor(() => expect(path()).toBe('/devices'));
    await act(async () => link.session.signOut());
    await waitFor(() => expect(path()).toBe('/login'));
  });
});

describe('start-up appliance pick', () => {
  it('logs and swallows a failing appliance list', async () => {
    const replace = vi.fn();
    await autoPickStartupDevice({
      store: root.devicesStore,
      fetchDevices: () => Promise.reject(new Error('offline')),
      mountPath: '/devices',
      currentPath: () => '/devices',
      replace,
    });
    expect(replace).not.toHaveBeenCalled();
  });

  it('does not pull the user back when they moved on while the list loaded', async () => {
    const replace = vi.fn();
    const store = new DevicesStore();
    await autoPickStartupDevice({
      store,
      fetchDevices: async () => [{ uuid: 'd1', name: 'Gate', is_online: true }],
      mountPath: '/',
      currentPath: () => '/profile',
      replace,
    });
    expect(replace).not.toHaveBeenCalled();
    await autoPickStartupDevice({
      store,
      fetchDevices: async () => [],
      mountPath: '/',
      currentPath: () => '/',
      replace,
    });
    expect(replace).toHaveBeenCalledWith('/device/d1');
  });

  it('reads bare lists and result pages', () => {
    expect(deviceListOf([{ uuid: 'a' }, { name: 'no uuid' }])).toEqual([{ uuid: 'a' }]);
    expect(deviceListOf({ results: [{ uuid: 'b' }], next: null })).toEqual([{ uuid: 'b' }]);
    expect(deviceListOf('nonsense')).toEqual([]);
  });
});
