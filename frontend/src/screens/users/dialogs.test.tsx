import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ApplianceReply } from '../../link/applianceReply';
import { renderWithStores } from '../../testing/stores';
import { PermissionsDialog, RoleNameDialog } from './RoleDialogs';
import { UserDialog } from './UserDialog';
import type { CatalogueEntry, Role } from './userRules';

afterEach(cleanup);

const reply = (status: number, data: unknown = {}): ApplianceReply => ({
  status,
  data,
  text: JSON.stringify(data),
  bytes: null,
  headers: {},
});

const roles: Role[] = [
  { id: 1, name: 'administrator', is_predefined: true, is_locked: true },
  { id: 3, name: 'viewer', is_predefined: true },
  { id: 9, name: 'Night shift', is_predefined: false },
];

const type = (label: string, value: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value } });

describe('user dialog', () => {
  it('creates a user with the role as a number and reports success', async () => {
    const request = vi.fn(async () => reply(201, { id: 5 }));
    const onSaved = vi.fn();
    const { root } = renderWithStores(
      <UserDialog
        user={null}
        roles={roles}
        request={request}
        onClose={vi.fn()}
        onSaved={onSaved}
      />,
    );
    type('Username*', ' dana ');
    type('Password*', 'pw');
    fireEvent.change(screen.getByLabelText('Role*'), { target: { value: '9' } });
    type('Email — needed for the mobile-app invitation', 'dana@example.com');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    expect(request).toHaveBeenCalledWith('POST', '/api/auth/user/', {
      username: 'dana',
      first_name: '',
      last_name: '',
      email: 'dana@example.com',
      password: 'pw',
      group: 9,
    });
    expect(root.toastStore.current).toMatchObject({
      text: 'Saved',
      type: 'success',
      duration: 1500,
    });
  });

  it('sends nothing while a check fails', async () => {
    const request = vi.fn(async () => reply(201));
    renderWithStores(
      <UserDialog
        user={null}
        roles={roles}
        request={request}
        onClose={vi.fn()}
        onSaved={vi.fn()}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('Username is required.');
    expect(screen.getByText('Password is required.')).toBeTruthy();
    expect(screen.getByText('Role is required.')).toBeTruthy();
    expect(request).not.toHaveBeenCalled();
  });

  it.each([
    [
      400,
      { username: ['A user with that username already exists.'] },
      'username: A user with that username already exists.',
    ],
    [
      403,
      { detail: 'You do not have permission to perform this action.' },
      'detail: You do not have permission to perform this action.',
    ],
    [500, null, 'HTTP 500'],
  ])('shows a %s refusal and stays open', async (status, data, text) => {
    const onSaved = vi.fn();
    const request = vi.fn(async () => reply(status, data));
    renderWithStores(
      <UserDialog
        user={{
          id: 4,
          username: 'eve',
          email: '',
          first_name: '',
          last_name: '',
          group: 3,
          isOwner: false,
        }}
        roles={roles}
        request={request}
        onClose={vi.fn()}
        onSaved={onSaved}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText(text);
    expect(onSaved).not.toHaveBeenCalled();
    expect(request).toHaveBeenCalledWith(
      'PATCH',
      '/api/auth/user/4/',
      expect.objectContaining({ group: 3 }),
    );
  });

  it('changes the password with the user name locked, and back', async () => {
    const request = vi.fn(async () => reply(200));
    const onSaved = vi.fn();
    renderWithStores(
      <UserDialog
        user={{
          id: 4,
          username: 'eve',
          email: '',
          first_name: '',
          last_name: '',
          group: 3,
          isOwner: false,
        }}
        roles={roles}
        request={request}
        onClose={vi.fn()}
        onSaved={onSaved}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Change password' }));
    expect((screen.getByLabelText('Username*') as HTMLInputElement).disabled).toBe(true);
    type('New password*', 'one');
    type('Confirm password*', 'two');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('Passwords do not match!');
    expect(request).not.toHaveBeenCalled();
    type('Confirm password*', 'one');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    expect(request).toHaveBeenCalledWith('PUT', '/api/auth/user/4/password/', {
      password: 'one',
      password_confirm: 'one',
    });
    fireEvent.click(screen.getByRole('button', { name: '← Edit details instead' }));
    expect(screen.getByLabelText('Role*')).toBeTruthy();
  });
});

describe('role name dialog', () => {
  it('refuses a name another role has, ignoring case, before any request', async () => {
    const request = vi.fn(async () => reply(201));
    renderWithStores(
      <RoleNameDialog
        role={null}
        roles={roles}
        request={request}
        onClose={vi.fn()}
        onSaved={vi.fn()}
      />,
    );
    type('Role name', 'Viewer');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('A role named “Viewer” already exists.');
    expect(request).not.toHaveBeenCalled();
  });

  it('maps the appliance’s duplicate refusal to the same text', async () => {
    const request = vi.fn(async () =>
      reply(400, { name: ['group with this name already exists.'] }),
    );
    renderWithStores(
      <RoleNameDialog
        role={roles[2]!}
        roles={[]}
        request={request}
        onClose={vi.fn()}
        onSaved={vi.fn()}
      />,
    );
    type('Role name', 'Ops');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('A role named “Ops” already exists.');
    expect(request).toHaveBeenCalledWith('PATCH', '/api/auth/groups/9/', { name: 'Ops' });
  });
});

const catalogue: CatalogueEntry[] = [
  {
    category: 'Relay',
    codename: 'view_relay',
    name: 'Can view relay',
    permissions: [{ codename: 'switch_channel', name: 'Can switch' }],
  },
  { category: 'Feed', codename: 'view_feed', name: 'Can view feed', permissions: [] },
  { category: 'Users', codename: 'view_user', name: 'Can view user', permissions: [] },
];

// An appliance that answers the dialog's reads and records its writes.
function applianceWith(access: Record<string, unknown> | null, failPermissions = false) {
  const writes: [string, unknown][] = [];
  const request = vi.fn(async (method: string, path: string, body?: unknown) => {
    if (method === 'POST') {
      writes.push([path, body]);
      return failPermissions && path.endsWith('/permissions/')
        ? reply(400, { permissions: ['bad'] })
        : reply(200);
    }
    if (path.endsWith('/permissions/')) return reply(200, ['view_relay', 'switch_channel']);
    if (path === '/api/relay/')
      return reply(200, {
        results: [
          { id: 1, name: '' },
          { id: 2, name: 'Gate' },
        ],
      });
    if (path === '/api/audio/ip-speaker/') return reply(200, []);
    const kind = /\/(cameras|relays|audio-devices)\/$/.exec(path)?.[1];
    if (kind) return access ? reply(200, access[kind] ?? { mode: 'all' }) : reply(404);
    return reply(404);
  });
  return { request, writes };
}

describe('permissions dialog', () => {
  const custom = roles[2]!;

  it('hides the role and user categories of a custom role; unticking a parent drops its children', async () => {
    const { request, writes } = applianceWith(null);
    renderWithStores(
      <PermissionsDialog
        role={custom}
        catalogue={catalogue}
        cameras={[]}
        request={request}
        onClose={vi.fn()}
      />,
    );
    await screen.findByText('View relays');
    expect(screen.queryByText('View users')).toBeNull();
    expect(screen.queryByText('Resource access')).toBeNull();
    fireEvent.click(screen.getByLabelText('View relays'));
    expect((screen.getByLabelText('Switch relay channels') as HTMLInputElement).disabled).toBe(
      true,
    );
    fireEvent.click(screen.getByLabelText('Access feed'));
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(writes).toHaveLength(1));
    expect(writes[0]).toEqual(['/api/auth/groups/9/permissions/', { permissions: ['view_feed'] }]);
  });

  it('sends nothing while a specific access mode has no item', async () => {
    const { request, writes } = applianceWith({ relays: { mode: 'specific', relay_ids: [] } });
    const { root } = renderWithStores(
      <PermissionsDialog
        role={custom}
        catalogue={catalogue}
        cameras={[]}
        request={request}
        onClose={vi.fn()}
      />,
    );
    await screen.findByText('Resource access');
    expect(screen.getByText('Relay 1')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() =>
      expect(root.toastStore.current?.text).toBe(
        'Select at least one item for a specific access mode',
      ),
    );
    expect(writes).toEqual([]);
    fireEvent.click(screen.getByLabelText('Gate'));
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(writes).toHaveLength(4));
    expect(writes.map(([p]) => p)).toEqual([
      '/api/auth/groups/9/cameras/',
      '/api/auth/groups/9/relays/',
      '/api/auth/groups/9/audio-devices/',
      '/api/auth/groups/9/permissions/',
    ]);
    expect(writes[1]![1]).toEqual({ mode: 'specific', relay_ids: [2] });
  });

  it('says that resource access was saved when the permissions were refused', async () => {
    const { request } = applianceWith({}, true);
    const { root } = renderWithStores(
      <PermissionsDialog
        role={custom}
        catalogue={catalogue}
        cameras={[]}
        request={request}
        onClose={vi.fn()}
      />,
    );
    await screen.findByText('Resource access');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() =>
      expect(root.toastStore.current?.text).toBe(
        'Save failed: permissions: bad — resource access was saved, permissions were not',
      ),
    );
  });

  it('shows a locked role read-only without Save', async () => {
    const { request } = applianceWith(null);
    renderWithStores(
      <PermissionsDialog
        role={roles[0]!}
        catalogue={catalogue}
        cameras={[]}
        request={request}
        onClose={vi.fn()}
      />,
    );
    await screen.findByText('View users');
    expect((screen.getByLabelText('View relays') as HTMLInputElement).disabled).toBe(true);
    expect(screen.queryByRole('button', { name: 'Save' })).toBeNull();
  });
});
