import { describe, expect, it, vi } from 'vitest';
import type { LocalDevice } from '../core/native';
import { tryLocalOnly } from './localOnly';

interface Case {
  name: string;
  preferRemote?: boolean;
  active?: boolean;
  saved?: boolean;
  // Addresses at which a restore succeeds ('saved' = the saved address).
  restoresAt?: string[];
  serial?: string;
  found?: LocalDevice[];
  mints?: boolean;
  result: boolean;
  calls: string[];
}

const appliance = (txt: Record<string, string>, addresses = ['10.9.0.7']): LocalDevice =>
  ({ name: 'Box', host: 'box.local', addresses, txt }) as unknown as LocalDevice;

const cases: Case[] = [
  { name: 'the user chose the cloud', preferRemote: true, active: true, result: false, calls: [] },
  { name: 'the LAN session already serves it', active: true, result: true, calls: [] },
  {
    name: 'its saved session restores',
    saved: true,
    restoresAt: ['saved'],
    result: true,
    calls: ['restore'],
  },
  { name: 'no serial to look for', result: false, calls: [] },
  {
    name: 'nothing on the LAN carries the serial',
    serial: 'SN42',
    found: [appliance({ serial: 'SN421' }), appliance({ note: 'was SN42 once' })],
    result: false,
    calls: ['discover 4000'],
  },
  {
    name: 'found, and the saved session restores at the found address',
    saved: true,
    serial: 'sn42',
    found: [appliance({ serial: 'SN42' })],
    restoresAt: ['10.9.0.7'],
    result: true,
    calls: ['restore', 'discover 4000', 'restore 10.9.0.7'],
  },
  {
    name: 'found without a saved session: tokens minted over the cloud',
    serial: 'SN42',
    found: [appliance({ serial: 'SN42' })],
    mints: true,
    result: true,
    calls: ['discover 4000', 'mint 10.9.0.7'],
  },
  {
    name: 'found by host name only, and minting refused',
    serial: 'SN42',
    found: [{ name: 'x', host: 'sn42.local', addresses: [], txt: {} } as unknown as LocalDevice],
    mints: false,
    result: false,
    calls: ['discover 4000', 'mint sn42.local'],
  },
];

describe('reaching an appliance without the cloud', () => {
  it.each(cases)('$name', async (c) => {
    const calls: string[] = [];
    const lan = {
      preferRemoteFor: () => c.preferRemote ?? false,
      isActiveFor: () => c.active ?? false,
      savedSessionFor: () => (c.saved ? { ip: '10.1.1.1', username: 'u', cloud: false } : null),
      tryRestore: vi.fn((_: string, ip?: string) => {
        calls.push(ip ? `restore ${ip}` : 'restore');
        return Promise.resolve((c.restoresAt ?? []).includes(ip ?? 'saved'));
      }),
      loginWithCloudToken: vi.fn((ip: string) => {
        calls.push(`mint ${ip}`);
        return Promise.resolve(c.mints ?? false);
      }),
    };
    const result = await tryLocalOnly(lan as never, 'dev-1', {
      serialOf: () => c.serial,
      discover: (ms) => {
        calls.push(`discover ${ms}`);
        return Promise.resolve(c.found ?? []);
      },
    });
    expect(result).toBe(c.result);
    expect(calls).toEqual(c.calls);
  });
});
