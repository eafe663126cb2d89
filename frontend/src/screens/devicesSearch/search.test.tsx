import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { LocalDevice } from '../../core/native';
import { installNative, removeNative } from '../../testing/nativeStub';
import { renderWithStores } from '../../testing/stores';
import { createLink } from '../../link/link';
import { ByIpPanel } from '../devices/ByIpPanel';
import { SearchScreen } from './SearchScreen';

afterEach(() => {
  cleanup();
  removeNative();
});

const announced = (over: Partial<LocalDevice>): LocalDevice => ({
  name: 'Lobby',
  host: 'sv1.local',
  port: 1883,
  addresses: ['10.0.0.2'],
  txt: { serial: 'SV1' },
  ...over,
});

function renderSearch(
  found: LocalDevice[],
  scan = vi.fn(async () => null as LocalDevice[] | null),
) {
  installNative({ DiscoverLocalDevices: async () => found, ScanSubnet: scan });
  const r = renderWithStores(
    <MemoryRouter initialEntries={['/devices/search']}>
      <Routes>
        <Route path="/devices/search" element={<SearchScreen />} />
        <Route path="/device/:uuid" element={<p>dashboard</p>} />
      </Routes>
    </MemoryRouter>,
  );
  return { ...r, scan };
}

async function searchAndPick(title: string) {
  fireEvent.click(screen.getByRole('button', { name: 'Search this network' }));
  fireEvent.click(await screen.findByText(title, {}, { timeout: 10000 }));
}

describe('device search', () => {
  it('a device announced without an address cannot be picked, and says why', async () => {
    const r = renderSearch([announced({ name: 'Ghost', host: '', addresses: [] })]);
    await searchAndPick('Ghost');
    expect(r.root.toastStore.current?.text).toMatch(/announced no address/);
    expect(screen.queryByRole('dialog')).toBeNull();
  }, 15000);

  it('firmware below the pairing minimum shows the update notice instead of the dialog', async () => {
    renderSearch([announced({ txt: { serial: 'SV1', version: '1.5.9' } })]);
    await searchAndPick('Lobby');
    const dialog = await screen.findByRole('dialog');
    expect(dialog.textContent).toMatch(/Firmware update needed/);
    expect(dialog.textContent).toMatch(/runs firmware 1\.5\.9.*needs firmware 1\.6\.0/);
  }, 15000);

  it('a pre-release of the minimum opens the pairing dialog; a known appliance opens its dashboard', async () => {
    const r = renderSearch([
      announced({ txt: { serial: 'SV1', version: '1.6.0-rc1', device_id: 'Lobby box' } }),
      announced({
        name: 'Office',
        host: 'sv2.local',
        addresses: ['10.0.0.3'],
        txt: { serial: 'sv2' },
      }),
    ]);
    act(() =>
      r.root.devicesStore.setDevices([
        { uuid: 'u2', name: 'Front office', serial_number: 'SV2', is_online: true },
      ]),
    );
    await searchAndPick('Lobby box');
    expect((await screen.findByRole('dialog')).textContent).toMatch(/Link Lobby box/);
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(screen.getByText('In your account')).toBeTruthy();
    fireEvent.click(screen.getByText('Front office'));
    expect(await screen.findByText('dashboard')).toBeTruthy();
  }, 15000);

  it('an empty scan target is refused before anything is scanned', async () => {
    const r = renderSearch([]);
    fireEvent.click(screen.getByRole('button', { name: 'Scan' }));
    expect(r.root.toastStore.current).toMatchObject({
      type: 'danger',
      text: 'Enter an address, a subnet or a range to scan.',
    });
    expect(r.scan).not.toHaveBeenCalled();
  });

  it('a refused target shows the refusal and adds nothing', async () => {
    const r = renderSearch(
      [],
      vi.fn(async () => {
        throw new Error('subnet too large — /22 (1024 addresses) is the maximum');
      }),
    );
    fireEvent.change(screen.getByLabelText('Address, subnet or range'), {
      target: { value: '10.0.0.0/21' },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Scan' }));
    await waitFor(() =>
      expect(r.root.toastStore.current?.text).toBe(
        'subnet too large — /22 (1024 addresses) is the maximum',
      ),
    );
    expect(screen.queryByText('Found on this network')).toBeNull();
  });
});

describe('connect by IP', () => {
  function renderPanel(scan: (target: string, ms: number) => Promise<LocalDevice[] | null>) {
    const ScanSubnet = vi.fn(scan);
    const LocalApiRequest = vi.fn(async () => ({ status: 500, bodyB64: '', headers: null }));
    installNative({ ScanSubnet, LocalApiRequest });
    const link = createLink();
    renderWithStores(
      <ByIpPanel
        devices={[]}
        local={link.localConnection}
        onClose={() => undefined}
        onOpen={() => undefined}
        onPair={() => undefined}
      />,
      { link },
    );
    const check = (address: string) => {
      fireEvent.change(screen.getByLabelText('Appliance address'), { target: { value: address } });
      fireEvent.click(screen.getByRole('button', { name: 'Check' }));
    };
    return { ScanSubnet, LocalApiRequest, check };
  }

  it.each(['192.168.1.256', '192.168.1', '10.0.0.0/24'])(
    '%s is refused without network activity',
    async (address) => {
      const p = renderPanel(async () => null);
      p.check(address);
      expect(await screen.findByText(/Enter an address of four numbers/)).toBeTruthy();
      expect(p.ScanSubnet).not.toHaveBeenCalled();
      expect(p.LocalApiRequest).not.toHaveBeenCalled();
    },
  );

  it('an address where nothing answers is reported unreachable', async () => {
    const p = renderPanel(async () => null);
    p.check('192.168.1.77');
    expect(await screen.findByText(/No appliance answers at 192\.168\.1\.77/)).toBeTruthy();
    expect(p.ScanSubnet).toHaveBeenCalledWith('192.168.1.77', 2500);
  });

  it('an appliance that answers asks for its credentials', async () => {
    const p = renderPanel(async (ip) => [
      announced({ name: `Appliance at ${ip}`, host: ip, addresses: [ip] }),
    ]);
    p.check('192.168.1.78');
    expect(await screen.findByText(/Sign in with an account of this appliance/)).toBeTruthy();
    expect(p.LocalApiRequest).not.toHaveBeenCalled();
  });
});
