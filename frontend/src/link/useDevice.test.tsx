import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { RootStoreProvider } from '../core/stores/context';
import { createRootStore } from '../core/stores/root';
import type { Connection, LazyConnection } from './connection';
import { ConnectionProvider, useDevice } from './useDevice';

afterEach(() => cleanup());

function rig() {
  const root = createRootStore();
  root.devicesStore.setDevices([{ uuid: 'd1', name: 'Gate', is_online: false }]);
  const device = {
    reconnect: vi.fn(() => Promise.resolve()),
    onlineChanged: vi.fn(() => Promise.resolve()),
    listChanged: vi.fn(),
  };
  const openDevice = vi.fn(() => device);
  const connection: LazyConnection = {
    started: true,
    get: () => ({ openDevice }) as unknown as Connection,
  };
  let screen: { reconnect(): Promise<void> } | null = null;
  function Screen({ uuid }: { uuid: string }) {
    screen = useDevice(uuid);
    return null;
  }
  const ui = (uuid: string) => (
    <RootStoreProvider root={root}>
      <ConnectionProvider connection={connection}>
        <Screen uuid={uuid} />
      </ConnectionProvider>
    </RootStoreProvider>
  );
  const view = render(ui('d1'));
  return { root, device, openDevice, ui, view, screen: () => screen! };
}

describe('useDevice', () => {
  it('opens the appliance on mount and again when the screen switches appliance', () => {
    const r = rig();
    expect(r.openDevice.mock.calls).toEqual([['d1']]);
    r.view.rerender(r.ui('d1'));
    expect(r.openDevice).toHaveBeenCalledTimes(1);
    r.view.rerender(r.ui('d2'));
    expect(r.openDevice.mock.calls).toEqual([['d1'], ['d2']]);
  });

  it('reports the appliance coming online and every change of the list; retry reconnects', async () => {
    const r = rig();
    act(() => r.root.devicesStore.updateDeviceStatus({ uuid: 'd1', is_online: true }));
    expect(r.device.onlineChanged.mock.calls).toEqual([[false, true]]);
    expect(r.device.listChanged).toHaveBeenCalledTimes(1);
    act(() => r.root.devicesStore.setDevices([]));
    expect(r.device.onlineChanged.mock.calls).toEqual([
      [false, true],
      [true, false],
    ]);
    expect(r.device.listChanged).toHaveBeenCalledTimes(2);
    await r.screen().reconnect();
    expect(r.device.reconnect).toHaveBeenCalledTimes(1);
  });

  it('an unmounted screen hears nothing more', () => {
    const r = rig();
    r.view.unmount();
    act(() => r.root.devicesStore.updateDeviceStatus({ uuid: 'd1', is_online: true }));
    expect(r.device.onlineChanged).not.toHaveBeenCalled();
    expect(r.device.listChanged).not.toHaveBeenCalled();
  });
});
