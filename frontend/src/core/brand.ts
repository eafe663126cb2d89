import { makeAutoObservable, reaction, type IReactionDisposer } from 'mobx';
import { buildConfig } from './buildConfig';
import { builtinLogo, builtinLogoDark, builtinMark } from './brandImages';
import { callNative, hasNative } from './native';
import { readLocal, writeLocal } from './storage';
import type { ThemeStore } from './theme';

export const brandOverrideKey = 'appBrand';

export interface BrandFields {
  appName: string;
  brandName: string;
  version: string;
  termsUrl: string;
  privacyUrl: string;
  releaseNotesUrl: string;
  logoDataUrl: string;
  markDataUrl: string;
  logoDarkDataUrl: string;
  signDataUrl: string;
  applianceDataUrl: string;
  accentColor: string;
  chromeTextColor: string;
  accentColorDark: string;
  chromeTextColorDark: string;
  backgroundColor: string;
  surfaceColor: string;
  borderColor: string;
  backgroundColorDark: string;
  surfaceColorDark: string;
  borderColorDark: string;
  authBackgroundColor: string;
  authAccentColor: string;
  authTextColor: string;
  authMutedTextColor: string;
  defaultLocale: string;
  supportSecurityUrl: string;
  supportAdvisoriesUrl: string;
  supportRecoveryUrl: string;
  supportContactUrl: string;
}

export function builtinBrand(): BrandFields {
  const c = buildConfig;
  return {
    appName: c.appName,
    brandName: c.brandName,
    version: c.version,
    termsUrl: c.termsUrl,
    privacyUrl: c.privacyUrl,
    releaseNotesUrl: c.releaseNotesUrl,
    logoDataUrl: '',
    markDataUrl: '',
    logoDarkDataUrl: '',
    signDataUrl: '',
    applianceDataUrl: '',
    accentColor: '',
    chromeTextColor: '',
    accentColorDark: '',
    chromeTextColorDark: '',
    backgroundColor: '',
    surfaceColor: '',
    borderColor: '',
    backgroundColorDark: '',
    surfaceColorDark: '',
    borderColorDark: '',
    authBackgroundColor: c.authBackgroundColor,
    authAccentColor: c.authAccentColor,
    authTextColor: c.authTextColor,
    authMutedTextColor: c.authMutedTextColor,
    defaultLocale: c.defaultLocale,
    supportSecurityUrl: c.supportSecurityUrl,
    supportAdvisoriesUrl: c.supportAdvisoriesUrl,
    supportRecoveryUrl: c.supportRecoveryUrl,
    supportContactUrl: c.supportContactUrl,
  };
}

// Reads "appBrand" over the built-in constants. A branding override written by an older
// build must not pin that build's version on a newer one.
export function mergeBrandOverride(base: BrandFields, raw: string | null): BrandFields {
  if (raw === null) return base;
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return base;
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return base;
  const override = { ...(parsed as Record<string, unknown>) };
  if (override.versionBase !== base.version) delete override.version;
  delete override.versionBase;
  const merged: BrandFields = { ...base };
  for (const key of Object.keys(base) as (keyof BrandFields)[]) {
    const v = override[key];
    if (typeof v === 'string') merged[key] = v;
  }
  return merged;
}

export function parseColor(value: string | undefined | null): [number, number, number] | null {
  const m = /^#?([0-9a-f]{6})$/i.exec((value ?? '').trim());
  if (!m) return null;
  const n = parseInt(m[1], 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

const hex = (rgb: [number, number, number]) =>
  '#' + rgb.map((c) => c.toString(16).padStart(2, '0')).join('');
const normal = (value: string) => {
  const rgb = parseColor(value);
  return rgb ? hex(rgb) : null;
};
const mix = (
  a: [number, number, number],
  b: [number, number, number],
): [number, number, number] => [
  Math.round((a[0] + b[0]) / 2),
  Math.round((a[1] + b[1]) / 2),
  Math.round((a[2] + b[2]) / 2),
];

export interface StyleTarget {
  setProperty(name: string, value: string): void;
  removeProperty(name: string): void;
}

// Style variables for the brand in the given theme; null removes the variable.
export function brandVariables(b: BrandFields, dark: boolean): Record<string, string | null> {
  const accent = dark
    ? (normal(b.accentColorDark) ?? normal(b.accentColor))
    : normal(b.accentColor);
  const chromeFg = dark
    ? (normal(b.chromeTextColorDark) ?? normal(b.chromeTextColor))
    : normal(b.chromeTextColor);
  const bg = dark
    ? (normal(b.backgroundColorDark) ?? normal(b.backgroundColor))
    : normal(b.backgroundColor);
  const surface = dark
    ? (normal(b.surfaceColorDark) ?? normal(b.surfaceColor))
    : normal(b.surfaceColor);
  const border = dark
    ? (normal(b.borderColorDark) ?? normal(b.borderColor))
    : normal(b.borderColor);
  const authBg = parseColor(b.authBackgroundColor);
  const authHi = parseColor(b.authAccentColor);
  const authFg = normal(b.authTextColor);
  const authMuted = normal(b.authMutedTextColor) ?? authFg;
  return {
    '--color-primary-500': accent,
    '--chrome-bg': accent,
    '--color-blue': accent,
    '--chrome-fg': chromeFg,
    '--chrome-fg-muted': chromeFg,
    '--background-basic': bg,
    '--surface-card': surface,
    '--color-lighter': border,
    '--color-hairline': border,
    '--auth-bg': authBg ? hex(authBg) : null,
    '--auth-bg-rgb': authBg ? authBg.join(', ') : null,
    '--auth-bg-hi': authHi ? hex(authHi) : authBg ? hex(authBg) : null,
    '--auth-bg-mid': authBg ? hex(authHi ? mix(authBg, authHi) : authBg) : null,
    '--auth-fg': authFg,
    '--auth-fg-muted': authMuted,
  };
}

// What the native sign-in result page should be painted with.
export function nativeBrandingArgs(b: BrandFields): [string, string, string, string, string] {
  const authBg = parseColor(b.authBackgroundColor);
  const authHi = parseColor(b.authAccentColor);
  const background = authBg ? hex(authBg) : (normal(b.accentColor) ?? '');
  const darker = authBg && authHi ? hex(mix(authBg, [0, 0, 0])) : (normal(b.accentColorDark) ?? '');
  return [
    b.appName,
    background,
    darker,
    normal(b.authTextColor) ?? '',
    normal(b.authMutedTextColor) ?? '',
  ];
}

export class BrandStore {
  fields: BrandFields;
  logoReplaced = false;

  constructor() {
    this.fields = builtinBrand();
    makeAutoObservable(this);
  }

  load(raw: string | null): void {
    this.fields = mergeBrandOverride(builtinBrand(), raw);
    this.logoReplaced = this.fields.logoDataUrl !== '';
  }

  get appName() {
    return this.fields.appName;
  }
  get brandName() {
    return this.fields.brandName;
  }
  get version() {
    return this.fields.version;
  }
  get releaseNotesUrl() {
    return this.fields.releaseNotesUrl;
  }
  get logo() {
    return this.fields.logoDataUrl || builtinLogo;
  }
  get mark() {
    if (this.logoReplaced) return this.logo;
    return this.fields.markDataUrl || (this.fields.logoDataUrl ? this.logo : builtinMark);
  }
  get logoDark() {
    if (this.logoReplaced) return this.logo;
    return this.fields.logoDarkDataUrl || builtinLogoDark;
  }
  get sign() {
    if (this.logoReplaced) return this.logo;
    return this.fields.signDataUrl || this.mark;
  }

  apply(dark: boolean, style: StyleTarget = document.documentElement.style): void {
    document.title = this.fields.appName;
    for (const [name, value] of Object.entries(brandVariables(this.fields, dark))) {
      if (value === null) style.removeProperty(name);
      else style.setProperty(name, value);
    }
    if (hasNative('SetBranding')) {
      callNative('SetBranding', ...nativeBrandingArgs(this.fields)).catch(() => undefined);
    }
  }

  setDefaultLocale(code: string): void {
    let current: Record<string, unknown> = {};
    try {
      const parsed: unknown = JSON.parse(readLocal(brandOverrideKey) ?? '{}');
      if (parsed && typeof parsed === 'object' && !Array.isArray(parsed))
        current = parsed as Record<string, unknown>;
    } catch {
      // a corrupt override is replaced
    }
    current.defaultLocale = code;
    writeLocal(brandOverrideKey, JSON.stringify(current));
    this.fields = { ...this.fields, defaultLocale: code };
  }
}

export function createBrandStore(): BrandStore {
  const store = new BrandStore();
  store.load(readLocal(brandOverrideKey));
  return store;
}

// The document follows the brand in the current theme from now on.
export function presentBrand(brand: BrandStore, theme: ThemeStore): IReactionDisposer {
  brand.apply(theme.isDark);
  return reaction(
    () => theme.isDark,
    (dark) => brand.apply(dark),
  );
}

export const pageBuild = buildConfig.build;
export const partnerName = buildConfig.partnerName;
