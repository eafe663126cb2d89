import type { User } from '../state.js';
import { allCatalogueCodenames, editorCodenames, viewerCodenames } from './catalogue.js';

export interface Role {
  id: number;
  name: string;
  is_predefined: boolean;
  is_locked: boolean;
  permissions: string[];
  access: Record<ResourceKind, { mode: 'all' | 'specific'; ids: number[] }>;
}

export type ResourceKind = 'cameras' | 'relays' | 'audio-devices';
export const resourceIdField: Record<ResourceKind, string> = {
  cameras: 'camera_ids',
  relays: 'relay_ids',
  'audio-devices': 'device_ids',
};

interface Person {
  id: number;
  email: string;
  first_name: string;
  last_name: string;
  group: number | null;
}

export interface UserRecord {
  id: number;
  username: string;
  email: string;
  first_name: string;
  last_name: string;
  group: number | null;
  extended_info: { is_owner: boolean };
}

const allAccess = (): Role['access'] => ({
  cameras: { mode: 'all', ids: [] },
  relays: { mode: 'all', ids: [] },
  'audio-devices': { mode: 'all', ids: [] },
});

export const usernamePattern = /^[\w.@+-]+$/;

/**
 * Who may use the appliance: the sign-in accounts (shared with the token routes) with their
 * profile and role. The first account is the owner: it holds every right and cannot be edited
 * or deleted. Everyone else holds exactly the rights of their role, so a role change shows at
 * once in the codenames the page reads.
 */
export class Directory {
  readonly roles: Role[] = [
    role(1, 'administrator', true, true, allCatalogueCodenames),
    role(2, 'editor', true, false, editorCodenames),
    role(3, 'viewer', true, false, viewerCodenames),
  ];
  private readonly people = new Map<string, Person>();
  private nextUserId = 1;
  private nextRoleId = 10;

  constructor(private readonly accounts: User[]) {
    const owner = accounts[0];
    if (owner) owner.permissions = [...new Set([...owner.permissions, ...allCatalogueCodenames])];
    for (const a of accounts) this.personOf(a);
  }

  private personOf(account: User): Person {
    let p = this.people.get(account.username);
    if (!p) {
      const isOwner = account === this.accounts[0];
      p = {
        id: this.nextUserId++,
        email: isOwner ? 'owner@example.test' : '',
        first_name: '',
        last_name: '',
        group: isOwner ? 1 : null,
      };
      this.people.set(account.username, p);
    }
    return p;
  }

  isOwner(username: string | undefined): boolean {
    return username !== undefined && this.accounts[0]?.username === username;
  }

  allowed(username: string | undefined, codename: string): boolean {
    if (this.isOwner(username)) return true;
    const account = this.accounts.find((a) => a.username === username);
    return !!account && account.permissions.includes(codename);
  }

  list(): UserRecord[] {
    return this.accounts.map((a) => this.record(a));
  }

  record(account: User): UserRecord {
    const p = this.personOf(account);
    return {
      id: p.id,
      username: account.username,
      email: p.email,
      first_name: p.first_name,
      last_name: p.last_name,
      group: p.group,
      extended_info: { is_owner: this.isOwner(account.username) },
    };
  }

  accountById(id: number): User | undefined {
    return this.accounts.find((a) => this.personOf(a).id === id);
  }

  accountByName(username: string): User | undefined {
    return this.accounts.find((a) => a.username === username);
  }

  add(fields: {
    username: string;
    password: string;
    email: string;
    first_name: string;
    last_name: string;
    group: number | null;
  }): User {
    const account: User = { username: fields.username, password: fields.password, permissions: [] };
    this.accounts.push(account);
    const p = this.personOf(account);
    Object.assign(p, {
      email: fields.email,
      first_name: fields.first_name,
      last_name: fields.last_name,
    });
    this.setRole(account, fields.group);
    return account;
  }

  update(
    account: User,
    fields: Partial<Pick<UserRecord, 'username' | 'email' | 'first_name' | 'last_name' | 'group'>>,
  ): void {
    const p = this.personOf(account);
    if (fields.username !== undefined && fields.username !== account.username) {
      this.people.delete(account.username);
      account.username = fields.username;
      this.people.set(account.username, p);
    }
    if (fields.email !== undefined) p.email = fields.email;
    if (fields.first_name !== undefined) p.first_name = fields.first_name;
    if (fields.last_name !== undefined) p.last_name = fields.last_name;
    if (fields.group !== undefined) this.setRole(account, fields.group);
  }

  remove(account: User): void {
    const i = this.accounts.indexOf(account);
    if (i >= 0) this.accounts.splice(i, 1);
    this.people.delete(account.username);
  }

  setRole(account: User, group: number | null): void {
    this.personOf(account).group = group;
    if (!this.isOwner(account.username))
      account.permissions = [...(this.roles.find((r) => r.id === group)?.permissions ?? [])];
  }

  addRole(name: string): Role {
    const r = role(this.nextRoleId++, name, false, false, []);
    this.roles.push(r);
    return r;
  }

  removeRole(r: Role): void {
    this.roles.splice(this.roles.indexOf(r), 1);
    for (const a of this.accounts) if (this.personOf(a).group === r.id) this.setRole(a, null);
  }

  setRolePermissions(r: Role, codenames: string[]): void {
    r.permissions = codenames.filter((c) => allCatalogueCodenames.includes(c));
    for (const a of this.accounts) if (this.personOf(a).group === r.id) this.setRole(a, r.id);
  }
}

function role(
  id: number,
  name: string,
  predefined: boolean,
  locked: boolean,
  permissions: string[],
): Role {
  return {
    id,
    name,
    is_predefined: predefined,
    is_locked: locked,
    permissions: [...permissions],
    access: allAccess(),
  };
}
