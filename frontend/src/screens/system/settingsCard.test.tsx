import { cleanup, configure, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import type { ApplianceReply } from '../../link/applianceReply';
import { renderWithStores } from '../../testing/stores';
import type { ApplianceHandle } from '../applianceFrame/useAppliance';
import { SettingsCard } from './SettingsCard';

configure({ asyncUtilTimeout: 5000 });
afterEach(cleanup);

const reply = (data: unknown): ApplianceReply => ({
  status: 200,
  data,
  text: JSON.stringify(data),
  bytes: null,
  headers: {},
});

it('a reload when the link comes up or changes road keeps what the user changed', async () => {
  const stored = { timezone: 'UTC' };
  const request = vi.fn((method: string, path: string, body?: unknown) => {
    if (method === 'PUT') return Promise.resolve(reply(body));
    if (path === '/api/system/list/')
      return Promise.resolve(reply({ timezones: ['UTC', 'Europe/Berlin', 'Asia/Tokyo'] }));
    return Promise.resolve(reply(stored));
  });
  const handle: ApplianceHandle = { uuid: 'u', request, online: true, lan: false };
  const view = renderWithStores(<SettingsCard handle={handle} onSaved={() => undefined} />);
  const zone = (await screen.findByLabelText('Timezone')) as HTMLSelectElement;
  await waitFor(() => expect(zone.value).toBe('UTC'));
  fireEvent.change(zone, { target: { value: 'Europe/Berlin' } });

  // The LAN session arrives: the card reads the appliance again.
  const reads = request.mock.calls.length;
  view.rerender(<SettingsCard handle={{ ...handle, lan: true }} onSaved={() => undefined} />);
  await waitFor(() => expect(request.mock.calls.length).toBeGreaterThan(reads));
  await waitFor(() => expect(request.mock.calls.length).toBe(reads + 2));
  expect((screen.getByLabelText('Timezone') as HTMLSelectElement).value).toBe('Europe/Berlin');

  fireEvent.click(screen.getByRole('button', { name: 'Save' }));
  await waitFor(() =>
    expect(request).toHaveBeenCalledWith(
      'PUT',
      '/api/system/config/',
      expect.objectContaining({ timezone: 'Europe/Berlin' }),
      undefined,
      20_000,
    ),
  );
});
