import { describe, expect, it } from 'vitest';
import { createRootStore } from '../core/stores/root';
import { devicesPort } from './devicesPort';

function rig() {
  const root = createRootStore();
  root.devicesStore.setDevices([
    { uuid: 'on', name: 'A', is_online: true },
    { uuid: 'off', name: 'B', is_online: false },
  ]);
  const port = devicesPort(root.devicesStore, root.currentDeviceStore);
  return { port, current: root.currentDeviceStore, devices: root.devicesStore };
}

describe("the manager's view of the device stores", () => {
  it.each([
    ['online in the list', 'on', false],
    ['offline in the list', 'off', true],
    ['not in the list (nothing says it is offline)', 'unknown', false],
  ])('an appliance %s', (_n, uuid, offline) => {
    expect(rig().port.isOffline(uuid)).toBe(offline);
  });

  it.each([
    ['the appliance on screen', 'on', true],
    ['one the user already left', 'off', false],
  ])('loading and error flags reported for %s', (_n, uuid, lands) => {
    const { port, current } = rig();
    port.setCurrentDevice('on');
    port.setLoading(uuid, true);
    port.setFailed(uuid, true);
    expect([current.deviceLoading, current.deviceError]).toEqual([lands, lands]);
  });

  it('an epoch advance drops a camera list still on its way from before', () => {
    const { port, current } = rig();
    port.setCurrentDevice('on');
    const before = port.deviceEpoch;
    port.advanceEpoch();
    expect(port.deviceEpoch).toBe(before + 1);
    port.setCameras([{ id: 1 }], before, 'on');
    expect(current.cameras).toEqual([]);
    port.setCameras([{ id: 2 }], port.deviceEpoch, 'on');
    expect(port.cameras).toEqual([{ id: 2 }]);
    expect(current.camerasFetched).toBe(true);
  });

  it('a list from the cache is shown but not taken as fetched; each appliance keeps its own', () => {
    const { port, current } = rig();
    port.cacheCameras('on', [{ id: 1 }]);
    port.cacheCameras('off', [{ id: 'x' }]);
    port.setCamerasFromCache(port.cachedCameras('on'));
    expect([current.cameras, current.camerasFetched]).toEqual([[{ id: 1 }], false]);
    expect(port.cachedCameras('off')).toEqual([{ id: 'x' }]);
    expect(port.cachedCameras('none')).toEqual([]);
  });

  it('muting and the last connected appliance come from the account list', () => {
    const { port, devices } = rig();
    devices.toggleDeviceMuted('off');
    expect([port.isMuted('off'), port.isMuted('on')]).toEqual([true, false]);
    port.setLastConnected('on');
    expect(devices.lastConnectedDeviceUuid).toBe('on');
  });
});
