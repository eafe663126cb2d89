import { makeAutoObservable } from 'mobx';

export class AppStore {
  isAuth = false;
  // Set once the service password was accepted; lasts until the page reloads.
  serviceUnlocked = false;

  constructor() {
    makeAutoObservable(this);
  }

  setAuth(flag: boolean): void {
    this.isAuth = flag;
  }

  setServiceUnlocked(flag: boolean): void {
    this.serviceUnlocked = flag;
  }
}

export class UserStore {
  email = '';
  firstName = '';
  lastName = '';
  username = '';
  ceip = false;

  constructor() {
    makeAutoObservable(this);
  }

  setUser(u: {
    email?: string;
    first_name?: string;
    last_name?: string;
    ceip?: boolean;
    username?: string;
  }): void {
    this.email = u.email ?? '';
    this.firstName = u.first_name ?? '';
    this.lastName = u.last_name ?? '';
    this.ceip = !!u.ceip;
    if (u.username !== undefined) this.username = u.username;
  }

  setUserName(name: string): void {
    this.username = name;
  }
}

export class PermissionsStore {
  codenames = new Set<string>();
  loaded = false;

  constructor() {
    makeAutoObservable(this);
  }

  setCodenames(list: unknown): void {
    this.codenames = new Set(Array.isArray(list) ? list.map((c) => String(c)) : []);
    this.loaded = true;
  }

  reset(): void {
    this.codenames = new Set();
    this.loaded = false;
  }

  // Until the list arrives nothing is hidden: screens would otherwise flash "denied".
  has(codename: string): boolean {
    return !this.loaded || this.codenames.has(codename);
  }

  hasAny(...codenames: string[]): boolean {
    return codenames.some((c) => this.has(c));
  }
}

export class ApplianceConfigStore {
  hideKeyFrameMode = false;
  accountUrl: string | null = null;
  loaded = false;

  constructor() {
    makeAutoObservable(this);
  }

  setConfig(config: { hide_key_frame_mode?: unknown; account_url?: unknown }): void {
    this.hideKeyFrameMode = !!config.hide_key_frame_mode;
    this.accountUrl =
      typeof config.account_url === 'string' && config.account_url !== ''
        ? config.account_url
        : null;
    this.loaded = true;
  }

  reset(): void {
    this.hideKeyFrameMode = false;
    this.accountUrl = null;
    this.loaded = false;
  }
}
