import type { Role } from './userRules';
import { isRoleLocked } from './userRules';

export type Has = (codename: string) => boolean;

// Which controls of the Users page a right unlocks. The appliance still refuses what the
// page might have missed; hiding only spares the user a pointless try.
export function userControls(has: Has) {
  return {
    addUser: has('add_user'),
    editUser: has('change_user'),
    deleteUser: has('delete_user'),
    inviteUser: has('change_deviceauth'),
    addRole: has('add_group'),
    renameRole: has('change_group'),
    deleteRole: has('delete_group'),
    editPermissions: has('change_group'),
  };
}

export type RolePermissionAction = 'view' | 'edit' | null;

export function rolePermissionAction(role: Role, has: Has): RolePermissionAction {
  if (isRoleLocked(role)) return has('view_group') ? 'view' : null;
  if (has('change_group')) return 'edit';
  return has('view_group') ? 'view' : null;
}

// The owner and the signed-in account are managed elsewhere (the account card).
export function userRowActions(
  user: { isOwner: boolean; username: string },
  me: string,
  has: Has,
): { invite: boolean; edit: boolean; remove: boolean } {
  if (user.isOwner || user.username === me) return { invite: false, edit: false, remove: false };
  const c = userControls(has);
  return { invite: c.inviteUser, edit: c.editUser, remove: c.deleteUser };
}
