import { info } from '../core/log';
import type { LocalDevice } from '../core/native';
import { matchApplianceBySerial } from './lanDiscovery';
import type { LocalConnection } from './localConnection';

export const LOCAL_DISCOVERY_MS = 4000;

export interface LocalOnlyDeps {
  serialOf(uuid: string): string | undefined;
  discover(timeoutMs: number): Promise<LocalDevice[]>;
}

type Lan = Pick<
  LocalConnection,
  'preferRemoteFor' | 'isActiveFor' | 'savedSessionFor' | 'tryRestore' | 'loginWithCloudToken'
>;

// Reaching the appliance without the cloud: its live LAN session, else its saved one, else
// find it on the LAN by serial and restore there or mint tokens over the cloud connection.
// The user's choice of the cloud for this appliance overrides all of it.
export async function tryLocalOnly(lan: Lan, uuid: string, deps: LocalOnlyDeps): Promise<boolean> {
  if (lan.preferRemoteFor(uuid)) return false;
  if (lan.isActiveFor(uuid)) return true;
  if (lan.savedSessionFor(uuid) && (await lan.tryRestore(uuid))) return true;
  const serial = deps.serialOf(uuid)?.trim();
  if (!serial) return false;
  const found = matchApplianceBySerial(await deps.discover(LOCAL_DISCOVERY_MS), serial);
  if (!found) return false;
  info({ 'local-only connect: appliance found on LAN': { uuid, address: found.address } });
  if (lan.savedSessionFor(uuid) && (await lan.tryRestore(uuid, found.address))) return true;
  return lan.loginWithCloudToken(found.address, uuid);
}
