import { readLocal } from '../core/storage';

// Profile switches that shape every peer connection of this computer.
export const useTurnServersKey = 'useTurnServers';
export const relayOnlyKey = 'ice:relayOnly';

export const turnServersEnabled = (read: (key: string) => string | null = readLocal): boolean =>
  read(useTurnServersKey) !== '0';

export const relayOnlyIce = (read: (key: string) => string | null = readLocal): boolean =>
  read(relayOnlyKey) === '1';
