import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ApplianceReply } from '../../link/applianceReply';
import { renderWithStores } from '../../testing/stores';
import type { ApplianceHandle } from '../applianceFrame/useAppliance';
import { WifiList } from './WifiScreen';

const reply = (status: number, data: unknown = {}): ApplianceReply => ({
  status,
  data,
  text: JSON.stringify(data),
  bytes: null,
  headers: {},
});

beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

// An appliance joined to "Office" that answers a disconnect with `result`.
function appliance(disconnectResult: boolean) {
  const posts: [string, unknown][] = [];
  const request = vi.fn(async (method: string, path: string, body?: unknown) => {
    if (method === 'POST') {
      posts.push([path, body]);
      return reply(200, { result: disconnectResult });
    }
    if (path.startsWith('/api/network/wifi/'))
      return reply(200, [
        { ssid: 'Office', bssid: 'b1', signal_level: -50, encrypted: true, connected: true },
        { ssid: '', bssid: 'b2', signal_level: -70, encrypted: true },
      ]);
    return reply(200, {
      interfaces: [{ code: 'wlan0', type: 'wifi', ip: '10.0.0.9', ssid: 'Office' }],
    });
  });
  const api: ApplianceHandle = { uuid: 'u1', request, online: true, lan: true };
  return { api, posts, request };
}

describe('Wi-Fi networks', () => {
  it('arms disconnect for five seconds, then returns to its label', async () => {
    const { api, posts } = appliance(true);
    renderWithStores(<WifiList api={api} code="wlan0" />);
    fireEvent.click(await screen.findByRole('button', { name: 'Disconnect' }));
    expect(screen.getByRole('button', { name: 'Click again to confirm' })).toBeTruthy();
    await act(async () => {
      vi.advanceTimersByTime(5001);
    });
    expect(screen.getByRole('button', { name: 'Disconnect' })).toBeTruthy();
    expect(posts).toEqual([]);
  });

  it('a refused disconnect says so and does not start reconfiguring', async () => {
    const { api, posts } = appliance(false);
    const { root } = renderWithStores(<WifiList api={api} code="wlan0" />);
    fireEvent.click(await screen.findByRole('button', { name: 'Disconnect' }));
    fireEvent.click(screen.getByRole('button', { name: 'Click again to confirm' }));
    await waitFor(() =>
      expect(root.toastStore.current?.text).toBe('The appliance refused to leave this network.'),
    );
    expect(posts).toEqual([['/api/network/wifi/disconnect/', { code: 'wlan0' }]]);
    expect(screen.queryByText(/reconfiguring its Wi-Fi/)).toBeNull();
  });

  it('a disconnect starts reconfiguring until a rescan answers', async () => {
    const { api, request } = appliance(true);
    renderWithStores(<WifiList api={api} code="wlan0" />);
    fireEvent.click(await screen.findByRole('button', { name: 'Disconnect' }));
    fireEvent.click(screen.getByRole('button', { name: 'Click again to confirm' }));
    await screen.findByText(/reconfiguring its Wi-Fi/);
    const scans = () =>
      request.mock.calls.filter(([m, p]) => m === 'GET' && p.includes('/wifi/')).length;
    const before = scans();
    await act(async () => {
      vi.advanceTimersByTime(10_001);
    });
    await waitFor(() => expect(screen.queryByText(/reconfiguring its Wi-Fi/)).toBeNull());
    expect(scans()).toBe(before + 1);
  });

  it('a hidden network needs its name, at most 32 characters', async () => {
    const { api, posts } = appliance(true);
    const { root } = renderWithStores(<WifiList api={api} code="wlan0" />);
    fireEvent.click(await screen.findByRole('button', { name: 'Connect' }));
    const name = screen.getByLabelText('Network name (SSID)') as HTMLInputElement;
    expect(name.maxLength).toBe(32);
    fireEvent.change(screen.getByLabelText('Wi-Fi password'), { target: { value: 'secret-key' } });
    fireEvent.click(screen.getAllByRole('button', { name: 'Connect' }).at(-1)!);
    await waitFor(() =>
      expect(root.toastStore.current?.text).toBe('Type the name of the hidden network.'),
    );
    expect(posts).toEqual([]);
    fireEvent.change(name, { target: { value: ' Lab ' } });
    fireEvent.click(screen.getAllByRole('button', { name: 'Connect' }).at(-1)!);
    await waitFor(() => expect(posts).toHaveLength(1));
    expect(posts[0]).toEqual([
      '/api/network/wifi/connect/',
      { code: 'wlan0', dhcp: true, ssid: 'Lab', bssid: 'b2', primary: true, key: 'secret-key' },
    ]);
  });
});
