import { useEffect, useState } from 'react';
import { t } from '../../core/i18n';
import { FormDialog } from './FormDialog';
import { warn } from '../../core/log';
import { useStores } from '../../core/stores/context';
import { Dialog } from '../../core/ui/Dialog';
import { Button, Spinner, TextField } from '../../core/ui/kit';
import type { ApplianceRequest } from '../../link/applianceTask';
import {
  accessBody,
  accessOf,
  namedItems,
  resourceKinds,
  type Access,
  type NamedItem,
  type ResourceKind,
} from './resourceAccess';
import {
  categoryLabel,
  isRoleLocked,
  permissionLabel,
  refusalText,
  roleDisplayName,
  roleNameError,
  roleNameRefusal,
  togglePermission,
  type CatalogueEntry,
  type Role,
} from './userRules';

export function RoleNameDialog({
  role,
  roles,
  request,
  onClose,
  onSaved,
}: {
  role: Role | null;
  roles: readonly Role[];
  request: ApplianceRequest;
  onClose: () => void;
  onSaved: () => void;
}) {
  const { toastStore } = useStores();
  const [name, setName] = useState(role?.name ?? '');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const save = async () => {
    const found = roleNameError(name, roles, role?.id ?? null);
    if (found) {
      setError(found);
      return;
    }
    setBusy(true);
    try {
      const r = role
        ? await request('PATCH', `/api/auth/groups/${role.id}/`, { name: name.trim() })
        : await request('POST', '/api/auth/groups/', { name: name.trim() });
      if (r.status < 200 || r.status >= 300) {
        setError(roleNameRefusal(name, r.data) ?? refusalText(r.status, r.data));
        return;
      }
      toastStore.show(t('usr_saved'), 'success', 1500);
      onSaved();
    } catch (err) {
      setError(err instanceof Error ? err.message : String(err));
    } finally {
      setBusy(false);
    }
  };
  return (
    <FormDialog
      title={role ? t('role_rename') : t('role_add')}
      busy={busy}
      formError={error}
      onSave={save}
      onClose={onClose}
    >
      <TextField
        label={t('role_name')}
        value={name}
        maxLength={150}
        autoFocus
        onChange={(e) => {
          setName(e.target.value);
          setError('');
        }}
      />
    </FormDialog>
  );
}

const ok = (status: number) => status >= 200 && status < 300;

interface Loaded {
  chosen: Set<string>;
  // Null when the appliance has no per-role resource access (older firmware).
  access: Record<ResourceKind, Access> | null;
  items: Record<ResourceKind, NamedItem[]>;
}

export function PermissionsDialog({
  role,
  catalogue,
  cameras,
  request,
  onClose,
}: {
  role: Role;
  catalogue: readonly CatalogueEntry[];
  cameras: NamedItem[];
  request: ApplianceRequest;
  onClose: () => void;
}) {
  const { toastStore } = useStores();
  const locked = isRoleLocked(role);
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [loadError, setLoadError] = useState('');
  const [empty, setEmpty] = useState<Partial<Record<ResourceKind, boolean>>>({});
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    let alive = true;
    void (async () => {
      try {
        const p = await request('GET', `/api/auth/groups/${role.id}/permissions/`);
        if (!ok(p.status)) throw new Error(refusalText(p.status, p.data));
        const chosen = new Set(Array.isArray(p.data) ? p.data.map(String) : []);
        const [cam, rel, aud, relays, speakers] = await Promise.all(
          [
            ...resourceKinds.map((k) => `/api/auth/groups/${role.id}/${k}/`),
            '/api/relay/',
            '/api/audio/ip-speaker/',
          ].map((path) => request('GET', path).catch(() => null)),
        );
        const reads = [cam, rel, aud];
        let access: Loaded['access'] = null;
        if (reads.every((r) => r && r.status === 200))
          access = {
            cameras: accessOf('cameras', cam!.data),
            relays: accessOf('relays', rel!.data),
            'audio-devices': accessOf('audio-devices', aud!.data),
          };
        else
          warn({
            'group resource access load failed (older firmware?)': reads.map((r) => r?.status ?? 0),
          });
        if (alive)
          setLoaded({
            chosen,
            access,
            items: {
              cameras,
              relays: namedItems(relays && ok(relays.status) ? relays.data : null, 'relay'),
              'audio-devices': namedItems(
                speakers && ok(speakers.status) ? speakers.data : null,
                'speaker',
              ),
            },
          });
      } catch (err) {
        warn({ 'group permissions load failed': String(err) });
        if (alive) setLoadError(err instanceof Error ? err.message : String(err));
      }
    })();
    return () => {
      alive = false;
    };
  }, [request, role.id, cameras]);

  const shown = catalogue.filter(
    (p) => role.is_predefined || !['roles', 'users'].includes(p.category.toLowerCase()),
  );
  const categories = [...new Set(shown.map((p) => p.category))];

  const save = async () => {
    if (!loaded) return;
    if (loaded.access) {
      const missing: Partial<Record<ResourceKind, boolean>> = {};
      for (const k of resourceKinds)
        if (loaded.access[k].mode === 'specific' && loaded.access[k].ids.length === 0)
          missing[k] = true;
      setEmpty(missing);
      if (Object.keys(missing).length) {
        toastStore.show(t('role_select_required'), 'danger', 2500);
        return;
      }
    }
    setBusy(true);
    try {
      if (loaded.access)
        for (const k of resourceKinds) {
          const r = await request(
            'POST',
            `/api/auth/groups/${role.id}/${k}/`,
            accessBody(k, loaded.access[k]),
          );
          if (!ok(r.status)) throw new Error(refusalText(r.status, r.data));
        }
      const r = await request('POST', `/api/auth/groups/${role.id}/permissions/`, {
        permissions: [...loaded.chosen],
      });
      if (!ok(r.status)) {
        const why = refusalText(r.status, r.data);
        throw new Error(loaded.access ? `${why} — ${t('role_resources_saved_only')}` : why);
      }
      toastStore.show(t('role_saved'), 'success', 1500);
      onClose();
    } catch (err) {
      toastStore.show(
        t('role_save_failed', { error: err instanceof Error ? err.message : String(err) }),
        'danger',
        4000,
      );
    } finally {
      setBusy(false);
    }
  };

  const setAccess = (k: ResourceKind, a: Access) => {
    if (!loaded?.access) return;
    setLoaded({ ...loaded, access: { ...loaded.access, [k]: a } });
    setEmpty({ ...empty, [k]: false });
  };

  return (
    <Dialog
      title={t('role_permissions_of', { name: roleDisplayName(role.name) })}
      onClose={onClose}
      width={620}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            {locked ? t('common_close') : t('usr_cancel')}
          </Button>
          {!locked && (
            <Button busy={busy} disabled={!loaded} onClick={() => void save()}>
              {t('usr_save')}
            </Button>
          )}
        </>
      }
    >
      {loadError ? (
        <p className="form-error" role="alert">
          {loadError}
        </p>
      ) : !loaded ? (
        <div className="state" role="status">
          <Spinner size={24} />
          <p className="state-hint">{t('common_loading')}</p>
        </div>
      ) : (
        <div className="perm-list">
          {categories.map((cat) => (
            <fieldset key={cat} className="perm-group">
              <legend>{categoryLabel(cat)}</legend>
              {shown
                .filter((p) => p.category === cat)
                .map((p) => {
                  const on = loaded.chosen.has(p.codename);
                  return (
                    <div key={p.codename}>
                      <label className="perm-item">
                        <input
                          type="checkbox"
                          checked={on}
                          disabled={locked}
                          onChange={(e) =>
                            setLoaded({
                              ...loaded,
                              chosen: togglePermission(loaded.chosen, p, e.target.checked),
                            })
                          }
                        />
                        {permissionLabel(p.codename, p.name)}
                      </label>
                      {p.permissions.map((s) => (
                        <label key={s.codename} className="perm-item perm-sub">
                          <input
                            type="checkbox"
                            checked={loaded.chosen.has(s.codename)}
                            disabled={locked || !on}
                            onChange={(e) =>
                              setLoaded({
                                ...loaded,
                                chosen: togglePermission(
                                  loaded.chosen,
                                  { codename: s.codename, permissions: [] },
                                  e.target.checked,
                                ),
                              })
                            }
                          />
                          {permissionLabel(s.codename, s.name)}
                        </label>
                      ))}
                    </div>
                  );
                })}
            </fieldset>
          ))}
          {loaded.access && (
            <fieldset className="perm-group">
              <legend>{t('role_resource_access')}</legend>
              <p className="net-hint">{t('role_feed_hint')}</p>
              {resourceKinds.map((k) => (
                <AccessRow
                  key={k}
                  kind={k}
                  access={loaded.access![k]}
                  items={loaded.items[k]}
                  locked={locked}
                  empty={!!empty[k]}
                  onChange={(a) => setAccess(k, a)}
                />
              ))}
            </fieldset>
          )}
        </div>
      )}
    </Dialog>
  );
}

const kindLabel = {
  cameras: 'role_cameras',
  relays: 'role_relays',
  'audio-devices': 'role_audio_devices',
} as const;

function AccessRow({
  kind,
  access,
  items,
  locked,
  empty,
  onChange,
}: {
  kind: ResourceKind;
  access: Access;
  items: NamedItem[];
  locked: boolean;
  empty: boolean;
  onChange: (a: Access) => void;
}) {
  return (
    <div className="access-row">
      <div className="access-head">
        <strong>{t(kindLabel[kind])}</strong>
        {(['all', 'specific'] as const).map((mode) => (
          <label key={mode} className="net-radio">
            <input
              type="radio"
              checked={access.mode === mode}
              disabled={locked}
              onChange={() => onChange({ ...access, mode })}
            />
            {mode === 'all' ? t('role_all') : t('role_specific')}
          </label>
        ))}
      </div>
      {access.mode === 'specific' && (
        <div className="access-items">
          {items.length === 0 && <span className="net-hint">—</span>}
          {items.map((item) => (
            <label key={item.id} className="perm-item">
              <input
                type="checkbox"
                checked={access.ids.includes(item.id)}
                disabled={locked}
                onChange={(e) =>
                  onChange({
                    ...access,
                    ids: e.target.checked
                      ? [...access.ids, item.id]
                      : access.ids.filter((id) => id !== item.id),
                  })
                }
              />
              {item.name}
            </label>
          ))}
          {empty && <p className="form-error">{t('role_select_required')}</p>}
        </div>
      )}
    </div>
  );
}
