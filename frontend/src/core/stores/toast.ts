import { makeAutoObservable } from 'mobx';

export type ToastType = 'primary' | 'success' | 'danger';
export const defaultToastMs = 2000;

export interface Toast {
  id: number;
  text: string;
  type: ToastType;
  duration: number;
}

export class ToastStore {
  current: Toast | null = null;
  private seq = 0;

  constructor() {
    makeAutoObservable(this);
  }

  // One toast at a time: a new one replaces the visible one and restarts its timer.
  show(text: string, type: ToastType = 'primary', duration = defaultToastMs): void {
    this.current = {
      id: ++this.seq,
      text,
      type,
      duration: duration > 0 ? duration : defaultToastMs,
    };
  }

  hide(id?: number): void {
    if (id === undefined || this.current?.id === id) this.current = null;
  }
}

export interface ConfirmOptions {
  danger?: boolean;
  okLabel?: string;
  cancelLabel?: string;
}

export interface ConfirmRequest extends ConfirmOptions {
  id: number;
  message: string;
  resolve: (answer: boolean) => void;
}

export class ConfirmStore {
  pending: ConfirmRequest | null = null;
  private seq = 0;

  constructor() {
    makeAutoObservable(this);
  }

  ask(message: string, options: ConfirmOptions = {}): Promise<boolean> {
    this.answer(false);
    return new Promise<boolean>((resolve) => {
      this.pending = { id: ++this.seq, message, ...options, resolve };
    });
  }

  answer(yes: boolean): void {
    const p = this.pending;
    if (!p) return;
    this.pending = null;
    p.resolve(yes);
  }
}
