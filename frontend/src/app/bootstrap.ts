import { activate, currentLanguage, setLocaleContext } from '../core/i18n';
import { brandStore, partnerName } from '../core/brand';
import { buildConfig } from '../core/buildConfig';
import { fontScaleStore } from '../core/fontScale';
import { info, installLogging, setLogMetadataSource } from '../core/log';
import { userStore } from '../core/stores/app';
import { devicesStore } from '../core/stores/devices';
import { readLocal } from '../core/storage';
import { env, loadEnv } from '../link/env';
import { restoreSession } from '../link/session';

// Synchronous part of the start: stores exist (their modules ran), hooks go in before
// anything else can fail.
export function prepare(): void {
  installLogging();
  setLocaleContext({
    brandName: () => brandStore.brandName,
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
    const c = env();
    return {
      keycloak_url: c.KEYCLOAK_URL,
      keycloak_realm: c.KEYCLOAK_REALM,
      keycloak_client_id: c.KEYCLOAK_CLIENT_ID,
      api_url: c.URL,
      wss_url: c.URL_WSS,
      user_email: userStore.email,
      user_name: userStore.username || userStore.firstName,
    };
  });
  fontScaleStore.apply();
}

// The one-time asynchronous start before the first real render.
// Its steps leave performance marks ("start:…") that bench/startup.sh reports.
export async function start(): Promise<void> {
  performance.mark('start:begin');
  await loadEnv();
  performance.mark('start:env');
  activate(currentLanguage());
  void devicesStore.loadPersisted();
  const outcome = await restoreSession();
  performance.mark('start:session');
  info({ 'session restore': outcome });
}
