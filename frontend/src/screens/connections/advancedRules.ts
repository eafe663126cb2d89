import { builtinBrand, brandOverrideKey, type BrandFields } from '../../core/brand';
import { languageTagKey } from '../../core/i18n';
import { removeLocal, writeLocal } from '../../core/storage';
import type { EnvConfig, EnvEdits } from '../../link/env';

export interface ServerForm {
  KEYCLOAK_URL: string;
  KEYCLOAK_REALM: string;
  KEYCLOAK_CLIENT_ID: string;
  URL: string;
  URL_WSS: string;
  WEBRTC_SOURCE_TYPE: string;
}

export function serverFormOf(config: EnvConfig): ServerForm {
  return {
    KEYCLOAK_URL: config.KEYCLOAK_URL,
    KEYCLOAK_REALM: config.KEYCLOAK_REALM,
    KEYCLOAK_CLIENT_ID: config.KEYCLOAK_CLIENT_ID,
    URL: config.URL,
    URL_WSS: config.URL_WSS,
    WEBRTC_SOURCE_TYPE: String(config.WEBRTC_SOURCE_TYPE),
  };
}

// Only what the user changed becomes an override: an untouched field keeps following the
// environment and the build.
export function serverEdits(form: ServerForm, config: EnvConfig): EnvEdits {
  const edits: EnvEdits = {};
  for (const key of [
    'KEYCLOAK_URL',
    'KEYCLOAK_REALM',
    'KEYCLOAK_CLIENT_ID',
    'URL',
    'URL_WSS',
  ] as const)
    if (form[key] !== config[key]) edits[key] = form[key];
  const st = form.WEBRTC_SOURCE_TYPE.trim();
  if (st !== '' && Number.isFinite(Number(st)) && Number(st) !== config.WEBRTC_SOURCE_TYPE)
    edits.WEBRTC_SOURCE_TYPE = Number(st);
  return edits;
}

// Digits and a minus sign are all a source type can hold.
export const sourceTypeInput = (typed: string) => typed.replace(/[^0-9-]/g, '');

export const colorFields = [
  'accentColor',
  'chromeTextColor',
  'accentColorDark',
  'chromeTextColorDark',
  'backgroundColor',
  'surfaceColor',
  'borderColor',
  'backgroundColorDark',
  'surfaceColorDark',
  'borderColorDark',
  'authBackgroundColor',
  'authAccentColor',
  'authTextColor',
  'authMutedTextColor',
] as const;
export type ColorField = (typeof colorFields)[number];

export type BrandForm = Pick<
  BrandFields,
  | 'appName'
  | 'version'
  | 'termsUrl'
  | 'privacyUrl'
  | 'releaseNotesUrl'
  | 'defaultLocale'
  | ColorField
> & { logo: 'current' | 'default' | string };

export const wrongUpdatePassword = 'Wrong update password — nothing was changed.';
export const brandingTooLarge =
  "Couldn't save the branding — the uploaded logo may be too large. Use a smaller image.";

// The fields as they would be stored, from what the card holds.
export function brandOverride(form: BrandForm, current: BrandFields): Partial<BrandFields> {
  const builtin = builtinBrand();
  const out: Partial<BrandFields> = {
    appName: form.appName.trim() || builtin.appName,
    version: form.version.trim() || '1.0',
    termsUrl: form.termsUrl.trim(),
    privacyUrl: form.privacyUrl.trim(),
    releaseNotesUrl: form.releaseNotesUrl.trim(),
    logoDataUrl:
      form.logo === 'default' ? '' : form.logo === 'current' ? current.logoDataUrl : form.logo,
    defaultLocale: form.defaultLocale,
  };
  for (const key of colorFields) out[key] = form[key].trim();
  return out;
}

export interface BrandUpdateDeps {
  checkPassword(typed: string): Promise<boolean>;
  builtinVersion: string;
  reload(): void;
}

// The password is tested before anything is touched, so a wrong one leaves all as it was.
export async function updateBranding(
  override: Partial<BrandFields>,
  password: string,
  deps: Pick<BrandUpdateDeps, 'checkPassword' | 'builtinVersion'>,
): Promise<void> {
  if (!(await deps.checkPassword(password))) throw new Error(wrongUpdatePassword);
  const stored = JSON.stringify({ ...override, versionBase: deps.builtinVersion });
  if (!writeLocal(brandOverrideKey, stored)) throw new Error(brandingTooLarge);
}

export async function resetBranding(
  password: string,
  deps: Pick<BrandUpdateDeps, 'checkPassword'>,
): Promise<void> {
  if (!(await deps.checkPassword(password))) throw new Error(wrongUpdatePassword);
  removeLocal(brandOverrideKey);
  removeLocal(languageTagKey);
}
