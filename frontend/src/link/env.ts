import { makeAutoObservable } from 'mobx';
import { buildConfig } from '../core/buildConfig';
import { callNative, hasNative } from '../core/native';
import { localKeys, readLocal, removeLocal, writeLocal } from '../core/storage';

export interface EnvConfig {
  URL: string;
  URL_WSS: string;
  URL_WSS_DEVICE_PATH: string;
  KEYCLOAK_URL: string;
  KEYCLOAK_REALM: string;
  KEYCLOAK_CLIENT_ID: string;
  KEYCLOAK_CLIENT_SECRET: string;
  WEBRTC_SOURCE_TYPE: number;
}

export const overridePrefix = 'envOverride:';

export function builtinEnv(): EnvConfig {
  return {
    URL: buildConfig.cloudApiUrl,
    URL_WSS: buildConfig.cloudSocketUrl,
    URL_WSS_DEVICE_PATH: '',
    KEYCLOAK_URL: buildConfig.identityUrl,
    KEYCLOAK_REALM: buildConfig.identityRealm,
    KEYCLOAK_CLIENT_ID: buildConfig.identityClientId,
    KEYCLOAK_CLIENT_SECRET: '',
    WEBRTC_SOURCE_TYPE: buildConfig.signallingSourceType,
  };
}

type TextKey = Exclude<keyof EnvConfig, 'WEBRTC_SOURCE_TYPE'>;
const textKeys: TextKey[] = [
  'URL',
  'URL_WSS',
  'URL_WSS_DEVICE_PATH',
  'KEYCLOAK_URL',
  'KEYCLOAK_REALM',
  'KEYCLOAK_CLIENT_ID',
  'KEYCLOAK_CLIENT_SECRET',
];

function layer(config: EnvConfig, source: (key: string) => string | null | undefined): EnvConfig {
  const out = { ...config };
  for (const key of textKeys) {
    const v = source(key);
    if (typeof v === 'string' && v !== '') out[key] = v;
  }
  const st = source('WEBRTC_SOURCE_TYPE');
  if (typeof st === 'string' && st.trim() !== '' && Number.isFinite(Number(st)))
    out.WEBRTC_SOURCE_TYPE = Number(st);
  return out;
}

// Built-in defaults, then the process environment, then this computer's overrides.
export function composeEnv(
  defaults: EnvConfig,
  fromNative: Record<string, string> | null,
  readOverride: (key: string) => string | null,
): EnvConfig {
  const withNative = fromNative ? layer(defaults, (k) => fromNative[k]) : defaults;
  return layer(withNative, (k) => readOverride(overridePrefix + k));
}

export class EnvStore {
  config: EnvConfig = builtinEnv();

  constructor() {
    makeAutoObservable(this);
  }

  set(config: EnvConfig): void {
    this.config = config;
  }
}

export async function loadEnv(store: EnvStore): Promise<EnvConfig> {
  let fromNative: Record<string, string> | null = null;
  if (hasNative('GetEnv')) {
    try {
      const got = await callNative('GetEnv');
      if (got && typeof got === 'object') fromNative = got;
    } catch {
      // no environment: defaults and overrides stand
    }
  }
  const config = composeEnv(builtinEnv(), fromNative, readLocal);
  store.set(config);
  return config;
}

const withSlash = (v: string) => {
  const t = v.trim();
  return t === '' || t.endsWith('/') ? t : t + '/';
};

export interface EnvEdits {
  URL?: string;
  URL_WSS?: string;
  KEYCLOAK_URL?: string;
  KEYCLOAK_REALM?: string;
  KEYCLOAK_CLIENT_ID?: string;
  WEBRTC_SOURCE_TYPE?: number;
}

export function saveEnvOverrides(edits: EnvEdits): void {
  for (const key of ['URL', 'URL_WSS', 'KEYCLOAK_URL'] as const) {
    const v = edits[key];
    if (v !== undefined) writeLocal(overridePrefix + key, withSlash(v));
  }
  for (const key of ['KEYCLOAK_REALM', 'KEYCLOAK_CLIENT_ID'] as const) {
    const v = edits[key];
    if (v === undefined) continue;
    if (v.trim() === '') removeLocal(overridePrefix + key);
    else writeLocal(overridePrefix + key, v.trim());
  }
  if (edits.WEBRTC_SOURCE_TYPE !== undefined) {
    writeLocal(overridePrefix + 'WEBRTC_SOURCE_TYPE', String(edits.WEBRTC_SOURCE_TYPE));
  }
}

export function resetEnvOverrides(): void {
  for (const key of localKeys()) if (key.startsWith(overridePrefix)) removeLocal(key);
}
