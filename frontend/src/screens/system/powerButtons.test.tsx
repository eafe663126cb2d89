import { cleanup, configure, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ApplianceReply } from '../../link/applianceReply';
import type { ApplianceRequest } from '../../link/applianceTask';
import { renderWithStores } from '../../testing/stores';
import { PowerButtons } from './SystemScreen';
import type { ApplianceHandle } from '../applianceFrame/useAppliance';

const reply = (status: number): ApplianceReply => ({
  status,
  data: {},
  text: '',
  bytes: null,
  headers: {},
});

function setup(codenames: string[], request: ApplianceRequest = () => Promise.resolve(reply(200))) {
  const handle: ApplianceHandle = { uuid: 'u', request: vi.fn(request), online: true, lan: true };
  const view = renderWithStores(<PowerButtons handle={handle} />);
  view.root.permissionsStore.setCodenames(codenames);
  view.root.confirmStore.ask = vi.fn(() => Promise.resolve(true));
  return { ...view, handle };
}

// The machine running the tests may be busy: waits end on the condition, not on a tight bound.
configure({ asyncUtilTimeout: 5000 });

afterEach(cleanup);

describe('restart, recover and reset', () => {
  it.each([
    [[], []],
    [['system_restart'], ['Restart']],
    [['system_recover'], ['Recover', 'Factory reset']],
    [
      ['system_restart', 'system_recover'],
      ['Restart', 'Recover', 'Factory reset'],
    ],
  ])('with %j the user sees %j', async (codenames, buttons) => {
    setup(codenames);
    await waitFor(() =>
      expect(screen.queryAllByRole('button').map((b) => b.textContent)).toEqual(buttons),
    );
  });

  it('asks first, naming what a reset erases, and sends factory_reset true', async () => {
    const { root, handle } = setup(['system_recover']);
    fireEvent.click(await screen.findByText('Factory reset'));
    await waitFor(() => expect(root.toastStore.current?.text).toBe('Request accepted.'));
    expect(root.confirmStore.ask).toHaveBeenCalledWith(
      'Reset to factory defaults? ALL settings and data will be erased.',
      expect.objectContaining({ danger: true }),
    );
    expect(handle.request).toHaveBeenCalledWith(
      'POST',
      '/api/kvtool/recover',
      { factory_reset: true },
      undefined,
      20_000,
    );
  });

  it.each([
    [
      'a refusal for lack of a right',
      () => Promise.resolve(reply(403)),
      'The appliance refused: your user lacks the right for this action.',
      'danger',
    ],
    ['another status', () => Promise.resolve(reply(500)), 'Failed: HTTP 500', 'danger'],
    // The appliance may already be going down and never answer.
    [
      'no answer',
      () => Promise.reject(new Error('APIRequest timed out')),
      'Request sent.',
      'success',
    ],
    ['success', () => Promise.resolve(reply(200)), 'System is reloading…', 'success'],
  ])('a restart with %s reads as such', async (_n, request, text, type) => {
    const { root } = setup(['system_restart'], request);
    fireEvent.click(await screen.findByText('Restart'));
    await waitFor(() => expect(root.toastStore.current).toMatchObject({ text, type }));
  });

  it('does nothing when the question is declined', async () => {
    const { root, handle } = setup(['system_restart']);
    root.confirmStore.ask = vi.fn(() => Promise.resolve(false));
    fireEvent.click(await screen.findByText('Restart'));
    await waitFor(() => expect(root.confirmStore.ask).toHaveBeenCalled());
    expect(handle.request).not.toHaveBeenCalled();
  });
});
