import { I18n } from 'i18n-js';
import { info } from './log';
import { readLocal, writeLocal } from './storage';
import { en, type TranslationKey } from './locales/en';

export type { TranslationKey };
// Another language's table: any subset of the English keys; the rest falls back to English.
export type Translations = Partial<Record<TranslationKey, string>>;
// Keys that come in the forms "_one", "_few" and "_many", named without the form.
export type PluralKey = {
  [K in TranslationKey]: K extends `${infer Base}_one` ? Base : never;
}[TranslationKey];

export const languages: ReadonlyArray<{ code: string; name: string }> = [
  { code: 'en', name: 'English' },
  { code: 'de', name: 'Deutsch' },
  { code: 'el', name: 'Ελληνικά' },
  { code: 'es', name: 'Español' },
  { code: 'fr', name: 'Français' },
  { code: 'it', name: 'Italiano' },
  { code: 'nl', name: 'Nederlands' },
  { code: 'pt', name: 'Português' },
  { code: 'ru', name: 'Русский' },
  { code: 'tr', name: 'Türkçe' },
  { code: 'ua', name: 'Українська' },
];

// Languages whose table covers every key; the others are offered with a warning label.
export const fullyTranslated: ReadonlySet<string> = new Set(['en']);

export const languageTagKey = 'localeLanguageTag';

const tableLoaders: Record<string, () => Translations> = { en: () => en };

// Other languages register their tables here as they are translated.
export function registerTable(code: string, load: () => Translations): void {
  tableLoaders[code] = load;
}

export function isKnownLanguage(code: unknown): code is string {
  return typeof code === 'string' && languages.some((l) => l.code === code);
}

export function languageLabel(code: string): string {
  const lang = languages.find((l) => l.code === code);
  const name = lang?.name ?? code;
  return fullyTranslated.has(code) ? name : `${name} — partial translation`;
}

export type PluralForm = 'one' | 'few' | 'many';

export function pluralForm(count: number): PluralForm {
  const n = Math.trunc(Math.abs(count));
  const mod10 = n % 10;
  const mod100 = n % 100;
  if (mod10 === 1 && mod100 !== 11) return 'one';
  if (mod10 >= 2 && mod10 <= 4 && (mod100 < 10 || mod100 >= 20)) return 'few';
  return 'many';
}

export interface LocaleContext {
  brandName: () => string;
  partnerName: () => string;
  // Candidates for the first-launch language, most specific first.
  defaultLocales: () => string[];
}

type Values = Record<string, unknown>;

class Localisation {
  private readonly i18n = new I18n({}, { defaultLocale: 'en', locale: 'en', enableFallback: true });
  private cache = new Map<string, string>();
  context: LocaleContext = { brandName: () => '', partnerName: () => '', defaultLocales: () => [] };

  constructor() {
    this.i18n.missingPlaceholder = (_i18n, placeholder) =>
      `[missing "${placeholder.replace(/^(?:%\{|\{\{)|\}\}?$/g, '')}" value]`;
    this.activate('en');
  }

  activate(code: string): void {
    const target = tableLoaders[code] ? code : isKnownLanguage(code) ? code : 'en';
    this.i18n.store({ en: tableLoaders.en() });
    if (target !== 'en' && tableLoaders[target])
      this.i18n.store({ [target]: tableLoaders[target]() });
    this.i18n.defaultLocale = 'en';
    this.i18n.locale = target;
    this.cache = new Map();
    if (typeof document !== 'undefined')
      document.documentElement.setAttribute('data-locale', target);
  }

  get locale(): string {
    return this.i18n.locale;
  }

  t(key: TranslationKey, values?: Values): string {
    const brand = this.context.brandName();
    const cacheKey = `${key}\u0000${values ? JSON.stringify(values) : ''}\u0000${brand}`;
    const hit = this.cache.get(cacheKey);
    if (hit !== undefined) return hit;
    const text = this.i18n.t(key, { brand, quorix: this.context.partnerName(), ...values });
    this.cache.set(cacheKey, text);
    return text;
  }

  clearCache(): void {
    this.cache = new Map();
  }
}

const localisation = new Localisation();

export function setLocaleContext(context: LocaleContext): void {
  localisation.context = context;
  localisation.clearCache();
}

export function t(key: TranslationKey, values?: Values): string {
  return localisation.t(key, values);
}

export function tPlural(key: PluralKey, count: number, values?: Values): string {
  return localisation.t(`${key}_${pluralForm(count)}`, { ...values, n: count });
}

export function activate(code: string): void {
  localisation.activate(code);
}

export function activeLanguage(): string {
  return localisation.locale;
}

export function defaultLanguage(): string {
  return localisation.context.defaultLocales().find(isKnownLanguage) ?? 'en';
}

export function currentLanguage(): string {
  const stored = readLocal(languageTagKey);
  return isKnownLanguage(stored) ? stored : defaultLanguage();
}

export function setLanguage(code: string): void {
  info({ language: code });
  writeLocal(languageTagKey, code);
  activate(code);
}

// Brand name changes (the branding editor) must show in already rendered texts.
export function invalidateTranslations(): void {
  localisation.clearCache();
}
