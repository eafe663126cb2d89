import { readLocal, removeLocal, writeLocal } from '../../core/storage';
import { relayOnlyKey, useTurnServersKey } from '../../link/icePreferences';

// A switch of this computer kept in local storage: how the stored text reads and what an
// on or off writes (null removes the key, so the reader's default applies).
export interface StoredSwitch {
  key: string;
  read(stored: string | null): boolean;
  write(on: boolean): string | null;
}

const defaultOn = (key: string): StoredSwitch => ({
  key,
  read: (s) => s !== '0',
  write: (on) => (on ? null : '0'),
});
const defaultOff = (key: string): StoredSwitch => ({
  key,
  read: (s) => s === '1',
  write: (on) => (on ? '1' : null),
});

export const storedSwitches = {
  turnServers: defaultOn(useTurnServersKey),
  relayOnly: defaultOff(relayOnlyKey),
  noiseReduction: defaultOff('conference:noiseReduction'),
  ringOwnConferences: defaultOn('conference:ringOwnDevices'),
} satisfies Record<string, StoredSwitch>;

export const readSwitch = (sw: StoredSwitch): boolean => sw.read(readLocal(sw.key));

export function writeSwitch(sw: StoredSwitch, on: boolean): void {
  const value = sw.write(on);
  if (value === null) removeLocal(sw.key);
  else writeLocal(sw.key, value);
}
