import { makeAutoObservable } from 'mobx';
import { info } from './log';
import { singleton } from './singleton';
import { readLocal, writeLocal } from './storage';

export type Theme = 'light' | 'dark';
const themeKey = 'appTheme';

export class ThemeStore {
  theme: Theme;

  constructor(stored: string | null) {
    this.theme = stored === 'dark' ? 'dark' : 'light';
    makeAutoObservable(this);
  }

  get isDark(): boolean {
    return this.theme === 'dark';
  }

  setTheme(theme: Theme): void {
    info({ theme });
    this.theme = theme;
    writeLocal(themeKey, theme);
    applyTheme(theme);
  }

  toggle(): void {
    this.setTheme(this.isDark ? 'light' : 'dark');
  }
}

function applyTheme(theme: Theme): void {
  if (typeof document === 'undefined') return;
  if (theme === 'dark') document.documentElement.setAttribute('data-theme', 'dark');
  else document.documentElement.removeAttribute('data-theme');
}

export const themeStore: ThemeStore = singleton('themeStore', () => {
  const store = new ThemeStore(readLocal(themeKey));
  applyTheme(store.theme);
  return store;
});
