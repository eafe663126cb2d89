// Constants of this build, injected by the bundler from config/brand.json.
export interface BuildConfig {
  appName: string;
  brandName: string;
  partnerName: string;
  version: string;
  build: number;
  termsUrl: string;
  privacyUrl: string;
  releaseNotesUrl: string;
  storeUrl: string;
  supportSecurityUrl: string;
  supportAdvisoriesUrl: string;
  supportRecoveryUrl: string;
  supportContactUrl: string;
  authBackgroundColor: string;
  authAccentColor: string;
  authTextColor: string;
  authMutedTextColor: string;
  defaultLocale: string;
  cloudApiUrl: string;
  cloudSocketUrl: string;
  identityUrl: string;
  identityRealm: string;
  identityClientId: string;
  signallingSourceType: number;
  // Always first in the ICE server list, so a peer has a STUN server even when the cloud's list fails.
  defaultStunServer: string;
  servicePasswordSalt: string;
  servicePasswordDigest: string;
  // The account the page presents to an appliance's MQTT broker on the LAN.
  lanMqttUsername: string;
  lanMqttPassword: string;
}

declare const __LUMENO_BUILD_CONFIG__: BuildConfig;

export const buildConfig: BuildConfig = __LUMENO_BUILD_CONFIG__;
