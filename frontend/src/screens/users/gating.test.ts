import { describe, expect, it } from 'vitest';
import { rolePermissionAction, userControls, userRowActions } from './gating';

const only =
  (...codes: string[]) =>
  (c: string) =>
    codes.includes(c);

describe('what each right unlocks on the Users page', () => {
  it.each([
    ['add_user', 'addUser'],
    ['change_user', 'editUser'],
    ['delete_user', 'deleteUser'],
    ['change_deviceauth', 'inviteUser'],
    ['add_group', 'addRole'],
    ['change_group', 'renameRole'],
    ['delete_group', 'deleteRole'],
  ] as const)('%s alone shows only %s', (codename, control) => {
    const shown = Object.entries(userControls(only(codename)))
      .filter(([, on]) => on)
      .map(([k]) => k);
    expect(shown).toContain(control);
    expect(shown.filter((k) => k !== 'renameRole' && k !== 'editPermissions')).toEqual(
      control === 'renameRole' ? [] : [control],
    );
  });

  it('shows nothing without any right', () => {
    expect(Object.values(userControls(only())).some(Boolean)).toBe(false);
  });

  const alice = { isOwner: false, username: 'alice' };
  it.each([
    [
      alice,
      'admin',
      ['change_user', 'delete_user', 'change_deviceauth'],
      { invite: true, edit: true, remove: true },
    ],
    [alice, 'admin', ['view_user'], { invite: false, edit: false, remove: false }],
    [alice, 'admin', ['delete_user'], { invite: false, edit: false, remove: true }],
    [alice, 'alice', ['change_user', 'delete_user'], { invite: false, edit: false, remove: false }],
    [
      { isOwner: true, username: 'root' },
      'admin',
      ['change_user', 'delete_user'],
      { invite: false, edit: false, remove: false },
    ],
  ])('row %j seen by %s with %j', (user, me, rights, expected) => {
    expect(userRowActions(user, me, only(...rights))).toEqual(expected);
  });

  it.each([
    [{ id: 1, name: 'administrator', is_predefined: true }, ['view_group', 'change_group'], 'view'],
    [{ id: 2, name: 'editor', is_predefined: true }, ['view_group', 'change_group'], 'edit'],
    [{ id: 2, name: 'editor', is_predefined: true }, ['view_group'], 'view'],
    [{ id: 9, name: 'Ops', is_predefined: false }, [], null],
    [{ id: 9, name: 'Ops', is_predefined: false, is_locked: true }, ['change_group'], null],
  ])('permissions of %j with %j: %s', (role, rights, expected) => {
    expect(rolePermissionAction(role, only(...rights))).toBe(expected);
  });
});
