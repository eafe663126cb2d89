import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { t } from '../core/i18n';
import { createRootStore, type RootStore } from '../core/stores/root';
import { memoryBackend, SecureStore } from '../core/storage';
import { fakeHooks } from '../testing/managerFakes';
import { FakeSocket, fakeJwt } from '../testing/linkFakes';
import { createConnection, type Connection, type LazyConnection } from './connection';
import { createLink, type Link } from './link';

const ann = fakeJwt({ sub: 'ann', jti: 'a1' });
let root: RootStore;
let link: Link;
let hooks: ReturnType<typeof fakeHooks>;
let lazy: LazyConnection;
let made: Connection | null;

beforeEach(async () => {
  FakeSocket.made = [];
  root = createRootStore();
  link = createLink({ secureStore: new SecureStore(memoryBackend()) });
  link.envStore.set({ ...link.envStore.config, URL_WSS: 'wss://cloud.test/ws/' });
  await link.tokens.write('accessToken', ann);
  hooks = fakeHooks();
  // This engine (the test page) has no WebRTC: appliances are reached on the LAN or not at all.
  lazy = createConnection(root, link, hooks, { WebSocket: FakeSocket });
  made = null;
});

afterEach(() => {
  made?.webRTC.teardown();
  made?.webSocketApp.teardown();
});

const start = (): Connection => (made = lazy.get());

describe('the page connection', () => {
  it('is made on first use only, and once', () => {
    expect(lazy.started).toBe(false);
    const first = start();
    expect(lazy.started).toBe(true);
    expect(lazy.get()).toBe(first);
    expect(FakeSocket.made).toHaveLength(0);
    expect(first.webRTC.state).toBe('idle');
  });

  it("an appliance screen opens the socket with the account's token and connects to it", async () => {
    const c = start();
    c.openDevice('dev-1');
    await vi.waitFor(() => expect(c.webRTC.state).toBe('error'));
    expect(FakeSocket.made.map((s) => s.url)).toEqual([
      `wss://cloud.test/ws/app_user/?token=${ann}`,
    ]);
    expect(c.webRTC.deviceUuid).toBe('dev-1');
    expect(c.webRTC.lastError).toBe(t('dash_no_webrtc'));
    expect(root.currentDeviceStore.currentDeviceUuid).toBe('dev-1');
    expect(root.currentDeviceStore.deviceError).toBe(true);
    expect(hooks.resetApplianceStores).toHaveBeenCalledTimes(1);
  });

  it('appliance status pushes on the socket update the account list', async () => {
    root.devicesStore.setDevices([{ uuid: 'dev-1', name: 'Gate', is_online: true }]);
    const c = start();
    c.openDevice('dev-1');
    await vi.waitFor(() => expect(FakeSocket.made).toHaveLength(1));
    FakeSocket.last().serverOpen();
    FakeSocket.last().push({ type: 'device_status', data: { uuid: 'dev-1', is_online: false } });
    expect(root.devicesStore.find('dev-1')?.is_online).toBe(false);
  });

  it('signing out closes the socket and disconnects the manager', async () => {
    const c = start();
    c.openDevice('dev-1');
    await vi.waitFor(() => expect(FakeSocket.made).toHaveLength(1));
    FakeSocket.last().serverOpen();
    await vi.waitFor(() => expect(c.webRTC.deviceUuid).toBe('dev-1'));
    await link.session.signOut();
    expect(FakeSocket.last().closedByPage).toBe(true);
    expect([c.webSocketApp.state, c.webSocketApp.wantsConnection]).toEqual(['idle', false]);
    expect([c.webRTC.state, c.webRTC.deviceUuid]).toEqual(['idle', null]);
    expect(root.currentDeviceStore.currentDeviceUuid).toBeNull();
  });
});
