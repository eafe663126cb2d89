import { makeAutoObservable } from 'mobx';
import { plainStore, readLocalJson, writeLocal } from '../storage';

export interface DeviceRecord {
  uuid: string;
  name: string;
  serial_number?: string;
  is_online?: boolean;
  mode?: string;
  software_version?: string;
  [key: string]: unknown;
}

const favoriteKey = 'favoriteDeviceUuid';
const lastConnectedKey = 'lastConnectedDeviceUuid';
const mutedKey = 'mutedDeviceUuids';
const orderKey = 'deviceOrderUuids';

const isUuidList = (v: unknown): v is string[] =>
  Array.isArray(v) && v.every((x) => typeof x === 'string');

export function pickStartupDevice(
  devices: readonly DeviceRecord[],
  favorite: string | null,
  lastConnected: string | null,
): DeviceRecord | null {
  if (devices.length === 0) return null;
  return (
    devices.find((d) => favorite && d.uuid === favorite) ??
    devices.find((d) => lastConnected && d.uuid === lastConnected) ??
    devices.find((d) => d.is_online) ??
    devices[0]
  );
}

// The account's appliances and how this computer orders, prefers and mutes them.
export class DevicesStore {
  devices: DeviceRecord[] = [];
  favoriteDeviceUuid: string | null = null;
  lastConnectedDeviceUuid: string | null = null;
  mutedUuids: string[] = readLocalJson(mutedKey, isUuidList) ?? [];
  order: string[] = readLocalJson(orderKey, isUuidList) ?? [];

  constructor() {
    makeAutoObservable(this);
  }

  async loadPersisted(): Promise<void> {
    const [fav, last] = await Promise.all([
      plainStore.read(favoriteKey),
      plainStore.read(lastConnectedKey),
    ]);
    this.setPersisted(fav, last);
  }

  private setPersisted(fav: string | null, last: string | null): void {
    this.favoriteDeviceUuid = fav || null;
    this.lastConnectedDeviceUuid = last || null;
  }

  setDevices(list: DeviceRecord[]): void {
    this.devices = list;
  }

  private rank(d: DeviceRecord): number {
    if (this.favoriteDeviceUuid && d.uuid === this.favoriteDeviceUuid) return 0;
    return d.is_online ? 1 : 2;
  }

  get sortedDevices(): DeviceRecord[] {
    const pos = (uuid: string) => {
      const i = this.order.indexOf(uuid);
      return i < 0 ? Number.MAX_SAFE_INTEGER : i;
    };
    return this.devices
      .map((d, i) => ({ d, i }))
      .sort((a, b) => this.rank(a.d) - this.rank(b.d) || pos(a.d.uuid) - pos(b.d.uuid) || a.i - b.i)
      .map((x) => x.d);
  }

  canMoveDevice(uuid: string, step: number): boolean {
    const sorted = this.sortedDevices;
    const i = sorted.findIndex((d) => d.uuid === uuid);
    const j = i + step;
    if (i < 0 || j < 0 || j >= sorted.length) return false;
    return this.rank(sorted[i]) === this.rank(sorted[j]);
  }

  moveDevice(uuid: string, step: number): void {
    if (!this.canMoveDevice(uuid, step)) return;
    const sorted = this.sortedDevices.map((d) => d.uuid);
    const i = sorted.indexOf(uuid);
    [sorted[i], sorted[i + step]] = [sorted[i + step], sorted[i]];
    this.order = sorted;
    writeLocal(orderKey, JSON.stringify(sorted));
  }

  pickStartupDevice(): DeviceRecord | null {
    return pickStartupDevice(this.devices, this.favoriteDeviceUuid, this.lastConnectedDeviceUuid);
  }

  setFavorite(uuid: string): void {
    this.favoriteDeviceUuid = this.favoriteDeviceUuid === uuid ? null : uuid;
    if (this.favoriteDeviceUuid) void plainStore.save(favoriteKey, this.favoriteDeviceUuid);
    else void plainStore.remove(favoriteKey);
  }

  setLastConnected(uuid: string): void {
    this.lastConnectedDeviceUuid = uuid;
    void plainStore.save(lastConnectedKey, uuid);
  }

  isMuted(uuid: string): boolean {
    return this.mutedUuids.includes(uuid);
  }

  private saveMuted(list: string[]): void {
    this.mutedUuids = list;
    writeLocal(mutedKey, JSON.stringify(list));
  }

  toggleDeviceMuted(uuid: string): void {
    this.saveMuted(
      this.isMuted(uuid) ? this.mutedUuids.filter((u) => u !== uuid) : [...this.mutedUuids, uuid],
    );
  }

  muteAllDevices(): void {
    this.saveMuted([...new Set([...this.mutedUuids, ...this.devices.map((d) => d.uuid)])]);
  }

  unmuteAllDevices(): void {
    this.saveMuted([]);
  }

  get allDevicesMuted(): boolean {
    return this.devices.length > 0 && this.devices.every((d) => this.isMuted(d.uuid));
  }

  updateDeviceStatus(pushed: {
    uuid: string;
    name?: string;
    is_online?: boolean;
    mode?: string;
  }): void {
    const i = this.devices.findIndex((d) => d.uuid === pushed.uuid);
    if (i < 0) {
      this.devices = [...this.devices, { ...pushed, name: pushed.name ?? '' }];
      return;
    }
    const old = this.devices[i];
    const serial = old.serial_number ?? '';
    const userNamed = old.name !== '' && old.name !== serial;
    let name = old.name;
    if (typeof pushed.name === 'string' && !(pushed.name === serial && userNamed))
      name = pushed.name;
    const isOnline = pushed.is_online ?? old.is_online;
    const mode = pushed.mode !== undefined ? pushed.mode : old.mode;
    if (name === old.name && isOnline === old.is_online && mode === old.mode) return;
    const next = [...this.devices];
    next[i] = { ...old, name, is_online: isOnline, mode };
    this.devices = next;
  }

  find(uuid: string): DeviceRecord | undefined {
    return this.devices.find((d) => d.uuid === uuid);
  }
}
