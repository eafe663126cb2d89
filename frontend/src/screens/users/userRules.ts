import { en } from '../../core/locales/en';
import { t, type TranslationKey } from '../../core/i18n';

export interface ApplianceUser {
  id: number;
  username: string;
  email: string;
  first_name: string;
  last_name: string;
  group: number | null;
  isOwner: boolean;
}

export interface Role {
  id: number;
  name: string;
  is_predefined: boolean;
  is_locked?: boolean;
}

export interface CatalogueEntry {
  category: string;
  codename: string;
  name: string;
  permissions: { codename: string; name: string }[];
}

const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const record = (v: unknown): Record<string, unknown> =>
  v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
const listOf = (data: unknown): unknown[] =>
  Array.isArray(data)
    ? data
    : Array.isArray(record(data)['results'])
      ? (record(data)['results'] as unknown[])
      : [];

// Answers may lack fields or carry extra ones; what the screens need is read defensively.
export function usersOf(data: unknown): ApplianceUser[] {
  return listOf(data)
    .map(record)
    .filter((u) => typeof u['id'] === 'number')
    .map((u) => ({
      id: u['id'] as number,
      username: text(u['username']),
      email: text(u['email']),
      first_name: text(u['first_name']),
      last_name: text(u['last_name']),
      group: typeof u['group'] === 'number' ? u['group'] : null,
      isOwner: record(u['extended_info'])['is_owner'] === true,
    }));
}

export function rolesOf(data: unknown): Role[] {
  return listOf(data)
    .map(record)
    .filter((r) => typeof r['id'] === 'number')
    .map((r) => ({
      id: r['id'] as number,
      name: text(r['name']),
      is_predefined: r['is_predefined'] === true,
      ...(typeof r['is_locked'] === 'boolean' ? { is_locked: r['is_locked'] } : {}),
    }));
}

export function catalogueOf(data: unknown): CatalogueEntry[] {
  return listOf(data)
    .map(record)
    .filter((p) => typeof p['codename'] === 'string')
    .map((p) => ({
      category: text(p['category']),
      codename: text(p['codename']),
      name: text(p['name']),
      permissions: listOf(p['permissions'])
        .map(record)
        .filter((s) => typeof s['codename'] === 'string')
        .map((s) => ({ codename: text(s['codename']), name: text(s['name']) })),
    }));
}

const predefined = /^(administrator|editor|viewer)(?:_.+_cloud)?$/i;
const predefinedKey: Record<string, TranslationKey> = {
  administrator: 'role_administrator',
  editor: 'role_editor',
  viewer: 'role_viewer',
};

export function roleDisplayName(name: string): string {
  const m = predefined.exec(name);
  if (!m) return name === '' ? '—' : name;
  const base = t(predefinedKey[m[1]!.toLowerCase()]!);
  return /_cloud$/i.test(name) ? `${base} · ${t('role_cloud')}` : base;
}

export function isRoleLocked(role: Role): boolean {
  if (typeof role.is_locked === 'boolean') return role.is_locked;
  return /^administrator(?:_.+_cloud)?$/i.test(role.name);
}

export function initialsOf(first: string, last: string, username: string, email: string): string {
  const f = first.trim();
  const l = last.trim();
  if (f && l) return (f[0]! + l[0]!).toUpperCase();
  const source = username.trim() || email.trim();
  const parts = source.split(/[\s._@+-]+/).filter(Boolean);
  if (parts.length >= 2) return (parts[0]![0]! + parts[1]![0]!).toUpperCase();
  if (parts.length === 1) return parts[0]!.slice(0, 2).toUpperCase();
  return f ? f.slice(0, 2).toUpperCase() : '?';
}

export const usernameShape = /^[A-Za-z0-9_.@+-]+$/;

export interface UserForm {
  username: string;
  password: string;
  role: string;
  first_name: string;
  last_name: string;
  email: string;
  newPassword: string;
  confirmPassword: string;
}

export type UserFormMode = 'create' | 'edit' | 'password';

// The first message per field, in the order the dialog shows them.
export function userFormErrors(
  mode: UserFormMode,
  f: UserForm,
): Partial<Record<keyof UserForm, string>> {
  const errors: Partial<Record<keyof UserForm, string>> = {};
  if (mode === 'password') {
    if (f.newPassword === '') errors.newPassword = t('usr_password_required');
    else if (f.newPassword !== f.confirmPassword)
      errors.confirmPassword = t('usr_passwords_differ');
    return errors;
  }
  const name = f.username.trim();
  if (name === '') errors.username = t('usr_username_required');
  else if (name.length > 150 || !usernameShape.test(name))
    errors.username = t('usr_username_invalid');
  if (mode === 'create' && f.password === '') errors.password = t('usr_password_required');
  if (mode === 'create' && f.role === '') errors.role = t('usr_role_required');
  return errors;
}

// A refusal as the dialogs show it: each member of the answer, or the status alone.
export function refusalText(status: number, data: unknown): string {
  const members = Object.entries(record(data));
  if (members.length === 0) return `HTTP ${status}`;
  const joined = members
    .map(
      ([k, v]) =>
        `${k}: ${Array.isArray(v) ? v.map(String).join(' ') : typeof v === 'string' ? v : JSON.stringify(v)}`,
    )
    .join(' · ');
  return joined.length > 220 ? joined.slice(0, 220) : joined;
}

export function roleNameError(
  name: string,
  roles: readonly Role[],
  editingId: number | null,
): string | null {
  const trimmed = name.trim();
  if (trimmed === '') return t('role_name_required');
  const lower = trimmed.toLowerCase();
  if (roles.some((r) => r.id !== editingId && r.name.toLowerCase() === lower))
    return t('role_name_taken', { name: trimmed });
  return null;
}

// The appliance's own wording for a duplicate name is mapped onto ours.
export function roleNameRefusal(name: string, data: unknown): string | null {
  const v = record(data)['name'];
  const said = Array.isArray(v) ? v.map(String).join(' ') : text(v);
  return /exist|unique|already/i.test(said) ? t('role_name_taken', { name: name.trim() }) : null;
}

export function permissionLabel(codename: string, ownName: string): string {
  const key = `perm_${codename}`;
  return key in en ? t(key as TranslationKey) : ownName || codename;
}

export function categoryLabel(category: string): string {
  const key = `perm_cat_${category.toLowerCase().replace(/[^a-z0-9]+/g, '_')}`;
  return key in en ? t(key as TranslationKey) : category;
}

// Sub-permissions only mean something under their parent, so the parent takes them along.
export function togglePermission(
  chosen: ReadonlySet<string>,
  entry: Pick<CatalogueEntry, 'codename' | 'permissions'>,
  on: boolean,
): Set<string> {
  const next = new Set(chosen);
  if (on) next.add(entry.codename);
  else {
    next.delete(entry.codename);
    for (const s of entry.permissions) next.delete(s.codename);
  }
  return next;
}

export const isRefusal = (status: number) => status === 401 || status === 403;

export interface AccountForm {
  username: string;
  email: string;
}

const emailShape = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function accountFormErrors(f: AccountForm): Partial<Record<keyof AccountForm, string>> {
  const errors: Partial<Record<keyof AccountForm, string>> = {};
  if (f.username.trim() === '') errors.username = t('acct_required');
  const email = f.email.trim();
  if (email !== '' && !emailShape.test(email)) errors.email = t('acct_email_invalid');
  return errors;
}

export interface PasswordForm {
  current: string;
  next: string;
  confirm: string;
}

export function passwordFormErrors(f: PasswordForm): Partial<Record<keyof PasswordForm, string>> {
  const errors: Partial<Record<keyof PasswordForm, string>> = {};
  if (f.current === '') errors.current = t('acct_required');
  if (f.next.length < 8) errors.next = t('acct_min_length');
  else if (f.next !== f.confirm) errors.confirm = t('acct_passwords_differ');
  return errors;
}
