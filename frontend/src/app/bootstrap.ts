import { activate, currentLanguage, setLocaleContext } from '../core/i18n';
import { partnerName, presentBrand } from '../core/brand';
import { buildConfig } from '../core/buildConfig';
import { info, installLogging, setLogMetadataSource } from '../core/log';
import type { RootStore } from '../core/stores/root';
import { readLocal } from '../core/storage';
import { loadEnv } from '../link/env';
import type { Link } from '../link/link';

// What the link reports, shown by the stores: the link itself never touches screen state.
export function connectLinkToStores(root: RootStore, link: Link): void {
  link.session.onEnded(() => root.appStore.setAuth(false));
}

// Synchronous part of the start: hooks go in before anything else can fail.
export function prepare(root: RootStore, link: Link): void {
  installLogging();
  setLocaleContext({
    brandName: () => root.brandStore.brandName,
    partnerName: () => partnerName,
    defaultLocales: () => {
      let override: unknown;
      try {
        override = (JSON.parse(readLocal('appBrand') ?? '{}') as { defaultLocale?: unknown })
          .defaultLocale;
      } catch {
        override = undefined;
      }
      return [typeof override === 'string' ? override : '', buildConfig.defaultLocale];
    },
  });
  setLogMetadataSource(() => {
    const c = link.envStore.config;
    return {
      keycloak_url: c.KEYCLOAK_URL,
      keycloak_realm: c.KEYCLOAK_REALM,
      keycloak_client_id: c.KEYCLOAK_CLIENT_ID,
      api_url: c.URL,
      wss_url: c.URL_WSS,
      user_email: root.userStore.email,
      user_name: root.userStore.username || root.userStore.firstName,
    };
  });
  connectLinkToStores(root, link);
  root.themeStore.apply();
  presentBrand(root.brandStore, root.themeStore);
  root.fontScaleStore.apply();
}

// The one-time asynchronous start before the first real render.
// Its steps leave performance marks ("start:…") that bench/startup.sh reports.
export async function start(root: RootStore, link: Link): Promise<void> {
  performance.mark('start:begin');
  await loadEnv(link.envStore);
  performance.mark('start:env');
  activate(currentLanguage());
  void root.devicesStore.loadPersisted();
  const outcome = await link.session.restoreSession();
  performance.mark('start:session');
  info({ 'session restore': outcome });
  if (outcome === 'restored') {
    root.appStore.setAuth(true);
    void link.session.loadUserProfile().then((p) => p && root.userStore.setUser(p));
  }
}
