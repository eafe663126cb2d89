import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';
import { createRootStore } from '../../core/stores/root';
import { createConnection } from '../../link/connection';
import { createLink } from '../../link/link';
import { ConnectionProvider } from '../../link/useDevice';
import { connectionHooks } from '../../app/connectionHooks';
import { fakeSecrets, installNative, removeNative } from '../../testing/nativeStub';
import { renderWithStores } from '../../testing/stores';
import { DevicesScreen } from './DevicesScreen';

afterEach(() => {
  cleanup();
  removeNative();
  localStorage.clear();
});

type Call = { method: string; url: string; body: string };
type Answer = { status: number; body: unknown };

const office = {
  uuid: 'aaaa-1111-2222-3333',
  name: 'Front office',
  serial_number: 'SV1',
  is_online: true,
  mode: 2,
};
const depot = {
  uuid: 'bbbb-1111-2222-3333',
  name: 'SV2',
  serial_number: 'SV2',
  is_online: false,
  mode: 1,
};

// The list against a scripted account API: GET devices/ and whatever a test answers for the rest.
function renderList(answer: (call: Call) => Answer | undefined, list: unknown[] = [office, depot]) {
  const calls: Call[] = [];
  const secrets = fakeSecrets();
  secrets.values.set('accessToken', 'tok');
  installNative({
    ...secrets.impl,
    GetEnv: async () => ({ URL: 'https://cloud.test/api/' }),
    ApiRequest: async (method: string, url: string, _h: unknown, body: string) => {
      const call = { method, url: url.replace('https://cloud.test/api/', ''), body };
      calls.push(call);
      const a =
        answer(call) ??
        (call.url === 'devices/' && method === 'GET' ? { status: 200, body: list } : undefined);
      if (!a) throw new Error(`unexpected ${method} ${url}`);
      return { status: a.status, body: JSON.stringify(a.body) };
    },
  });
  const root = createRootStore();
  const link = createLink();
  link.envStore.set({ ...link.envStore.config, URL: 'https://cloud.test/api/' });
  const connection = createConnection(root, link, connectionHooks(root), {
    WebSocket: class {
      onopen = null;
      onclose = null;
      onerror = null;
      onmessage = null;
      send() {}
      close() {}
    } as never,
  });
  renderWithStores(
    <ConnectionProvider connection={connection}>
      <MemoryRouter initialEntries={['/devices']}>
        <Routes>
          <Route path="/devices" element={<DevicesScreen />} />
          <Route path="/device/:uuid" element={<p>dashboard</p>} />
          <Route path="/login" element={<p>login</p>} />
        </Routes>
      </MemoryRouter>
    </ConnectionProvider>,
    { root, link },
  );
  return { calls, root, link };
}

const card = async (name: string) => screen.findByRole('article', { name });
const changes = (calls: Call[]) => calls.filter((c) => c.method !== 'GET');

describe('appliance list', () => {
  it('shows the cards with their states, the count line and the serial as the name of an unnamed one', async () => {
    renderList(() => undefined);
    const named = await card('Front office');
    expect(within(named).getByText('Online')).toBeTruthy();
    expect(within(named).getByText('Disarmed')).toBeTruthy();
    const unnamed = await card('SV2');
    expect(within(unnamed).getByText('Offline')).toBeTruthy();
    expect(within(unnamed).getByText('Armed *').getAttribute('title')).toMatch(/Last known state/);
    expect(within(unnamed).getByText(/The appliance is offline/)).toBeTruthy();
    expect(within(unnamed).getByRole('button', { name: 'Open' }).hasAttribute('disabled')).toBe(
      true,
    );
    expect(screen.getByText('2 appliances · 1 online')).toBeTruthy();
  });

  it('filters by a piece of the serial regardless of case', async () => {
    renderList(() => undefined);
    await card('Front office');
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search' }), {
      target: { value: 'sv2' },
    });
    expect(screen.queryByRole('article', { name: 'Front office' })).toBeNull();
    expect(screen.getByRole('article', { name: 'SV2' })).toBeTruthy();
  });

  it('renames with Enter; the same name sends nothing; a refusal is shown with its reason', async () => {
    let refuse = false;
    const r = renderList((c) =>
      c.method === 'PATCH'
        ? refuse
          ? { status: 400, body: { detail: 'Name taken' } }
          : { status: 200, body: {} }
        : undefined,
    );
    const rename = async (value: string) => {
      fireEvent.click(
        within(await card('Front office')).getByRole('button', { name: /More actions/ }),
      );
      fireEvent.click(screen.getByRole('menuitem', { name: 'Rename' }));
      const field = screen.getByLabelText('New name');
      fireEvent.change(field, { target: { value } });
      fireEvent.keyDown(field, { key: 'Enter' });
    };
    await rename('Front office');
    await waitFor(() => expect(screen.queryByLabelText('New name')).toBeNull());
    expect(changes(r.calls)).toEqual([]);

    refuse = true;
    await rename('Lobby');
    await waitFor(() => expect(r.root.toastStore.current?.type).toBe('danger'));
    expect(r.root.toastStore.current?.text).toMatch(/Couldn't rename the appliance: Name taken/);
    expect(screen.getByLabelText('New name')).toBeTruthy();
    expect(changes(r.calls)).toEqual([
      { method: 'PATCH', url: `devices/${office.uuid}/`, body: '{"name":"Lobby"}' },
    ]);
  });

  it('removal asks first, naming the appliance; confirmed it leaves the account and the list', async () => {
    const r = renderList((c) => (c.method === 'DELETE' ? { status: 204, body: '' } : undefined));
    fireEvent.click(
      within(await card('Front office')).getByRole('button', { name: /More actions/ }),
    );
    fireEvent.click(screen.getByRole('menuitem', { name: 'Remove' }));
    const question = screen.getByRole('alertdialog');
    expect(question.textContent).toMatch(
      /^Remove Front office from your account\? You lose remote access/,
    );
    expect(changes(r.calls)).toEqual([]);
    fireEvent.click(within(question).getByRole('button', { name: 'Remove' }));
    await waitFor(() => expect(screen.queryByRole('article', { name: 'Front office' })).toBeNull());
    expect(changes(r.calls).map((c) => `${c.method} ${c.url}`)).toEqual([
      `DELETE devices/${office.uuid}/`,
    ]);
    expect(r.root.toastStore.current?.text).toBe('Front office removed from your account');
  });

  it('a refused list offers re-authentication; another failure names the pushes it falls back on', async () => {
    renderList((c) =>
      c.url === 'devices/' ? { status: 500, body: { detail: 'Server error.' } } : undefined,
    );
    const box = await screen.findByRole('alert');
    expect(box.textContent).toMatch(/Couldn't load \/devices\/ \(HTTP 500\): Server error\./);
    expect(box.textContent).toMatch(/https:\/\/cloud\.test\/api\/devices\//);
    expect(box.textContent).toMatch(/pushed via device_status events/);
    expect(within(box).queryByRole('button', { name: 'Re-authenticate' })).toBeNull();
    cleanup();
    renderList((c) =>
      c.url === 'devices/' ? { status: 403, body: { detail: 'Forbidden' } } : undefined,
    );
    const denied = await screen.findByRole('alert');
    expect(within(denied).getByRole('button', { name: 'Re-authenticate' })).toBeTruthy();
  });

  it('favourite and mute toggle with their toasts, and mute-all flips to unmute-all', async () => {
    const r = renderList(() => undefined);
    const c = await card('SV2');
    fireEvent.click(within(c).getByRole('button', { name: 'Open this appliance first' }));
    expect(r.root.devicesStore.favoriteDeviceUuid).toBe(depot.uuid);
    expect(r.root.toastStore.current?.text).toBe('SV2 opens first from now on');
    await waitFor(() =>
      expect(screen.getAllByRole('article')[0].getAttribute('aria-label')).toBe('SV2'),
    );
    fireEvent.click(within(c).getByRole('button', { name: /Mute alerts of this appliance/ }));
    expect(within(c).getByText('Muted')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Mute all' }));
    expect(r.root.devicesStore.allDevicesMuted).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Unmute all' }));
    expect(r.root.devicesStore.mutedUuids).toEqual([]);
  });
});
