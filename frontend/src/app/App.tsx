import { observer } from 'mobx-react-lite';
import { Suspense, useEffect, useRef, useState } from 'react';
import { HashRouter, Navigate, Route, Routes, useLocation, useNavigate } from 'react-router-dom';
import { t } from '../core/i18n';
import { info } from '../core/log';
import { RootStoreProvider, useStores } from '../core/stores/context';
import type { RootStore } from '../core/stores/root';
import { OpenByHandHost } from '../core/shell/OpenByHand';
import { NotAvailableScreen } from '../core/shell/placeholders';
import { Sidebar } from '../core/shell/Sidebar';
import { ConfirmHost, ToastHost } from '../core/shell/Toasts';
import { UpdateNotice } from '../core/shell/updateNotice';
import { StartSpinner } from '../core/StartSpinner';
import { LinkProvider, useLink } from '../link/context';
import type { Link } from '../link/link';
import type { LazyConnection } from '../link/connection';
import { ConnectionProvider } from '../link/useDevice';
import { FeedProvider } from '../media/feed/context';
import type { FeedService } from '../media/feed/feedService';
import { LiveProvider } from '../media/live/context';
import type { LiveRuntime } from '../media/live/runtime';
import { paths, pendingScreens, screens } from './routes';
import { autoPickStartupDevice, deviceListOf } from './startupPick';
import { start } from './bootstrap';

function NavigationLogger() {
  const { pathname } = useLocation();
  useEffect(() => {
    info({ navigate: pathname });
  }, [pathname]);
  return null;
}

function useStartupPick() {
  const { devicesStore } = useStores();
  const { cloudApi } = useLink();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const mountPath = useRef(pathname);
  // `navigate` changes with every location: the pick must not run again on each of them.
  const picked = useRef(false);
  useEffect(() => {
    if (picked.current) return;
    picked.current = true;
    void autoPickStartupDevice({
      store: devicesStore,
      fetchDevices: async () => deviceListOf((await cloudApi.get('devices/')).data),
      mountPath: mountPath.current,
      currentPath: () => window.location.hash.replace(/^#/, '').split('?')[0] || '/',
      replace: (path) => navigate(path, { replace: true }),
    });
  }, [navigate, devicesStore, cloudApi]);
}

function Shell() {
  useStartupPick();
  return (
    <div className="shell">
      <NavigationLogger />
      <Sidebar />
      <main className="shell-main">
        <Suspense fallback={null}>
          <Routes>
            {pendingScreens.map((s) => (
              <Route
                key={s.path}
                path={s.path}
                element={<NotAvailableScreen title={t(s.titleKey)} />}
              />
            ))}
            <Route path={paths.Device} element={<screens.Device />} />
            <Route path={paths.Support} element={<screens.Support />} />
            <Route path={paths.Profile} element={<screens.Profile />} />
            <Route path={paths.About} element={<screens.About />} />
            <Route path={paths.Devices} element={<screens.Devices />} />
            <Route path={paths.DevicesSearch} element={<screens.DevicesSearch />} />
            <Route path={paths.Events} element={<screens.Events />} />
            <Route path={paths.ArchiveSnapshots} element={<screens.ArchiveSnapshots />} />
            <Route path={paths.System} element={<screens.System />} />
            <Route path={paths.ArchiveActions} element={<screens.ArchiveActions />} />
            <Route path={paths.Users} element={<screens.Users />} />
            <Route path={paths.Alerts} element={<screens.Alerts />} />
            <Route path={paths.MobileApps} element={<screens.MobileApps />} />
            <Route path={paths.Network} element={<screens.Network />} />
            <Route path={paths.NetworkEthernet} element={<screens.NetworkEthernet />} />
            <Route path={paths.NetworkWifi} element={<screens.NetworkWifi />} />
            <Route path={paths.Connections} element={<screens.Advanced />} />
            <Route path={paths.VideoArchive} element={<screens.VideoArchive />} />
            <Route path="*" element={<Navigate to={paths.Devices} replace />} />
          </Routes>
        </Suspense>
      </main>
    </div>
  );
}

function SignedOut() {
  return (
    <>
      <NavigationLogger />
      <Suspense fallback={<StartSpinner />}>
        <Routes>
          <Route path={paths.Auth} element={<screens.SignIn />} />
          <Route path={paths.Connections} element={<screens.Advanced />} />
          <Route path="*" element={<Navigate to={paths.Auth} replace />} />
        </Routes>
      </Suspense>
    </>
  );
}

const Layout = observer(function Layout() {
  const { appStore, updateSource } = useStores();
  const update = updateSource.source;
  return (
    <div className="app-layout">
      {appStore.isAuth ? <Shell /> : <SignedOut />}
      {appStore.isAuth && update && <UpdateNotice source={update} />}
      <ToastHost />
      <ConfirmHost />
      <OpenByHandHost />
    </div>
  );
});

export function App({
  root,
  link,
  connection,
  feed,
  live,
}: {
  root: RootStore;
  link: Link;
  connection: LazyConnection;
  feed?: FeedService;
  live: LiveRuntime;
}) {
  const [ready, setReady] = useState(false);
  useEffect(() => {
    let alive = true;
    // Most starts end on the sign-in screen: fetch its code while the native calls run.
    void screens.SignIn.preload();
    start(root, link)
      .catch((err: unknown) => info({ 'start failed': String(err) }))
      .finally(() => {
        if (alive) setReady(true);
      });
    return () => {
      alive = false;
    };
  }, [root, link]);
  if (!ready) return <StartSpinner />;
  return (
    <RootStoreProvider root={root}>
      <LinkProvider link={link}>
        <ConnectionProvider connection={connection}>
          <LiveProvider live={live}>
            <HashRouter>
              {feed ? (
                <FeedProvider feed={feed}>
                  <Layout />
                </FeedProvider>
              ) : (
                <Layout />
              )}
            </HashRouter>
          </LiveProvider>
        </ConnectionProvider>
      </LinkProvider>
    </RootStoreProvider>
  );
}
