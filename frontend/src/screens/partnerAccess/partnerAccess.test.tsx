import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ApplianceReply } from '../../link/applianceReply';
import { renderWithStores } from '../../testing/stores';
import { PartnerAccessPane } from './PartnerAccessPane';
import { searchFailure, statusText } from './partnerRules';

afterEach(cleanup);

const reply = (status: number, data: unknown = {}): ApplianceReply => ({
  status,
  data,
  text: JSON.stringify(data),
  bytes: null,
  headers: {},
});

type Route = (method: string, path: string, body?: unknown) => ApplianceReply;

function pane(route: Route) {
  const request = vi.fn(async (method: string, path: string, body?: unknown) =>
    route(method, path, body),
  );
  const view = renderWithStores(
    <PartnerAccessPane api={{ uuid: 'u', request, online: true, lan: true }} quorix="Orgly" />,
  );
  return { ...view, request };
}

const org = {
  code: 'ACME-1',
  name: 'Acme Security',
  email: 'ops@acme.test',
  description: 'Alarm center',
};

describe('partner access', () => {
  it.each([
    [404, {}, 'Organization not found'],
    [400, {}, 'Invalid organization ID format'],
    [401, {}, 'The appliance could not authenticate with the cloud. Try again later.'],
    [401, { detail: 'Cloud token expired' }, 'Cloud token expired'],
    [502, null, 'HTTP 502'],
  ])('a search answered %s %j says %j', (status, data, text) => {
    expect(searchFailure(status, data)).toBe(text);
  });

  it.each([
    ['active', '', 'Active'],
    ['suspended', '', 'Pending'],
    ['', 'active', 'unknown (last known: active)'],
  ])('state %j (last %j) reads %j', (state, last, text) => {
    expect(statusText({ ...org, state, lastState: last })).toBe(text);
  });

  it('an organisation the service does not know shows "Organization not found"', async () => {
    const { request } = pane((_m, p) => (p === '/api/company/' ? reply(404) : reply(404, {})));
    fireEvent.click(await screen.findByRole('button', { name: 'Provide access to my appliance' }));
    fireEvent.change(screen.getByLabelText('Your organization ID'), {
      target: { value: 'NO SUCH/1' },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Search' }));
    await screen.findByText('Organization not found');
    expect(request).toHaveBeenLastCalledWith(
      'GET',
      '/api/company/get_by_code/NO%20SUCH%2F1/',
      undefined,
      undefined,
      25000,
    );
  });

  it('grants after a question and tells a full organisation apart', async () => {
    let full = true;
    const { root, request } = pane((m, p) => {
      if (m === 'GET' && p === '/api/company/') return reply(404);
      if (m === 'GET')
        return reply(200, { name: org.name, email: org.email, description: org.description });
      return full
        ? reply(400, { code: 'organization_exceeded_max_devices_number', detail: 'limit' })
        : reply(201, org);
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Provide access to my appliance' }));
    fireEvent.change(screen.getByLabelText('Your organization ID'), {
      target: { value: 'ACME-1' },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Search' }));
    await screen.findByText('Alarm center');
    const confirm = async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Confirm' }));
      await waitFor(() => expect(root.confirmStore.pending).not.toBeNull());
      expect(root.confirmStore.pending!.message).toBe(
        'Are you sure you want to provide "Acme Security" with full access to your appliance?',
      );
      root.confirmStore.answer(true);
    };
    await confirm();
    await waitFor(() =>
      expect(root.toastStore.current?.text).toBe(
        'This organization has reached the maximum number of allowed devices.',
      ),
    );
    full = false;
    await confirm();
    await waitFor(() =>
      expect(root.toastStore.current?.text).toBe('Access granted to Acme Security'),
    );
    expect(request).toHaveBeenCalledWith('POST', '/api/company/', { ...org }, undefined, 30000);
  });

  it('removing access asks first, naming what is lost, and nothing happens on Cancel', async () => {
    const { root, request } = pane((m) =>
      m === 'GET' ? reply(200, [{ ...org, state: 'suspended' }]) : reply(204),
    );
    await screen.findByText(
      'This appliance appears under Pending Devices in your Orgly organization.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Remove access' }));
    await waitFor(() => expect(root.confirmStore.pending).not.toBeNull());
    expect(root.confirmStore.pending!.message).toContain(
      "The organization's cloud users and roles will be deleted from this appliance.",
    );
    root.confirmStore.answer(false);
    await waitFor(() => expect(root.confirmStore.pending).toBeNull());
    expect(request.mock.calls.some(([m]) => m === 'DELETE')).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Remove access' }));
    await waitFor(() => expect(root.confirmStore.pending).not.toBeNull());
    root.confirmStore.answer(true);
    await waitFor(() =>
      expect(root.toastStore.current?.text).toBe('Access for Acme Security removed'),
    );
    expect(request).toHaveBeenCalledWith(
      'DELETE',
      '/api/company/ACME-1/',
      undefined,
      undefined,
      30000,
    );
  });

  it('a refused list shows the access-denied panel', async () => {
    pane(() => reply(403, { detail: 'nope' }));
    await screen.findByText("You don't have permission to view Orgly access");
  });
});
