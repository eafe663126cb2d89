import { afterEach, describe, expect, it } from 'vitest';
import { brandOverrideKey, builtinBrand, mergeBrandOverride } from '../../core/brand';
import { builtinEnv, composeEnv, saveEnvOverrides, type EnvConfig } from '../../link/env';
import {
  brandOverride,
  brandingTooLarge,
  resetBranding,
  serverEdits,
  serverFormOf,
  sourceTypeInput,
  updateBranding,
  wrongUpdatePassword,
  type BrandForm,
} from './advancedRules';

afterEach(() => localStorage.clear());

const config: EnvConfig = {
  ...builtinEnv(),
  URL: 'https://api.example/',
  KEYCLOAK_REALM: 'acme',
  WEBRTC_SOURCE_TYPE: 1,
};

const effective = () => composeEnv(config, null, (k) => localStorage.getItem(k));

describe('server settings', () => {
  it('stores nothing when nothing changed', () => {
    const edits = serverEdits(serverFormOf(config), config);
    expect(edits).toEqual({});
    saveEnvOverrides(edits);
    expect(localStorage.length).toBe(0);
  });

  it('stores only the changed fields, with the URL rules', () => {
    const form = {
      ...serverFormOf(config),
      URL: ' https://other.example/api ',
      WEBRTC_SOURCE_TYPE: '-1',
    };
    saveEnvOverrides(serverEdits(form, config));
    expect(effective()).toMatchObject({
      URL: 'https://other.example/api/',
      WEBRTC_SOURCE_TYPE: -1,
      KEYCLOAK_REALM: 'acme',
    });
    expect(Object.keys(localStorage).sort()).toEqual([
      'envOverride:URL',
      'envOverride:WEBRTC_SOURCE_TYPE',
    ]);
  });

  it('clearing the realm removes its override', () => {
    localStorage.setItem('envOverride:KEYCLOAK_REALM', 'old');
    saveEnvOverrides(serverEdits({ ...serverFormOf(config), KEYCLOAK_REALM: '' }, config));
    expect(localStorage.getItem('envOverride:KEYCLOAK_REALM')).toBeNull();
    expect(effective().KEYCLOAK_REALM).toBe('acme');
  });

  it.each([
    ['', {}],
    ['abc', {}],
    ['1', {}],
    ['2', { WEBRTC_SOURCE_TYPE: 2 }],
  ])('source type %j', (typed, expected) => {
    expect(serverEdits({ ...serverFormOf(config), WEBRTC_SOURCE_TYPE: typed }, config)).toEqual(
      expected,
    );
  });

  it('lets only digits and a minus into the source type', () => {
    expect(sourceTypeInput('-1a 2.')).toBe('-12');
  });
});

describe('branding', () => {
  const current = builtinBrand();
  const form: BrandForm = {
    appName: '  ',
    version: '',
    termsUrl: ' https://t.example ',
    privacyUrl: '',
    releaseNotesUrl: '',
    defaultLocale: 'en',
    logo: 'current',
    accentColor: ' #112233 ',
    chromeTextColor: '',
    accentColorDark: '',
    chromeTextColorDark: '',
    backgroundColor: '',
    surfaceColor: '',
    borderColor: '',
    backgroundColorDark: '',
    surfaceColorDark: '',
    borderColorDark: '',
    authBackgroundColor: '',
    authAccentColor: '',
    authTextColor: '',
    authMutedTextColor: '',
  };
  const right = {
    checkPassword: async (p: string) => p === 'open',
    builtinVersion: current.version,
  };

  it('an empty app name restores the built-in name; empty version reads 1.0', () => {
    const o = brandOverride(form, current);
    expect(o).toMatchObject({
      appName: current.appName,
      version: '1.0',
      termsUrl: 'https://t.example',
      accentColor: '#112233',
    });
  });

  it('picks the logo: the current one, the built-in one, or a new file', () => {
    const withLogo = { ...current, logoDataUrl: 'data:image/png;base64,AAA' };
    expect(brandOverride(form, withLogo).logoDataUrl).toBe('data:image/png;base64,AAA');
    expect(brandOverride({ ...form, logo: 'default' }, withLogo).logoDataUrl).toBe('');
    expect(
      brandOverride({ ...form, logo: 'data:image/svg+xml;base64,B' }, withLogo).logoDataUrl,
    ).toBe('data:image/svg+xml;base64,B');
  });

  it('a wrong password changes nothing', async () => {
    localStorage.setItem(brandOverrideKey, '{"appName":"Kept"}');
    await expect(updateBranding({ appName: 'New' }, 'nope', right)).rejects.toThrow(
      wrongUpdatePassword,
    );
    await expect(resetBranding('nope', right)).rejects.toThrow(wrongUpdatePassword);
    expect(localStorage.getItem(brandOverrideKey)).toBe('{"appName":"Kept"}');
  });

  it('the right password stores the override the next start reads', async () => {
    await updateBranding(
      brandOverride({ ...form, appName: 'Partner Eye', version: '2.1' }, current),
      'open',
      right,
    );
    const next = mergeBrandOverride(builtinBrand(), localStorage.getItem(brandOverrideKey));
    expect(next).toMatchObject({ appName: 'Partner Eye', version: '2.1', accentColor: '#112233' });
    localStorage.setItem('localeLanguageTag', 'de');
    await resetBranding('open', right);
    expect(localStorage.getItem(brandOverrideKey)).toBeNull();
    expect(localStorage.getItem('localeLanguageTag')).toBeNull();
  });

  it('reports a logo too large for local storage', async () => {
    const original = Storage.prototype.setItem;
    Storage.prototype.setItem = () => {
      throw new DOMException('quota', 'QuotaExceededError');
    };
    try {
      await expect(updateBranding({ logoDataUrl: 'data:huge' }, 'open', right)).rejects.toThrow(
        brandingTooLarge,
      );
    } finally {
      Storage.prototype.setItem = original;
    }
  });
});
