import { describe, expect, it } from 'vitest';
import {
  callFailure,
  ethernetBody,
  ethernetErrors,
  isRefusalText,
  networksOf,
  signalBars,
  sortNetworks,
  statusOf,
  type EthernetForm,
} from './networkRules';

const staticForm: EthernetForm = {
  dhcp: false,
  ip: '192.168.1.10',
  mask: '255.255.255.0',
  gateway: '',
  dns: '',
  primary: true,
};

describe('ethernet form checks', () => {
  it.each([
    [{}, {}],
    [{ ip: '' }, { ip: 'IP address is required for Static' }],
    [{ ip: '192.168.1.300' }, {}],
    [{ ip: ' 10.0.0.1 ' }, {}],
    [{ ip: '192.168.1' }, { ip: 'IP must look like 192.168.1.10' }],
    [{ ip: '1921.168.1.1' }, { ip: 'IP must look like 192.168.1.10' }],
    [{ ip: '192.168.1.1.5' }, { ip: 'IP must look like 192.168.1.10' }],
    [{ mask: '' }, { mask: 'Mask is required for Static' }],
    [{ mask: '255.255.255' }, { mask: 'Mask must look like 255.255.255.0' }],
    [{ gateway: '192.168.1.1' }, {}],
    [{ gateway: 'router' }, { gateway: 'Gateway must look like 192.168.1.1 (or empty)' }],
    [{ dhcp: true, ip: '', mask: 'x', gateway: 'y' }, {}],
  ])('%j → %j', (patch, expected) => {
    expect(ethernetErrors({ ...staticForm, ...patch })).toEqual(expected);
  });

  it('sends a DNS text split at commas and blanks as a list', () => {
    const body = ethernetBody('eth0', {
      ...staticForm,
      ip: ' 10.0.0.5 ',
      gateway: '',
      dns: '1.1.1.1,  8.8.8.8 9.9.9.9',
    });
    expect(body).toEqual({
      code: 'eth0',
      dhcp: false,
      primary: true,
      ip: '10.0.0.5',
      mask: '255.255.255.0',
      dns: ['1.1.1.1', '8.8.8.8', '9.9.9.9'],
    });
  });

  it('sends only the mode for DHCP without DNS', () => {
    expect(ethernetBody('eth0', { ...staticForm, dhcp: true, primary: false })).toEqual({
      code: 'eth0',
      dhcp: true,
      primary: false,
    });
  });
});

describe('network status', () => {
  it('reads kinds, connection and the primary interface', () => {
    const s = statusOf({
      external_ip: '203.0.113.7',
      primary_gateway: 'wlp2s0',
      interfaces: [
        { code: 'enp1s0', ip: '10.0.0.2', dns: '10.0.0.1' },
        { code: 'wlp2s0', ip: '10.0.1.2', wifi_status: { ssid: 'Office' } },
        { code: 'eth1', type: 'ethernet', ip: '', connected: true },
        { code: 'x0', type: 'WIFI', ip: '1.2.3.4', connected: false },
        { code: 'lo', type: 'loopback', ip: '127.0.0.1', primary: true, dhcp: 'yes' },
      ],
    });
    expect(s.externalIp).toBe('203.0.113.7');
    expect(s.interfaces.map((i) => [i.code, i.kind, i.connected, i.primary])).toEqual([
      ['enp1s0', 'ethernet', true, false],
      ['wlp2s0', 'wireless', true, true],
      ['eth1', 'ethernet', false, false],
      ['x0', 'wireless', false, false],
      ['lo', 'other', true, true],
    ]);
    expect(s.interfaces[0]!.dns).toEqual(['10.0.0.1']);
    expect(s.interfaces[1]!.ssid).toBe('Office');
    expect(s.interfaces[4]!.dhcp).toBeNull();
    expect(statusOf(null)).toEqual({ externalIp: '', interfaces: [] });
  });
});

describe('Wi-Fi list', () => {
  it.each([
    [-55, 4],
    [-56, 3],
    [-65, 3],
    [-66, 2],
    [-75, 2],
    [-76, 1],
    [-85, 1],
    [-86, 0],
    [null, 0],
  ])('level %s → %s bars', (level, bars) => {
    expect(signalBars(level)).toBe(bars);
  });

  it('puts connected networks first, then the strongest; unknown levels last', () => {
    const list = networksOf({
      results: [
        { ssid: 'weak', signal_level: '-80' },
        { ssid: 'unknown' },
        { ssid: 'joined', signal_level: -90, connected: true },
        { ssid: 'strong', signal_level: -40 },
        { ssid: 'garbage', signal_level: 'n/a' },
      ],
    });
    expect(sortNetworks(list).map((n) => n.ssid)).toEqual([
      'joined',
      'strong',
      'weak',
      'unknown',
      'garbage',
    ]);
  });
});

describe('failures', () => {
  it.each([
    [400, { detail: 'Bad mask' }, '', 'HTTP 400 · Bad mask'],
    [500, { error: 'busy' }, '', 'HTTP 500 · busy'],
    [502, 'x'.repeat(300), 'x'.repeat(300), `HTTP 502 · ${'x'.repeat(200)}`],
    [503, null, '', 'HTTP 503'],
  ])('%s %j', (status, data, raw, expected) => {
    expect(callFailure(status, data, raw)).toBe(expected);
  });

  it.each([
    [403, '', true],
    [401, '', true],
    [null, 'HTTP 403', true],
    [null, 'failed with 401', true],
    [null, 'Forbidden', true],
    [null, 'You do not have permission to perform this action.', true],
    [null, 'Permission denied', true],
    [null, 'HTTP 4031', false],
    [500, 'timeout', false],
  ])('%s %j is a refusal: %s', (status, text, expected) => {
    expect(isRefusalText(status, text)).toBe(expected);
  });
});
