import { makeAutoObservable, runInAction } from 'mobx';
import { t } from '../core/i18n';
import { info, warn } from '../core/log';
import type { LocalDevice } from '../core/native';
import type { ToastType } from '../core/stores/toast';
import { errorText } from './applianceErrors';
import { matchApplianceBySerial } from './lanDiscovery';
import type { LanState, LocalConnection } from './localConnection';

export type Discover = (timeoutMs: number) => Promise<LocalDevice[]>;
export type ShowToast = (text: string, type: ToastType, durationMs: number) => void;

const DETECT_MS = 4000;
const SCAN_MS = 5000;

// What the local-network panel of the current appliance shows and does; the view renders
// these fields and calls these methods.
export class LocalPanelModel {
  address = '';
  username = '';
  password = '';
  formOpen = false;
  foundAddress: string | null = null;
  session: LanState;
  private readonly stopFollowing: () => void;

  constructor(
    private readonly local: LocalConnection,
    private readonly uuid: string,
    private readonly serial: string,
    private readonly discover: Discover,
    private readonly toast: ShowToast,
  ) {
    this.session = local.state;
    makeAutoObservable<this, 'local' | 'discover' | 'toast' | 'stopFollowing'>(this, {
      local: false,
      discover: false,
      toast: false,
      stopFollowing: false,
    });
    this.stopFollowing = local.onChange((s) =>
      runInAction(() => {
        this.session = s;
      }),
    );
    const saved = local.savedSessionFor(uuid);
    this.address = saved?.ip ?? '';
    this.username = saved?.username ?? '';
  }

  dispose(): void {
    this.stopFollowing();
  }

  get active(): boolean {
    return this.session.active && this.session.deviceUuid === this.uuid;
  }

  get canSubmit(): boolean {
    return !this.session.connecting && !!this.address && !!this.username && !!this.password;
  }

  setAddress(text: string): void {
    this.address = text.replace(/\s+/g, '');
  }

  setUsername(text: string): void {
    this.username = text;
  }

  setPassword(text: string): void {
    this.password = text;
  }

  openForm(open: boolean): void {
    this.formOpen = open;
  }

  private autoRestoreAllowed(): boolean {
    return (
      !!this.local.savedSessionFor(this.uuid) &&
      !this.local.preferRemoteFor(this.uuid) &&
      !this.local.isActiveFor(this.uuid)
    );
  }

  // Once per showing: bring a saved session back, else look for the appliance on the LAN.
  async detect(): Promise<void> {
    if (this.autoRestoreAllowed()) await this.local.tryRestore(this.uuid);
    if (this.local.isActiveFor(this.uuid)) return;
    try {
      const found = matchApplianceBySerial(await this.discover(DETECT_MS), this.serial);
      if (!found) return;
      runInAction(() => {
        this.foundAddress = found.address;
        if (!this.address) this.address = found.address;
      });
      info({ 'appliance found on LAN': { uuid: this.uuid, ip: found.address } });
      if (this.autoRestoreAllowed()) await this.local.tryRestore(this.uuid, found.address);
    } catch (err) {
      warn({ 'LAN detection failed': errorText(err) });
    }
  }

  useCloud(): void {
    this.local.setPreferRemote(this.uuid, true);
    this.local.deactivate();
    this.toast(t('loc_switched_cloud'), 'success', 2500);
  }

  async forget(): Promise<void> {
    await this.local.forgetSession(this.uuid);
    this.toast(t('loc_forgotten'), 'success', 2000);
  }

  async connectLocally(): Promise<void> {
    this.local.setPreferRemote(this.uuid, false);
    const saved = this.local.savedSessionFor(this.uuid);
    if (saved && (await this.local.tryRestore(this.uuid, this.foundAddress ?? undefined))) {
      this.toast(t('loc_active_toast'), 'success', 2500);
      return;
    }
    const address = this.foundAddress ?? saved?.ip;
    if (address) {
      if (await this.local.loginWithCloudToken(address, this.uuid)) {
        this.toast(t('loc_active_toast'), 'success', 2500);
        return;
      }
      info('cloud-token handoff declined — falling back to the credentials form');
    }
    this.openForm(true);
  }

  async scan(): Promise<void> {
    try {
      const found = matchApplianceBySerial(await this.discover(SCAN_MS), this.serial);
      if (found) {
        runInAction(() => {
          this.foundAddress = found.address;
          this.address = found.address;
        });
        this.toast(t('loc_found_at', { addr: found.address }), 'success', 2000);
        return;
      }
    } catch (err) {
      warn({ 'LAN detection failed': errorText(err) });
    }
    this.toast(t('loc_not_found'), 'danger', 2500);
  }

  async submit(): Promise<void> {
    if (!this.canSubmit) return;
    this.local.setPreferRemote(this.uuid, false);
    if (await this.local.login(this.address, this.username, this.password, this.uuid)) {
      runInAction(() => {
        this.formOpen = false;
        this.password = '';
      });
      this.toast(t('loc_active_toast'), 'success', 3000);
    }
  }
}
