import { describe, expect, it } from 'vitest';
import {
  accountFormErrors,
  categoryLabel,
  initialsOf,
  isRoleLocked,
  passwordFormErrors,
  permissionLabel,
  refusalText,
  roleDisplayName,
  roleNameError,
  roleNameRefusal,
  rolesOf,
  togglePermission,
  userFormErrors,
  usersOf,
  type UserForm,
} from './userRules';

const blank: UserForm = {
  username: 'alice',
  password: 'secret',
  role: '2',
  first_name: '',
  last_name: '',
  email: '',
  newPassword: '',
  confirmPassword: '',
};

describe('user dialog checks', () => {
  it.each([
    ['create', { username: '' }, { username: 'Username is required.' }],
    ['create', { username: '   ' }, { username: 'Username is required.' }],
    ['create', { username: 'john doe' }, { username: 'Invalid username.' }],
    ['create', { username: 'john#doe' }, { username: 'Invalid username.' }],
    ['create', { username: 'john.doe@site' }, {}],
    ['create', { username: 'a_b+c-d.e@f' }, {}],
    ['create', { username: 'x'.repeat(150) }, {}],
    ['create', { username: 'x'.repeat(151) }, { username: 'Invalid username.' }],
    ['create', { password: '' }, { password: 'Password is required.' }],
    ['create', { role: '' }, { role: 'Role is required.' }],
    ['edit', { password: '', role: '' }, {}],
    ['edit', { username: 'bad name' }, { username: 'Invalid username.' }],
    ['password', { newPassword: '' }, { newPassword: 'Password is required.' }],
    [
      'password',
      { newPassword: 'abc', confirmPassword: 'abd' },
      { confirmPassword: 'Passwords do not match!' },
    ],
    ['password', { newPassword: 'abc', confirmPassword: 'abc' }, {}],
  ] as const)('%s %j → %j', (mode, patch, expected) => {
    expect(userFormErrors(mode, { ...blank, ...patch })).toEqual(expected);
  });
});

describe('appliance account checks', () => {
  it.each([
    [{ username: '', email: '' }, { username: 'Required' }],
    [{ username: 'me', email: '' }, {}],
    [{ username: 'me', email: 'a@b.co' }, {}],
    [{ username: 'me', email: 'a@b' }, { email: 'Enter a valid email address' }],
    [{ username: 'me', email: 'a b@c.de' }, { email: 'Enter a valid email address' }],
    [{ username: 'me', email: 'a@@c.de' }, { email: 'Enter a valid email address' }],
    [{ username: 'me', email: 'a@c.' }, { email: 'Enter a valid email address' }],
  ])('%j', (form, expected) => {
    expect(accountFormErrors(form)).toEqual(expected);
  });

  it.each([
    [{ current: 'x', next: '1234567', confirm: '1234567' }, { next: 'At least 8 characters' }],
    [{ current: 'x', next: '12345678', confirm: '12345678' }, {}],
    [
      { current: 'x', next: '12345678', confirm: '12345679' },
      { confirm: 'Passwords do not match' },
    ],
    [{ current: '', next: '12345678', confirm: '12345678' }, { current: 'Required' }],
  ])('password %j', (form, expected) => {
    expect(passwordFormErrors(form)).toEqual(expected);
  });
});

describe('roles', () => {
  it.each([
    ['administrator', 'Administrator', true],
    ['ADMINISTRATOR', 'Administrator', true],
    ['administrator_acme_cloud', 'Administrator · cloud', true],
    ['viewer_x_cloud', 'Viewer · cloud', false],
    ['editor', 'Editor', false],
    ['Editors', 'Editors', false],
    ['administrator_cloud', 'administrator_cloud', false],
    ['', '—', false],
  ])('%j reads %j (locked %s without is_locked)', (name, shown, locked) => {
    expect(roleDisplayName(name)).toBe(shown);
    expect(isRoleLocked({ id: 1, name, is_predefined: true })).toBe(locked);
  });

  it('takes is_locked over the name when the appliance sends it', () => {
    expect(
      isRoleLocked({ id: 1, name: 'administrator', is_predefined: true, is_locked: false }),
    ).toBe(false);
    expect(isRoleLocked({ id: 1, name: 'custom', is_predefined: false, is_locked: true })).toBe(
      true,
    );
  });

  const roles = [
    { id: 1, name: 'Viewer', is_predefined: true },
    { id: 7, name: 'Night shift', is_predefined: false },
  ];
  it.each([
    ['', null, 'Role name is required.'],
    ['  ', null, 'Role name is required.'],
    ['viewer', null, 'A role named “viewer” already exists.'],
    [' NIGHT SHIFT ', null, 'A role named “NIGHT SHIFT” already exists.'],
    ['Night shift', 7, null],
    ['Day shift', null, null],
  ])('name %j (editing %s)', (name, editing, expected) => {
    expect(roleNameError(name, roles, editing)).toBe(expected);
  });

  it.each([
    [{ name: ['group with this name already exists.'] }, 'A role named “Ops” already exists.'],
    [{ name: 'must be unique' }, 'A role named “Ops” already exists.'],
    [{ name: ['Too long.'] }, null],
    [{ detail: 'already there' }, null],
  ])('refusal %j', (data, expected) => {
    expect(roleNameRefusal('Ops', data)).toBe(expected);
  });
});

describe('refusals', () => {
  it.each([
    [
      400,
      { username: ['A user with that username already exists.'] },
      'username: A user with that username already exists.',
    ],
    [400, { username: ['one', 'two'], group: 'bad' }, 'username: one two · group: bad'],
    [
      403,
      { detail: 'You do not have permission to perform this action.' },
      'detail: You do not have permission to perform this action.',
    ],
    [500, null, 'HTTP 500'],
    [502, 'Bad gateway', 'HTTP 502'],
  ])('%s %j', (status, data, expected) => {
    expect(refusalText(status, data)).toBe(expected);
  });

  it('cuts a long refusal to 220 characters', () => {
    expect(refusalText(400, { detail: 'x'.repeat(500) })).toHaveLength(220);
  });
});

describe('answers with missing or extra fields', () => {
  it('keeps users with an id and fills what is missing', () => {
    const users = usersOf({
      results: [
        { id: 1, username: 'owner', extended_info: { is_owner: true }, extra: 1 },
        { id: 2 },
        { username: 'no id' },
      ],
    });
    expect(users).toEqual([
      {
        id: 1,
        username: 'owner',
        email: '',
        first_name: '',
        last_name: '',
        group: null,
        isOwner: true,
      },
      {
        id: 2,
        username: '',
        email: '',
        first_name: '',
        last_name: '',
        group: null,
        isOwner: false,
      },
    ]);
    expect(usersOf(null)).toEqual([]);
    expect(rolesOf([{ id: 3, name: 'x' }, 'junk'])).toEqual([
      { id: 3, name: 'x', is_predefined: false },
    ]);
  });
});

describe('avatars', () => {
  it.each([
    ['Ada', 'Lovelace', 'x', '', 'AL'],
    ['', '', 'john.doe', '', 'JD'],
    ['', '', '', 'mary-ann@site.org', 'MA'],
    ['', '', 'bob', '', 'BO'],
    ['', '', '', '', '?'],
  ])('%j %j %j %j → %s', (first, last, user, email, expected) => {
    expect(initialsOf(first, last, user, email)).toBe(expected);
  });
});

describe('permission catalogue', () => {
  it('shows our wording, else the appliance’s own name', () => {
    expect(permissionLabel('view_relay', 'Can view relay')).toBe('View relays');
    expect(permissionLabel('new_thing', 'Brand new')).toBe('Brand new');
    expect(categoryLabel('Re-Identification')).toBe('Identification');
    expect(categoryLabel('Arm / Disarm')).toBe('Arm/disarm');
    expect(categoryLabel('Robots')).toBe('Robots');
  });

  it('unticking a parent unticks its sub-permissions too', () => {
    const entry = {
      codename: 'view_relay',
      permissions: [
        { codename: 'switch_channel', name: '' },
        { codename: 'change_relay', name: '' },
      ],
    };
    const before = new Set(['view_relay', 'switch_channel', 'change_relay', 'view_feed']);
    expect([...togglePermission(before, entry, false)]).toEqual(['view_feed']);
    expect([...togglePermission(new Set(), entry, true)]).toEqual(['view_relay']);
  });
});
