import { act, cleanup, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createRootStore } from '../../core/stores/root';
import type { Connection, LazyConnection } from '../../link/connection';
import { createLink, type Link } from '../../link/link';
import { ConnectionProvider } from '../../link/useDevice';
import { renderWithStores } from '../../testing/stores';
import { ApplianceFrame } from './ApplianceFrame';
import { linkPollMs } from './useAppliance';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const waiting = 'Waiting for the appliance to come back online…';

// The link as the frame samples it: which appliance the manager serves, in which state, and
// whether a LAN session or an open data channel carries requests.
function rig(initial: {
  serving: string | null;
  state: string;
  channelOpen: boolean;
  lan: string | null;
}) {
  const link: Link = createLink();
  const m = { ...initial };
  vi.spyOn(link.localConnection, 'isActiveFor').mockImplementation((uuid) => uuid === m.lan);
  const webRTC = {
    get deviceUuid() {
      return m.serving;
    },
    get state() {
      return m.state;
    },
    get channelReady() {
      return (m.serving !== null && m.lan === m.serving) || m.channelOpen;
    },
    apiRequest: vi.fn(),
  };
  const device = { reconnect: vi.fn(), onlineChanged: vi.fn(), listChanged: vi.fn() };
  const connection: LazyConnection = {
    started: true,
    get: () => ({ webRTC, openDevice: () => device }) as unknown as Connection,
  };
  const root = createRootStore();
  root.devicesStore.setDevices([{ uuid: 'd1', name: 'Depot', is_online: true }]);
  root.currentDeviceStore.setCurrentDevice('d1');
  renderWithStores(
    <ConnectionProvider connection={connection}>
      <ApplianceFrame>{(api) => <p>content online={String(api.online)}</p>}</ApplianceFrame>
    </ConnectionProvider>,
    { root, link },
  );
  const tick = () =>
    act(async () => {
      await vi.advanceTimersByTimeAsync(linkPollMs + 1);
    });
  return { m, tick };
}

describe('the appliance frame', () => {
  it.each([
    ['a LAN session while a cloud attempt is still offering', 'offering', false, 'd1', true],
    ['an open data channel', 'pc-connected', true, null, true],
    ['an answer without an open channel yet', 'answered', false, null, false],
    ['a cloud attempt that failed, no LAN session', 'pc-failed', false, null, false],
    ['a LAN session to another appliance', 'offering', false, 'd2', false],
  ] as const)('%s: content shown %s', async (_, state, channelOpen, lan, shown) => {
    const { tick } = rig({ serving: 'd1', state, channelOpen, lan });
    await tick();
    expect(screen.queryByText('content online=true') !== null).toBe(shown);
    expect(screen.queryByText(waiting) !== null).toBe(!shown);
  });

  it('shows nothing for an appliance the link is not serving', async () => {
    const { tick } = rig({ serving: 'd2', state: 'pc-connected', channelOpen: true, lan: 'd2' });
    await tick();
    expect(screen.queryByText(/content/)).toBeNull();
    expect(screen.getByText(waiting)).toBeTruthy();
  });

  it('keeps the content through a drop, with the notice on top, and clears it on return', async () => {
    const { m, tick } = rig({ serving: 'd1', state: 'offering', channelOpen: false, lan: null });
    await tick();
    expect(screen.queryByText(/content/)).toBeNull();
    m.lan = 'd1';
    await tick();
    expect(screen.getByText('content online=true')).toBeTruthy();
    m.lan = null;
    await tick();
    expect(screen.getByText('content online=false')).toBeTruthy();
    expect(screen.getByRole('status').textContent).toContain(waiting);
    m.lan = 'd1';
    await tick();
    expect(screen.getByText('content online=true')).toBeTruthy();
    expect(screen.queryByText(waiting)).toBeNull();
  });
});
