import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import brand from './config/brand.json' with { type: 'json' };

// Brand constants and service credentials are build configuration: config/brand.json,
// with the service password's salt and digest replaceable per deployment through
// LUMENO_SERVICE_PASSWORD_SALT / LUMENO_SERVICE_PASSWORD_DIGEST, and the LAN MQTT account
// through LUMENO_LAN_MQTT_USERNAME / LUMENO_LAN_MQTT_PASSWORD, at build time.
function buildConfig(): Record<string, unknown> {
  const config: Record<string, unknown> = { ...brand };
  const vars =
    (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env ?? {};
  // The update tests build the same page under a later build number.
  const buildNumber = Number(vars.LUMENO_BUILD_NUMBER);
  if (Number.isInteger(buildNumber) && buildNumber > 0) config.build = buildNumber;
  const salt = vars.LUMENO_SERVICE_PASSWORD_SALT;
  const digest = vars.LUMENO_SERVICE_PASSWORD_DIGEST;
  if (salt) config.servicePasswordSalt = salt;
  if (digest) config.servicePasswordDigest = digest;
  const mqttUser = vars.LUMENO_LAN_MQTT_USERNAME;
  const mqttPassword = vars.LUMENO_LAN_MQTT_PASSWORD;
  if (mqttUser) config.lanMqttUsername = mqttUser;
  if (mqttPassword) config.lanMqttPassword = mqttPassword;
  return config;
}

// Libraries that only some screens need; the start-up must not parse them.
const screenOnly = /node_modules\/(hls\.js|livekit-client|@?[\w-]*rnnoise[\w-]*)\//;

function keepEntryLean(): Plugin {
  return {
    name: 'lumeno-keep-entry-lean',
    generateBundle(_options, bundle) {
      for (const chunk of Object.values(bundle)) {
        if (chunk.type !== 'chunk' || !chunk.isEntry) continue;
        const heavy = Object.keys(chunk.modules).filter((id) => screenOnly.test(id));
        if (heavy.length > 0) {
          this.error(
            `the start-up script includes ${heavy[0]}: import it from the screen that uses it ` +
              '(a lazy route), not from code the start-up loads',
          );
        }
      }
    },
  };
}

// The window's engine is Chromium 102: emit syntax it runs, and never preload modules with
// fetch(), which the embedded scheme does not serve.
export default defineConfig({
  base: '/',
  plugins: [react(), keepEntryLean()],
  define: {
    __LUMENO_BUILD_CONFIG__: JSON.stringify(buildConfig()),
  },
  build: {
    target: 'chrome102',
    modulePreload: false,
    // One style sheet in index.html: the lazily loaded screens then need no <link> injection.
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    outDir: 'dist',
    emptyOutDir: true,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
  },
});
