import { makeAutoObservable } from 'mobx';
import { info } from './log';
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
    this.apply();
  }

  apply(): void {
    if (typeof document === 'undefined') return;
    if (this.isDark) document.documentElement.setAttribute('data-theme', 'dark');
    else document.documentElement.removeAttribute('data-theme');
  }

  toggle(): void {
    this.setTheme(this.isDark ? 'light' : 'dark');
  }
}

export function createThemeStore(): ThemeStore {
  return new ThemeStore(readLocal(themeKey));
}
