import { createCipheriv, createDecipheriv, randomBytes, scryptSync } from 'node:crypto';
import { TaskTable } from './tasks.js';

export type UpdateStatus = 'free' | 'pending' | 'started' | 'finished' | 'error';

export interface DiskRecord {
  name: string;
  hotplug: boolean;
  status: string;
  size: number;
  used: number;
  licence: Record<string, unknown>;
}

const GiB = 1024 ** 3;

/** The appliance's maintenance side: tasks, update, LED, NTP, backups, logs and storage. */
export class MaintenanceState {
  readonly tasks = new TaskTable();
  update = {
    status: 'free' as UpdateStatus,
    available: true,
    nextVersion: '4.3.0',
    runMs: 6000,
    /** The run ends in "error" instead of "finished". */
    fail: false,
    /** The run is refused at once with status "error". */
    refuse: false,
  };
  led = { led_disabled: false, led_rotate_180: false };
  ntpServer = 'pool.ntp.org';
  restarts = 0;
  recoveries: boolean[] = [];
  /** Files a task produced, by name: log archives and settings backups. */
  readonly files = new Map<string, Buffer>();
  readonly logStarted = Date.now();
  /** The enclosure is absent when false: the disks route answers 404. */
  externalSupport = true;
  formatMs = 5000;
  /** Formats started from now on end with the disk still needing a format. */
  failFormats = false;
  disks: DiskRecord[] = [
    disk('/dev/sda', 'volume_member', 2000, 612),
    disk('/dev/sdb', 'format_required', 2000, 0),
  ];
  private formatting = new Map<string, number>();
  internal = { videoUsed: 81 * GiB, snapshotsUsed: 9 * GiB, size: 460 * GiB };
  share = { video_percent: 80, cleanup_mode: 'linked' };
  retentionDays: number | null = 30;
  drives: Record<string, { mount_point: string; size: number }> = {
    '/media/usb0/': { mount_point: '/media/usb0/', size: 64 * GiB },
  };
  copyMs = 8000;

  diskView(): DiskRecord[] {
    for (const d of this.disks) {
      const until = this.formatting.get(d.name);
      if (until !== undefined && Date.now() >= until) {
        this.formatting.delete(d.name);
        d.status = this.failFormats ? 'format_required' : 'volume_member';
      }
    }
    return this.disks;
  }

  format(name: string): boolean {
    const d = this.disks.find((x) => x.name === name);
    if (!d || !['format_required', 'rejected_foreign'].includes(d.status)) return false;
    d.status = 'formatting';
    d.used = 0;
    this.formatting.set(name, Date.now() + this.formatMs);
    return true;
  }

  volume(): { size: number; used: number } | null {
    const members = this.diskView().filter((d) => d.status === 'volume_member');
    if (members.length === 0) return null;
    return {
      size: members.reduce((n, d) => n + d.size, 0),
      used: members.reduce((n, d) => n + d.used, 0),
    };
  }

  clearArchive(): void {
    this.internal.videoUsed = 0;
    this.internal.snapshotsUsed = 0;
    for (const d of this.disks) d.used = 0;
  }
}

function disk(name: string, status: string, gib: number, usedGib: number): DiskRecord {
  return {
    name,
    hotplug: true,
    status,
    size: gib * GiB,
    used: usedGib * GiB,
    licence: { oricoId: name === '/dev/sda' ? 'ENC-1' : 'ENC-2' },
  };
}

/** A settings backup: the configuration, sealed with the password when one was given. */
export function sealBackup(settings: unknown, password: string): Buffer {
  const plain = Buffer.from(JSON.stringify(settings));
  if (!password) return Buffer.from(JSON.stringify({ v: 1, plain: plain.toString('base64') }));
  const salt = randomBytes(16);
  const iv = randomBytes(12);
  const cipher = createCipheriv('aes-256-gcm', scryptSync(password, salt, 32), iv);
  const data = Buffer.concat([cipher.update(plain), cipher.final()]);
  return Buffer.from(
    JSON.stringify({
      v: 1,
      salt: salt.toString('base64'),
      iv: iv.toString('base64'),
      tag: cipher.getAuthTag().toString('base64'),
      data: data.toString('base64'),
    }),
  );
}

/** Opens a backup; throws with the text the appliance answers when it cannot. */
export function openBackup(file: Buffer, password: string): Record<string, unknown> {
  let box: Record<string, string>;
  try {
    box = JSON.parse(file.toString('utf8')) as Record<string, string>;
  } catch {
    throw new Error('Not a settings backup');
  }
  let plain: Buffer;
  if (typeof box['plain'] === 'string') plain = Buffer.from(box['plain'], 'base64');
  else {
    if (!password) throw new Error('The backup is encrypted: a password is required');
    try {
      const decipher = createDecipheriv(
        'aes-256-gcm',
        scryptSync(password, Buffer.from(box['salt'] ?? '', 'base64'), 32),
        Buffer.from(box['iv'] ?? '', 'base64'),
      );
      decipher.setAuthTag(Buffer.from(box['tag'] ?? '', 'base64'));
      plain = Buffer.concat([
        decipher.update(Buffer.from(box['data'] ?? '', 'base64')),
        decipher.final(),
      ]);
    } catch {
      throw new Error('Wrong backup password');
    }
  }
  return JSON.parse(plain.toString('utf8')) as Record<string, unknown>;
}
