import type { LocalDevice } from '../core/native';

export interface FoundAppliance {
  device: LocalDevice;
  address: string;
}

// Which announced device is the appliance with this serial. Saved and minted tokens go to
// the address found here, so a TXT value must be the serial itself: a device that merely
// mentions the serial inside a longer text is not the appliance. Instance and host names
// are built from the serial with extra text around it, hence the looser rule there.
export function matchApplianceBySerial(
  devices: readonly LocalDevice[],
  serial: string,
): FoundAppliance | null {
  const wanted = serial.trim().toLowerCase();
  if (!wanted) return null;
  const contains = (s: string | undefined) => !!s && s.toLowerCase().includes(wanted);
  for (const device of devices) {
    const txtMatch = Object.values(device.txt ?? {}).some(
      (v) => typeof v === 'string' && v.toLowerCase() === wanted,
    );
    if (!txtMatch && !contains(device.name) && !contains(device.host)) continue;
    const address = device.addresses?.find((a) => /^\d{1,3}(\.\d{1,3}){3}$/.test(a));
    const chosen = address ?? device.host;
    if (chosen) return { device, address: chosen };
  }
  return null;
}
