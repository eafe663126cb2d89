import { observer } from 'mobx-react-lite';
import { useCallback, useEffect, useState } from 'react';
import { t } from '../../core/i18n';
import { warn } from '../../core/log';
import { AccessDenied } from '../../core/shell/placeholders';
import { ScreenHeader } from '../../core/shell/ScreenHeader';
import { useStores } from '../../core/stores/context';
import { Button, Card, Pill, Spinner } from '../../core/ui/kit';
import { ApplianceFrame } from '../applianceFrame/ApplianceFrame';
import { useChosenApplianceName, type ApplianceHandle } from '../applianceFrame/useAppliance';
import { AccountCard } from './AccountCard';
import { rolePermissionAction, userControls, userRowActions } from './gating';
import { Menu } from './Menu';
import { namedItems, type NamedItem } from './resourceAccess';
import { PermissionsDialog, RoleNameDialog } from './RoleDialogs';
import { InviteDialog, UserDialog } from './UserDialog';
import {
  catalogueOf,
  initialsOf,
  isRefusal,
  refusalText,
  roleDisplayName,
  rolesOf,
  usersOf,
  type ApplianceUser,
  type CatalogueEntry,
  type Role,
} from './userRules';
import './users.css';

export const UsersScreen = observer(function UsersScreen() {
  const name = useChosenApplianceName();
  return (
    <div className="screen">
      <ScreenHeader title={t('usr_title')} context={name} />
      <div className="screen-body users-body">
        <ApplianceFrame>{(api) => <UsersBody api={api} />}</ApplianceFrame>
      </div>
    </div>
  );
});

interface Lists {
  users: ApplianceUser[];
  roles: Role[];
  catalogue: CatalogueEntry[];
  cameras: NamedItem[];
}

type Open =
  | { kind: 'user'; user: ApplianceUser | null }
  | { kind: 'invite'; url: string }
  | { kind: 'roleName'; role: Role | null }
  | { kind: 'permissions'; role: Role }
  | null;

const ok = (status: number) => status >= 200 && status < 300;
const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err));

const UsersBody = observer(function UsersBody({ api }: { api: ApplianceHandle }) {
  const { brandStore, confirmStore, permissionsStore, toastStore } = useStores();
  const { request } = api;
  const [lists, setLists] = useState<Lists | null>(null);
  const [denied, setDenied] = useState(false);
  const [error, setError] = useState('');
  const [open, setOpen] = useState<Open>(null);
  const [me, setMe] = useState('');
  const has = (c: string) => permissionsStore.has(c);
  const controls = userControls(has);

  const load = useCallback(async () => {
    try {
      const [u, r, c, cams] = await Promise.all([
        request('GET', '/api/auth/user/'),
        request('GET', '/api/auth/groups/'),
        request('GET', '/api/auth/permissions/'),
        request('GET', '/api/camera/').catch(() => null),
      ]);
      if (isRefusal(u.status) || isRefusal(r.status)) {
        setDenied(true);
        return;
      }
      setDenied(false);
      const failed = [u, r, c].find((x) => !ok(x.status));
      if (failed) throw new Error(refusalText(failed.status, failed.data));
      setLists({
        users: usersOf(u.data),
        roles: rolesOf(r.data),
        catalogue: catalogueOf(c.data),
        cameras: cams && ok(cams.status) ? namedItems(cams.data, 'camera') : [],
      });
      setError('');
    } catch (err) {
      warn({ 'users load failed': errorText(err) });
      setError(t('usr_load_failed', { error: errorText(err) }));
    }
  }, [request]);
  useEffect(() => void load(), [load]);

  const remove = async (what: 'user' | 'role', id: number, name: string) => {
    const lost =
      what === 'user' ? t('usr_delete_user_loses', { name }) : t('usr_delete_role_loses', { name });
    const yes = await confirmStore.ask(`${t('usr_delete_ask', { name })}\n\n${lost}`, {
      danger: true,
      okLabel: t('usr_delete'),
      cancelLabel: t('usr_cancel'),
    });
    if (!yes) return;
    try {
      const r = await request(
        'DELETE',
        what === 'user' ? `/api/auth/user/${id}/` : `/api/auth/groups/${id}/`,
      );
      if (!ok(r.status)) throw new Error(refusalText(r.status, r.data));
      void load();
    } catch (err) {
      toastStore.show(t('usr_delete_failed', { error: errorText(err) }), 'danger', 3000);
    }
  };

  const invite = async (user: ApplianceUser) => {
    try {
      const r = await request('POST', '/api/device_auth/', { source: 'wui', user: user.id });
      const url = (r.data as { url?: unknown } | null)?.url;
      if (!ok(r.status) || typeof url !== 'string') throw new Error(refusalText(r.status, r.data));
      setOpen({ kind: 'invite', url });
    } catch (err) {
      toastStore.show(t('usr_invite_failed', { error: errorText(err) }), 'danger', 3000);
    }
  };

  const close = () => setOpen(null);
  const saved = () => {
    setOpen(null);
    void load();
  };

  const brand = brandStore.brandName;
  return (
    <>
      <AccountCard api={api} onAccount={setMe} />
      {denied ? (
        <AccessDenied what={t('usr_what')} />
      ) : error && !lists ? (
        <p className="form-error" role="alert">
          {error}
        </p>
      ) : !lists ? (
        <div className="state" role="status">
          <Spinner size={28} />
          <p className="state-hint">{t('common_loading')}</p>
        </div>
      ) : (
        <div className="users-columns">
          <Card className="users-col">
            <div className="users-col-head">
              <h3 className="card-title">{t('usr_users')}</h3>
              {controls.addUser && (
                <Button size="sm" onClick={() => setOpen({ kind: 'user', user: null })}>
                  {t('usr_add')}
                </Button>
              )}
            </div>
            {error && (
              <p className="form-error" role="alert">
                {error}
              </p>
            )}
            <ul className="users-list">
              {lists.users.map((u) => {
                const role = lists.roles.find((r) => r.id === u.group);
                const pill = u.isOwner ? t('usr_owner') : role ? roleDisplayName(role.name) : '—';
                const strong = /admin|owner/i.test(u.isOwner ? 'owner' : (role?.name ?? ''));
                const actions = userRowActions(u, me, has);
                const fullName = [u.first_name, u.last_name].filter(Boolean).join(' ');
                return (
                  <li key={u.id} className="users-row">
                    <span className="avatar" aria-hidden="true">
                      {initialsOf(u.first_name, u.last_name, u.username, u.email)}
                    </span>
                    <div className="users-text">
                      <strong>{u.username}</strong>
                      <span className="users-sub">{u.email || fullName || u.username}</span>
                    </div>
                    <Pill tone={strong ? 'accent' : 'neutral'}>{pill}</Pill>
                    <Menu
                      label={t('usr_menu', { name: u.username })}
                      items={[
                        ...(actions.invite
                          ? [{ label: t('usr_invite'), onSelect: () => void invite(u) }]
                          : []),
                        ...(actions.edit
                          ? [
                              {
                                label: t('usr_edit'),
                                onSelect: () => setOpen({ kind: 'user', user: u }),
                              },
                            ]
                          : []),
                        ...(actions.remove
                          ? [
                              {
                                label: t('usr_delete'),
                                danger: true,
                                onSelect: () => void remove('user', u.id, u.username),
                              },
                            ]
                          : []),
                      ]}
                    />
                  </li>
                );
              })}
            </ul>
            <p className="net-hint">{t('usr_intro', { brand })}</p>
          </Card>
          <Card className="users-col">
            <div className="users-col-head">
              <h3 className="card-title">{t('role_roles')}</h3>
              {controls.addRole && (
                <Button size="sm" onClick={() => setOpen({ kind: 'roleName', role: null })}>
                  {t('role_add')}
                </Button>
              )}
            </div>
            <ul className="users-list">
              {lists.roles.map((r) => {
                const action = rolePermissionAction(r, has);
                const custom = !r.is_predefined;
                return (
                  <li key={r.id} className="users-row">
                    <div className="users-text">
                      {custom && controls.renameRole ? (
                        <button
                          type="button"
                          className="link-btn role-name"
                          title={t('role_rename')}
                          onClick={() => setOpen({ kind: 'roleName', role: r })}
                        >
                          {roleDisplayName(r.name)}
                        </button>
                      ) : (
                        <strong>{roleDisplayName(r.name)}</strong>
                      )}
                    </div>
                    {custom ? (
                      <Menu
                        label={t('usr_menu', { name: roleDisplayName(r.name) })}
                        items={[
                          ...(action
                            ? [
                                {
                                  label:
                                    action === 'edit'
                                      ? t('role_edit_permissions')
                                      : t('role_view_permissions'),
                                  onSelect: () => setOpen({ kind: 'permissions', role: r }),
                                },
                              ]
                            : []),
                          ...(controls.deleteRole
                            ? [
                                {
                                  label: t('usr_delete'),
                                  danger: true,
                                  onSelect: () =>
                                    void remove('role', r.id, roleDisplayName(r.name)),
                                },
                              ]
                            : []),
                        ]}
                      />
                    ) : (
                      action && (
                        <Button
                          variant="ghost"
                          size="sm"
                          onClick={() => setOpen({ kind: 'permissions', role: r })}
                        >
                          {action === 'edit'
                            ? t('role_edit_permissions')
                            : t('role_view_permissions')}
                        </Button>
                      )
                    )}
                  </li>
                );
              })}
            </ul>
            <p className="net-hint">{t('role_intro')}</p>
          </Card>
        </div>
      )}
      {open?.kind === 'user' && lists && (
        <UserDialog
          user={open.user}
          roles={lists.roles}
          request={request}
          onClose={close}
          onSaved={saved}
        />
      )}
      {open?.kind === 'invite' && <InviteDialog url={open.url} onClose={close} />}
      {open?.kind === 'roleName' && lists && (
        <RoleNameDialog
          role={open.role}
          roles={lists.roles}
          request={request}
          onClose={close}
          onSaved={saved}
        />
      )}
      {open?.kind === 'permissions' && lists && (
        <PermissionsDialog
          role={open.role}
          catalogue={lists.catalogue}
          cameras={lists.cameras}
          request={request}
          onClose={close}
        />
      )}
    </>
  );
});
