import { makeAutoObservable } from 'mobx';
import type { TranslationKey } from './i18n';
import { info } from './log';
import { readLocal, writeLocal } from './storage';

export const fontScales: ReadonlyArray<{ scale: number; labelKey: TranslationKey }> = [
  { scale: 1, labelKey: 'prof_font_standard' },
  { scale: 1.1, labelKey: 'prof_font_large' },
  { scale: 1.25, labelKey: 'prof_font_larger' },
  { scale: 1.4, labelKey: 'prof_font_largest' },
];
const scaleKey = 'appFontScale';

export function parseStoredScale(raw: string | null): number {
  if (raw === null || raw.trim() === '') return 1;
  const n = Number(raw);
  return Number.isFinite(n) && n >= 1 && n <= 2 ? n : 1;
}

export class FontScaleStore {
  scale: number;
  private listening = false;

  constructor(scale: number) {
    this.scale = scale;
    makeAutoObservable(this);
  }

  setScale(scale: number): void {
    info({ 'font scale': scale });
    this.scale = scale;
    writeLocal(scaleKey, String(scale));
    this.apply();
  }

  apply(): void {
    if (typeof document === 'undefined') return;
    const root = document.getElementById('root');
    if (root) {
      if (this.scale === 1) {
        root.style.removeProperty('transform');
        root.style.removeProperty('transform-origin');
        root.style.removeProperty('width');
        root.style.removeProperty('height');
      } else {
        root.style.transform = `scale(${this.scale})`;
        root.style.transformOrigin = '0 0';
        root.style.width = `${window.innerWidth / this.scale}px`;
        root.style.height = `${window.innerHeight / this.scale}px`;
      }
    }
    document.body.style.overflow = 'hidden';
    if (!this.listening) {
      this.listening = true;
      window.addEventListener('resize', () => this.apply());
    }
  }
}

export function createFontScaleStore(): FontScaleStore {
  return new FontScaleStore(parseStoredScale(readLocal(scaleKey)));
}
