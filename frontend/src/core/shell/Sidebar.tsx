import { observer } from 'mobx-react-lite';
import { useState } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { t } from '../i18n';
import { useStores } from '../stores/context';
import { readLocal, writeLocal } from '../storage';
import { Icon } from '../ui/Icon';
import {
  dashboardTarget,
  displayName,
  initials,
  navGroups,
  parseCollapsed,
  sidebarKey,
} from './navRules';

export const Sidebar = observer(function Sidebar() {
  const {
    brandStore,
    currentDeviceStore,
    devicesStore,
    permissionsStore,
    shellFeatures,
    userStore,
  } = useStores();
  const [collapsed, setCollapsed] = useState(() => parseCollapsed(readLocal(sidebarKey)));
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const ctx = {
    hasAnyPermission: (...c: string[]) => permissionsStore.hasAny(...c),
    conferenceAvailable: shellFeatures.conferenceAvailable,
  };
  const toggle = () => {
    const next = !collapsed;
    setCollapsed(next);
    writeLocal(sidebarKey, next ? '1' : '0');
  };
  const name = displayName(userStore.firstName, userStore.username);
  const caption = t('sb_profile_caption');
  // The bar is dark in both themes, so it carries the light-on-dark artwork.
  const logo = collapsed ? brandStore.mark : brandStore.logoDark;
  return (
    <nav
      className={collapsed ? 'sidebar sidebar-collapsed' : 'sidebar'}
      aria-label={t('nav_main_label')}
    >
      <div className="sidebar-top">
        <img className="sidebar-logo" src={logo} alt={brandStore.appName} />
      </div>
      <div className="sidebar-groups">
        {navGroups.map((group) => (
          <div className="nav-group" key={group.labelKey}>
            {collapsed ? (
              <hr className="nav-rule" title={t(group.labelKey)} />
            ) : (
              <div className="nav-group-label">{t(group.labelKey)}</div>
            )}
            {group.items
              .filter((item) => !item.hidden?.(ctx))
              .map((item) => {
                const active = item.isActive(pathname);
                const label = t(item.labelKey);
                const target =
                  item.id === 'dashboard'
                    ? dashboardTarget(
                        currentDeviceStore.currentDeviceUuid,
                        devicesStore.pickStartupDevice()?.uuid ?? null,
                      )
                    : item.target;
                return (
                  <button
                    key={item.id}
                    type="button"
                    className={active ? 'nav-item nav-item-active' : 'nav-item'}
                    aria-current={active ? 'page' : undefined}
                    title={collapsed ? label : undefined}
                    aria-label={collapsed ? label : undefined}
                    onClick={() => navigate(target)}
                  >
                    <Icon name={item.icon} size={19} />
                    {!collapsed && <span className="nav-label">{label}</span>}
                  </button>
                );
              })}
          </div>
        ))}
      </div>
      <div className="sidebar-foot">
        <button
          type="button"
          className="nav-item sidebar-collapse"
          onClick={toggle}
          title={collapsed ? t('sb_expand') : t('sb_collapse')}
          aria-label={collapsed ? t('sb_expand') : t('sb_collapse')}
          aria-expanded={!collapsed}
        >
          <Icon name={collapsed ? 'chevronRight' : 'chevronLeft'} size={19} />
          {!collapsed && <span className="nav-label">{t('sb_collapse')}</span>}
        </button>
        <button
          type="button"
          className={pathname === '/profile' ? 'user-btn nav-item-active' : 'user-btn'}
          onClick={() => navigate('/profile')}
          title={collapsed ? `${name} · ${caption}` : t('component_tabs_profile')}
          aria-current={pathname === '/profile' ? 'page' : undefined}
        >
          <span className="avatar" aria-hidden="true">
            {initials(userStore.firstName, userStore.username, userStore.email)}
          </span>
          {!collapsed && (
            <span className="user-text">
              <span className="user-name">{name}</span>
              <span className="user-caption">{caption}</span>
            </span>
          )}
        </button>
      </div>
    </nav>
  );
});
