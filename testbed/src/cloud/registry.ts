import { createHash, randomBytes, randomUUID, timingSafeEqual } from 'node:crypto';

/** The record the account API lists and the socket pushes. */
export interface ApplianceRecord {
  uuid: string;
  name: string;
  serial_number: string;
  is_online: boolean;
  /** 1 armed, 2 disarmed. */
  mode: number;
  software_version: string;
}

export interface NewAppliance {
  /** Absent for an appliance not linked to any account yet. */
  ownerId?: string;
  name?: string;
  serialNumber?: string;
  mode?: number;
  softwareVersion?: string;
  uuid?: string;
}

interface Entry {
  record: ApplianceRecord;
  ownerId: string | undefined;
  secretDigest: Buffer;
}

export type StatusListener = (ownerId: string, record: ApplianceRecord) => void;

const digest = (secret: string) => createHash('sha256').update(secret, 'utf8').digest();

/** Appliances known to the cloud, their owners and the secrets their sockets log in with. */
export class ApplianceRegistry {
  private readonly entries = new Map<string, Entry>();
  private readonly listeners = new Set<StatusListener>();

  /** Returns the record and the device secret; the secret is shown only here. */
  create(input: NewAppliance): { record: ApplianceRecord; secret: string } {
    const uuid = input.uuid ?? randomUUID();
    if (this.entries.has(uuid)) throw new Error(`appliance ${uuid} already exists`);
    const serial = input.serialNumber ?? `SV${randomBytes(5).toString('hex').toUpperCase()}`;
    const secret = randomBytes(24).toString('base64url');
    const record: ApplianceRecord = {
      uuid,
      name: input.name ?? serial,
      serial_number: serial,
      is_online: false,
      mode: input.mode ?? 2,
      software_version: input.softwareVersion ?? '2.4.0',
    };
    this.entries.set(uuid, { record, ownerId: input.ownerId, secretDigest: digest(secret) });
    return { record: { ...record }, secret };
  }

  listFor(ownerId: string): ApplianceRecord[] {
    return [...this.entries.values()]
      .filter((e) => e.ownerId === ownerId)
      .map((e) => ({ ...e.record }));
  }

  /** The record when it belongs to this owner. */
  ownedBy(uuid: string, ownerId: string): ApplianceRecord | undefined {
    const entry = this.entries.get(uuid);
    return entry && entry.ownerId === ownerId ? { ...entry.record } : undefined;
  }

  get(uuid: string): ApplianceRecord | undefined {
    const entry = this.entries.get(uuid);
    return entry ? { ...entry.record } : undefined;
  }

  ownerOf(uuid: string): string | undefined {
    return this.entries.get(uuid)?.ownerId;
  }

  checkSecret(uuid: string, secret: string): boolean {
    const entry = this.entries.get(uuid);
    return !!entry && timingSafeEqual(entry.secretDigest, digest(secret));
  }

  rename(uuid: string, name: string): ApplianceRecord {
    return this.update(uuid, (r) => {
      r.name = name;
    });
  }

  setOnline(uuid: string, online: boolean): ApplianceRecord {
    return this.update(uuid, (r) => {
      r.is_online = online;
    });
  }

  setMode(uuid: string, mode: number): ApplianceRecord {
    return this.update(uuid, (r) => {
      r.mode = mode;
    });
  }

  /** Removes the appliance from its account; it stays known to the cloud without an owner. */
  unlink(uuid: string): void {
    const entry = this.mustGet(uuid);
    entry.ownerId = undefined;
  }

  assign(uuid: string, ownerId: string): void {
    const entry = this.mustGet(uuid);
    entry.ownerId = ownerId;
    // The new owner's sockets learn of it as of any other status change.
    for (const listener of this.listeners) listener(ownerId, { ...entry.record });
  }

  onStatus(listener: StatusListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private update(uuid: string, change: (record: ApplianceRecord) => void): ApplianceRecord {
    const entry = this.mustGet(uuid);
    const before = JSON.stringify(entry.record);
    change(entry.record);
    const record = { ...entry.record };
    if (JSON.stringify(record) !== before && entry.ownerId) {
      for (const listener of this.listeners) listener(entry.ownerId, { ...record });
    }
    return record;
  }

  private mustGet(uuid: string): Entry {
    const entry = this.entries.get(uuid);
    if (!entry) throw new Error(`unknown appliance ${uuid}`);
    return entry;
  }
}
