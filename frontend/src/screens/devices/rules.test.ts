import { describe, expect, it } from 'vitest';
import { deviceDisplayName } from '../../core/deviceName';
import type { LocalDevice } from '../../core/native';
import type { DeviceRecord } from '../../core/stores/devices';
import { cardView, type CardInputs } from './cardState';
import {
  addScanned,
  addressOf,
  canPairFirmware,
  compareVersions,
  dedupeDevices,
  filterAppliances,
  firmwareOf,
  isPlainIPv4,
  lanPresenceMap,
  macOf,
  matchAccountAppliance,
} from './rules';

const dev = (over: Partial<LocalDevice>): LocalDevice => ({
  name: 'x',
  host: '',
  port: 1883,
  addresses: null,
  txt: null,
  ...over,
});
const rec = (over: Partial<DeviceRecord>): DeviceRecord => ({ uuid: 'u', name: '', ...over });

describe('firmware comparison', () => {
  it.each([
    ['1.6.0', '1.6.0', 0],
    ['1.5.9', '1.6.0', -1],
    ['1.6.0-rc2', '1.6.0', 0],
    ['1.6', '1.6.0', 0],
    ['1.10.0', '1.9.9', 1],
    ['2', '1.99.99', 1],
    ['1.x.5', '1.0.5', 0],
    ['0', '1.6.0', -1],
  ])('%s against %s', (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
  });

  it('pairs from 1.6.0 on, a pre-release of 1.6.0 included', () => {
    expect(canPairFirmware('1.5.9')).toBe(false);
    expect(canPairFirmware('1.6.0-beta.3')).toBe(true);
    expect(canPairFirmware('4.2.0')).toBe(true);
  });
});

describe('display name', () => {
  it.each([
    [{ name: '  Office  ', serial_number: 'SV1' }, 'Office'],
    [{ name: 'SV1', serial_number: 'SV1' }, 'SV1'],
    [{ name: '', serial_number: 'SV10001' }, 'SV10001'],
    [{ name: '   ', serial_number: '' }, 'abcdef12'],
    [{ name: 'Gate', serial_number: undefined }, 'Gate'],
  ])('%j → %s', (fields, expected) => {
    expect(deviceDisplayName({ uuid: 'abcdef12-3456', ...fields })).toBe(expected);
  });
});

describe('what discovery tells about a device', () => {
  it('takes the first IPv4 address, else the host', () => {
    expect(
      addressOf(dev({ addresses: ['fe80::1', '10.0.0.7', '10.0.0.8'], host: 'h.local' })),
    ).toBe('10.0.0.7');
    expect(addressOf(dev({ addresses: ['fe80::1'], host: 'h.local' }))).toBe('h.local');
    expect(addressOf(dev({ addresses: null, host: '' }))).toBe('');
  });

  it('reads MAC from the first key naming it and firmware from the last key naming a version', () => {
    const d = dev({
      txt: { hw_MAC: 'aa:bb', mac2: 'cc:dd', fw_version: '1.2.0', app_version: '"1.7.1"' },
    });
    expect(macOf(d)).toBe('aa:bb');
    expect(firmwareOf(d)).toBe('1.7.1');
    expect(firmwareOf(dev({ txt: { version: 'unknown' } }))).toBe('0');
    expect(firmwareOf(dev({ txt: { serial: 'SV1' } }))).toBe('');
  });

  it('matches an account appliance by serial in TXT values, name or host, ignoring case', () => {
    const list = [
      rec({ uuid: 'a', serial_number: 'SV10001' }),
      rec({ uuid: 'b', serial_number: '' }),
    ];
    expect(matchAccountAppliance(dev({ txt: { serial: 'sv10001' } }), list)?.uuid).toBe('a');
    expect(matchAccountAppliance(dev({ host: 'sv10001.local' }), list)?.uuid).toBe('a');
    expect(matchAccountAppliance(dev({ name: 'Appliance at 10.0.0.1' }), list)).toBeUndefined();
  });

  it('builds the LAN presence map only for appliances found with an address', () => {
    const list = [
      rec({ uuid: 'a', serial_number: 'SV1' }),
      rec({ uuid: 'b', serial_number: 'SV2' }),
      rec({ uuid: 'c', serial_number: 'SV3' }),
    ];
    const found = [
      dev({ name: 'one', txt: { serial: 'SV1', mac: 'm1' }, addresses: ['10.0.0.1'] }),
      dev({ name: 'two', txt: { serial: 'SV2' }, addresses: null, host: '' }),
    ];
    const map = lanPresenceMap(found, list);
    expect([...map.entries()]).toEqual([['SV1', { address: '10.0.0.1', mac: 'm1' }]]);
  });
});

describe('merging discovery and scan results', () => {
  const mdnsA = dev({ name: 'Lobby', addresses: ['10.0.0.2'], txt: { serial: 'SV1' } });
  const noAddress = dev({ name: 'Ghost', addresses: [], host: '' });
  const scanned = (ip: string) =>
    dev({
      name: `Appliance at ${ip}`,
      host: ip,
      port: 80,
      addresses: [ip],
      txt: { probe: 'http' },
    });

  it('keeps one row per name and address from repeated announcements', () => {
    const other = dev({ name: 'Lobby', addresses: ['10.0.0.3'] });
    expect(dedupeDevices([mdnsA, mdnsA, other, noAddress, noAddress])).toEqual([
      mdnsA,
      other,
      noAddress,
    ]);
  });

  it('adds only scanned addresses not listed yet, and counts them', () => {
    const r = addScanned(
      [mdnsA, noAddress],
      [scanned('10.0.0.2'), scanned('10.0.0.9'), scanned('10.0.0.9')],
    );
    expect(r.added).toBe(1);
    expect(r.list.map((d) => d.name)).toEqual(['Lobby', 'Ghost', 'Appliance at 10.0.0.9']);
  });
});

describe('list filter and address check', () => {
  it('matches name, serial or uuid without regard to case', () => {
    const list = [
      rec({ uuid: '11-aa', name: 'Office', serial_number: 'XA1B2C' }),
      rec({ uuid: '22-bb', name: 'Depot', serial_number: 'ZZ' }),
    ];
    expect(filterAppliances(list, 'a1b2').map((d) => d.uuid)).toEqual(['11-aa']);
    expect(filterAppliances(list, 'DEP').map((d) => d.uuid)).toEqual(['22-bb']);
    expect(filterAppliances(list, '22-B').map((d) => d.uuid)).toEqual(['22-bb']);
    expect(filterAppliances(list, '  ')).toHaveLength(2);
  });

  it.each([
    ['192.168.1.50', true],
    ['0.0.0.0', true],
    ['192.168.1.256', false],
    ['192.168.1', false],
    ['192.168.1.5/24', false],
    ['1234.1.1.1', false],
    [' 10.0.0.1', false],
  ])('%s is a plain address: %s', (text, ok) => {
    expect(isPlainIPv4(text)).toBe(ok);
  });
});

describe('appliance card', () => {
  const base: CardInputs = {
    device: rec({ uuid: 'a', is_online: true, mode: '1' }),
    managerUuid: null,
    managerState: 'idle',
    managerArming: 'unknown',
    lanAddress: '',
    savedSessionReachable: false,
    lanSessionActive: false,
  };

  it.each([
    [{}, 'main_online', true],
    [{ device: rec({ uuid: 'a', is_online: false }) }, 'main_offline', false],
    [{ managerUuid: 'a', managerState: 'pc-connecting' as const }, 'device_connecting', true],
    [{ managerUuid: 'a', managerState: 'answered' as const }, 'card_connected', true],
    [{ managerUuid: 'a', managerState: 'error' as const }, 'card_disconnected', true],
    [{ managerUuid: 'b', managerState: 'error' as const }, 'main_online', true],
  ])('%j shows %s', (over, key, openable) => {
    const v = cardView({ ...base, ...over });
    expect(v.statusKey).toBe(key);
    expect(v.openable).toBe(openable);
  });

  it('an offline appliance with a reachable saved LAN session stays openable and says so', () => {
    const v = cardView({
      ...base,
      device: rec({ uuid: 'a', is_online: false, mode: 2 as unknown as string }),
      savedSessionReachable: true,
    });
    expect(v.openable).toBe(true);
    expect(v.offlineHintKey).toBe('card_local_available');
    expect(v.arming).toBe('disarmed');
    expect(v.armingStale).toBe(true);
  });

  it("prefers the open connection's arming mode over the cloud record", () => {
    expect(cardView({ ...base, managerUuid: 'a', managerArming: 'disarm' }).arming).toBe(
      'disarmed',
    );
    expect(cardView({ ...base, managerUuid: 'b', managerArming: 'disarm' }).arming).toBe('armed');
  });
});
