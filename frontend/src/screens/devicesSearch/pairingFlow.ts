import { makeAutoObservable, runInAction } from 'mobx';
import type { ToastType } from '../../core/stores/toast';
import type { TranslationKey } from '../../core/i18n';

export type PairStep = 'login' | 'password' | 'already' | 'authorize' | 'done';

export const POLL_EVERY_MS = 3000;
export const POLL_LIMIT_MS = 5 * 60 * 1000;
export const MIN_PASSWORD_LENGTH = 8;

export interface PairAnswer {
  status: number;
  body: Record<string, unknown> | null;
}

export interface PairingDeps {
  // How the appliance is called in the texts.
  label: string;
  // One call to the appliance being paired, by path ("/api/token/"); the bearer when given.
  request(method: string, path: string, body?: object, bearer?: string): Promise<PairAnswer>;
  // False when the address was not handed to the browser (not http or https).
  openUrl(url: string): boolean;
  toast(text: string, type: ToastType, ms: number): void;
  log(level: 'INFO' | 'WARN', value: unknown): void;
  text(key: TranslationKey, values?: Record<string, string | number>): string;
  timers: {
    setTimeout(fn: () => void, ms: number): unknown;
    clearTimeout(handle: unknown): void;
    now(): number;
  };
}

class StepFailure extends Error {}

const ok = (status: number) => status >= 200 && status < 300;
const str = (v: unknown) => (typeof v === 'string' && v ? v : '');

function firstMessage(body: Record<string, unknown> | null, keys: string[]): string {
  for (const key of keys) {
    const v = body?.[key];
    if (typeof v === 'string' && v) return v;
    if (Array.isArray(v) && v.length > 0) return v.map(String).join(' ');
  }
  return '';
}

// The steps of linking a found appliance to the account. Every user action starts a new
// attempt; whatever an older attempt still has in flight (a login, a poll) finds its number
// outdated when it returns and does nothing, so a closed dialog never toasts later.
export class PairingFlow {
  step: PairStep = 'login';
  busy = false;
  error = '';
  authUrl = '';
  userCode = '';
  attempt = 0;
  // The current password: the typed one, or the new one after a forced change.
  password = '';
  private token = '';
  private userId = 0;
  private pollTimer: unknown = null;

  constructor(private readonly deps: PairingDeps) {
    makeAutoObservable<this, 'deps' | 'pollTimer'>(this, { deps: false, pollTimer: false });
  }

  private begin(): number {
    this.stopPolling();
    this.attempt++;
    this.error = '';
    this.busy = true;
    return this.attempt;
  }

  private live(attempt: number): boolean {
    return attempt === this.attempt;
  }

  close(): void {
    this.stopPolling();
    this.attempt++;
    this.busy = false;
  }

  async continueLogin(username: string, password: string): Promise<void> {
    const a = this.begin();
    this.password = password;
    await this.guard(a, 'login', async () => {
      const res = await this.deps.request('POST', '/api/token/', { username, password });
      if (!this.live(a)) return;
      const access = str(res.body?.access);
      if (!ok(res.status) || !access) {
        const msg = firstMessage(res.body, ['detail', 'error']) || `HTTP ${res.status}`;
        this.deps.log('WARN', { 'pairing: local login failed': msg });
        throw new StepFailure(msg);
      }
      runInAction(() => (this.token = access));
      if (res.body?.need_to_change_password === true) {
        this.deps.log('INFO', 'pairing: appliance requires a password change');
        runInAction(() => {
          this.step = 'password';
          this.busy = false;
        });
        return;
      }
      await this.loadProfile(a);
      if (!this.live(a)) return;
      this.deps.log('INFO', 'pairing: local login ok');
      await this.startLinking(a);
    });
  }

  async changePassword(next: string, confirm: string): Promise<void> {
    if (next.length < MIN_PASSWORD_LENGTH) {
      this.error = this.deps.text('dev_pair_pw_short', { n: MIN_PASSWORD_LENGTH });
      return;
    }
    if (next !== confirm) {
      this.error = this.deps.text('dev_pair_pw_mismatch');
      return;
    }
    const a = this.begin();
    await this.guard(a, 'password', async () => {
      const res = await this.deps.request(
        'PUT',
        '/api/profile/password/',
        { password_current: this.password, password: next, password_confirm: confirm },
        this.token,
      );
      if (!this.live(a)) return;
      if (!ok(res.status)) {
        const msg =
          firstMessage(res.body, [
            'password',
            'password_confirm',
            'password_current',
            'detail',
            'error',
          ]) || `HTTP ${res.status}`;
        this.deps.log('WARN', { 'pairing: password change failed': msg });
        throw new StepFailure(msg);
      }
      runInAction(() => {
        this.token = str(res.body?.access) || this.token;
        this.password = next;
      });
      this.deps.toast(this.deps.text('dev_pair_pw_changed'), 'success', 3000);
      await this.loadProfile(a);
      if (!this.live(a)) return;
      await this.startLinking(a);
    });
  }

  async unlink(): Promise<void> {
    const a = this.begin();
    await this.guard(a, 'already', async () => {
      const res = await this.deps.request(
        'POST',
        '/api/auth/user/unlink_from_cloud_account/',
        undefined,
        this.token,
      );
      if (!this.live(a)) return;
      if (!ok(res.status)) {
        const msg = str(res.body?.detail) || `HTTP ${res.status}`;
        this.deps.log('WARN', { 'pairing: unlink failed': msg });
        throw new StepFailure(msg);
      }
      this.deps.log('INFO', 'pairing: unlinked from previous cloud account');
      const linked = await this.startLinking(a);
      if (this.live(a) && linked === 'already') {
        runInAction(() => (this.error = this.deps.text('dev_pair_already')));
      }
    });
  }

  reopen(): void {
    if (this.authUrl) this.open(this.authUrl);
  }

  private open(url: string): boolean {
    if (this.deps.openUrl(url)) return true;
    this.deps.log('WARN', { 'pairing: refused to open a non-web address': url });
    this.deps.toast(this.deps.text('dev_pair_bad_url'), 'danger', 3500);
    return false;
  }

  // Runs one step; a failure returns the user to the step where they can act on it.
  private async guard(a: number, back: PairStep, body: () => Promise<void>): Promise<void> {
    try {
      await body();
    } catch (err) {
      if (!this.live(a)) return;
      const message = err instanceof Error ? err.message : String(err);
      if (!(err instanceof StepFailure)) this.deps.log('WARN', { 'pairing failed': message });
      runInAction(() => {
        this.step = back;
        this.error =
          back === 'password' ? message : this.deps.text('dev_pair_failed', { error: message });
      });
    } finally {
      if (this.live(a) && this.step !== 'authorize') runInAction(() => (this.busy = false));
    }
  }

  private async loadProfile(a: number): Promise<void> {
    const res = await this.deps.request('GET', '/api/profile/', undefined, this.token);
    if (!this.live(a)) return;
    const id = typeof res.body?.id === 'number' ? res.body.id : res.body?.pk;
    if (res.status !== 200 || typeof id !== 'number') {
      this.deps.log('WARN', { 'pairing: profile fetch failed': res.status });
      throw new StepFailure(`HTTP ${res.status}`);
    }
    runInAction(() => (this.userId = id));
  }

  private async startLinking(a: number): Promise<'already' | 'authorize' | 'stale'> {
    const res = await this.deps.request(
      'POST',
      '/api/device_auth/',
      { user: this.userId, source: 'wui' },
      this.token,
    );
    if (!this.live(a)) return 'stale';
    if (!ok(res.status)) {
      const msg = firstMessage(res.body, ['detail', 'code', 'error']) || `HTTP ${res.status}`;
      this.deps.log('WARN', { 'pairing: device_auth create failed': msg });
      throw new StepFailure(msg);
    }
    const url = str(res.body?.url);
    this.deps.log('INFO', {
      'pairing: device_auth started': { status: res.body?.status, url: !!url },
    });
    if (res.body?.status === 2 || !url) {
      runInAction(() => {
        this.step = 'already';
        this.busy = false;
      });
      return 'already';
    }
    if (!this.open(url)) throw new StepFailure(this.deps.text('dev_pair_bad_url'));
    runInAction(() => {
      this.authUrl = url;
      this.userCode = str(res.body?.user_code);
      this.step = 'authorize';
      this.busy = true;
    });
    this.schedulePoll(a, this.deps.timers.now() + POLL_LIMIT_MS);
    return 'authorize';
  }

  private schedulePoll(a: number, deadline: number): void {
    this.pollTimer = this.deps.timers.setTimeout(() => void this.poll(a, deadline), POLL_EVERY_MS);
  }

  private stopPolling(): void {
    if (this.pollTimer !== null) this.deps.timers.clearTimeout(this.pollTimer);
    this.pollTimer = null;
  }

  private async poll(a: number, deadline: number): Promise<void> {
    this.pollTimer = null;
    if (!this.live(a)) return;
    let res: PairAnswer | null = null;
    try {
      res = await this.deps.request('GET', '/api/device_auth/me/', undefined, this.token);
    } catch (err) {
      this.deps.log('WARN', { 'pairing: poll error': err instanceof Error ? err.message : err });
    }
    if (!this.live(a)) return;
    const status = res?.body?.status;
    if (res && (res.status === 404 || (ok(res.status) && status === 2))) {
      this.deps.log('INFO', 'pairing: accepted');
      runInAction(() => {
        this.step = 'done';
        this.busy = false;
      });
      this.deps.toast(
        this.deps.text('dev_pair_done_text', { name: this.deps.label }),
        'success',
        4000,
      );
      return;
    }
    if (res && ok(res.status) && status === 3) {
      const code = str(res.body?.error_code) || 'rejected';
      return this.backToLogin(this.deps.text('dev_pair_failed', { error: code }));
    }
    if (res && ok(res.status) && status === 4) {
      return this.backToLogin(this.deps.text('dev_pair_expired'));
    }
    if (res && !ok(res.status)) this.deps.log('WARN', { 'pairing: poll error': res.status });
    if (this.deps.timers.now() >= deadline) {
      return this.backToLogin(this.deps.text('dev_pair_expired'));
    }
    this.schedulePoll(a, deadline);
  }

  private backToLogin(error: string): void {
    this.attempt++;
    this.step = 'login';
    this.busy = false;
    this.error = error;
  }
}
