import { afterEach, describe, expect, it } from 'vitest';
import {
  activate,
  activeLanguage,
  currentLanguage,
  languageLabel,
  languages,
  pluralForm,
  registerTable,
  setLanguage,
  setLocaleContext,
  t,
  tPlural,
} from './i18n';

const context = (brand = 'Sentrova', locales: string[] = []) =>
  setLocaleContext({
    brandName: () => brand,
    partnerName: () => 'Quorix',
    defaultLocales: () => locales,
  });

afterEach(() => {
  localStorage.clear();
  context();
  activate('en');
});

describe('plural forms', () => {
  it.each([
    [1, 'one', '1 appliance · 1 online'],
    [2, 'few', '2 appliances · 1 online'],
    [5, 'many', '5 appliances · 1 online'],
    [11, 'many', '11 appliances · 1 online'],
    [21, 'one', '21 appliance · 1 online'],
    [22, 'few', '22 appliances · 1 online'],
  ])('%i selects _%s', (n, form, text) => {
    expect(pluralForm(n)).toBe(form);
    expect(tPlural('hdr_appliances_context', n, { online: 1 })).toBe(text);
  });

  it('takes only keys that have plural forms', () => {
    // @ts-expect-error "auth_welcome_to" has no "_one"/"_few"/"_many" forms
    expect(tPlural('auth_welcome_to', 1)).toBe('[missing "en.auth_welcome_to_one" translation]');
  });

  it.each([
    [0, 'many'],
    [12, 'many'],
    [14, 'many'],
    [104, 'few'],
    [111, 'many'],
    [-21, 'one'],
    [2.7, 'few'],
  ])('%d → %s', (n, form) => {
    expect(pluralForm(n)).toBe(form);
  });
});

describe('translation', () => {
  it('fills placeholders, the brand name and reports missing values', () => {
    context('Acme');
    expect(t('auth_sign_in_with')).toBe('Sign in with your Acme account.');
    expect(t('upd_available', { v: '2.1' })).toBe('Version 2.1 is available');
    expect(t('upd_available')).toBe('Version [missing "v" value] is available');
  });

  it('falls back to English for a key missing in the active language, and names a key missing everywhere', () => {
    registerTable('de', () => ({ login_enter: 'Anmelden' }));
    activate('de');
    expect(t('login_enter')).toBe('Anmelden');
    expect(t('net_show')).toBe('Show');
    // @ts-expect-error a key the English table lacks does not compile
    expect(t('no_such_key')).toBe('[missing "de.no_such_key" translation]');
    expect(document.documentElement.getAttribute('data-locale')).toBe('de');
  });

  it('a brand rename shows in texts already translated once', () => {
    context('Old');
    expect(t('auth_sign_in_with')).toContain('Old');
    context('New');
    expect(t('auth_sign_in_with')).toContain('New');
  });
});

describe('language choice', () => {
  it('an unknown stored language falls back to the default language', () => {
    localStorage.setItem('localeLanguageTag', 'ja');
    expect(currentLanguage()).toBe('en');
    context('Sentrova', ['xx', 'fr']);
    expect(currentLanguage()).toBe('fr');
  });

  it('setLanguage stores and activates a known code', () => {
    setLanguage('it');
    expect(localStorage.getItem('localeLanguageTag')).toBe('it');
    expect(currentLanguage()).toBe('it');
    expect(activeLanguage()).toBe('it');
  });

  it('lists eleven languages in order, labelling incomplete ones', () => {
    expect(languages.map((l) => l.code)).toEqual([
      'en',
      'de',
      'el',
      'es',
      'fr',
      'it',
      'nl',
      'pt',
      'ru',
      'tr',
      'ua',
    ]);
    expect(languageLabel('en')).toBe('English');
    expect(languageLabel('ua')).toBe('Українська — partial translation');
  });
});
