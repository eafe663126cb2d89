import type { DeviceRecord } from './stores/devices';

// One name for an appliance everywhere it is shown. A cloud record whose name was never set
// carries the serial as its name, so a name equal to the serial says nothing more than it.
export function deviceDisplayName(
  d: Pick<DeviceRecord, 'uuid' | 'name' | 'serial_number'>,
): string {
  const name = (d.name ?? '').trim();
  const serial = (d.serial_number ?? '').trim();
  if (name && name !== serial) return name;
  if (serial) return serial;
  return name || d.uuid.slice(0, 8);
}
