import { describe, expect, it } from 'vitest';
import {
  applianceName,
  isDesktopSession,
  isWebAddress,
  loginFailure,
  mobileStateOf,
} from './appSessions';

describe('app sessions', () => {
  it.each([
    [{ source: 'windows', name: 'Laptop' }, true],
    [{ source: 'android', name: 'Office Desktop' }, true],
    [{ source: 'WUI', name: '' }, true],
    [{ source: 'MacOS-app', name: '' }, true],
    [{ source: 'desktop-linux', name: '' }, true],
    [{ source: 'ios', name: 'iPhone' }, false],
    [{ source: '', name: '' }, false],
  ])('%j is a desktop session: %s', (s, expected) => {
    expect(isDesktopSession(s)).toBe(expected);
  });

  it('reads a state with missing or extra fields', () => {
    expect(
      mobileStateOf({
        is_connected: true,
        user: { email: 'a@b.c' },
        sessions: [{ name: 'P', x: 1 }],
      }),
    ).toEqual({
      linked: true,
      email: 'a@b.c',
      sessions: [{ registrationId: '', name: 'P', source: '', ip: '', lastLogin: '' }],
    });
    expect(mobileStateOf({ is_connected: true })).toMatchObject({ linked: false, sessions: [] });
    expect(mobileStateOf(null).linked).toBe(false);
  });
});

describe('links from the appliance', () => {
  it.each([
    ['https://id.example/link?x=1', true],
    ['http://192.168.1.5/', true],
    ['file:///etc/passwd', false],
    ['javascript:alert(1)', false],
    ['smb://nas/share', false],
    ['not a url', false],
  ])('%s may open in the browser: %s', (url, expected) => {
    expect(isWebAddress(url)).toBe(expected);
  });

  it.each([
    [500, null, 'HTTP 500'],
    [400, { detail: 'cloud unreachable' }, '{"detail":"cloud unreachable"}'],
    [400, { detail: 'x'.repeat(300) }, `{"detail":"${'x'.repeat(149)}`],
  ])('login failure %s %j', (status, data, expected) => {
    expect(loginFailure(status, data)).toBe(expected);
  });

  it.each([
    ['Depot', 'SV01', 'Depot'],
    ['', 'SV01', 'SV01'],
    ['SV01', 'SV01', 'SV01'],
  ])('appliance %j with serial %j reads %j', (name, serial, expected) => {
    expect(applianceName(name, serial)).toBe(expected);
  });
});
