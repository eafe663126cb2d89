import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  BrandStore,
  brandVariables,
  builtinBrand,
  mergeBrandOverride,
  nativeBrandingArgs,
  parseColor,
} from './brand';
import { DateTimeStore } from './dateTime';
import { parseStoredScale } from './fontScale';
import { ImageCache, type CacheStorage } from './imageCache';
import { PermissionsStore } from './stores/app';
import { CurrentDeviceStore } from './stores/currentDevice';
import { DevicesStore, pickStartupDevice, type DeviceRecord } from './stores/devices';
import { createRootStore } from './stores/root';
import { ThemeStore } from './theme';
import { installNative, removeNative } from '../testing/nativeStub';

beforeEach(() => localStorage.clear());

const dev = (
  uuid: string,
  is_online: boolean,
  extra: Partial<DeviceRecord> = {},
): DeviceRecord => ({
  uuid,
  name: uuid,
  is_online,
  ...extra,
});

describe('devicesStore', () => {
  it('ranks the favourite first even offline, then online, then offline, by saved order', () => {
    const s = new DevicesStore();
    s.setDevices([dev('off1', false), dev('on1', true), dev('fav', false), dev('on2', true)]);
    s.favoriteDeviceUuid = 'fav';
    s.order = ['on2'];
    expect(s.sortedDevices.map((d) => d.uuid)).toEqual(['fav', 'on2', 'on1', 'off1']);
  });

  it('moves only within a rank and persists the whole order', () => {
    const s = new DevicesStore();
    s.setDevices([dev('on1', true), dev('on2', true), dev('off1', false)]);
    expect(s.canMoveDevice('off1', -1)).toBe(false);
    expect(s.canMoveDevice('on2', 1)).toBe(false);
    expect(s.canMoveDevice('on1', -1)).toBe(false);
    s.moveDevice('on2', -1);
    expect(s.sortedDevices.map((d) => d.uuid)).toEqual(['on2', 'on1', 'off1']);
    expect(JSON.parse(localStorage.getItem('deviceOrderUuids')!)).toEqual(['on2', 'on1', 'off1']);
  });

  it('status pushes keep a user-given name over the serial number', () => {
    const s = new DevicesStore();
    s.setDevices([dev('a', false, { name: 'Front gate', serial_number: 'SN1', mode: '1' })]);
    s.updateDeviceStatus({ uuid: 'a', name: 'SN1', is_online: true });
    expect(s.devices[0]).toMatchObject({ name: 'Front gate', is_online: true, mode: '1' });
    s.updateDeviceStatus({ uuid: 'a', name: 'Back gate', mode: '2' });
    expect(s.devices[0]).toMatchObject({ name: 'Back gate', mode: '2' });
    const before = s.devices;
    s.updateDeviceStatus({ uuid: 'a', name: 'Back gate' });
    expect(s.devices).toBe(before);
    s.updateDeviceStatus({ uuid: 'new', name: 'N', is_online: true });
    expect(s.devices.map((d) => d.uuid)).toEqual(['a', 'new']);
  });

  it.each([
    [[], 'f', 'l', null],
    [[dev('x', false), dev('f', false), dev('l', true)], 'f', 'l', 'f'],
    [[dev('x', false), dev('l', false)], 'gone', 'l', 'l'],
    [[dev('x', false), dev('y', true)], null, null, 'y'],
    [[dev('x', false), dev('y', false)], null, null, 'x'],
  ])('startup pick %#', (devices, fav, last, expected) => {
    expect(pickStartupDevice(devices, fav, last)?.uuid ?? null).toBe(expected);
  });

  it('favourite toggles and muting persists', () => {
    const s = new DevicesStore();
    s.setDevices([dev('a', true), dev('b', true)]);
    s.setFavorite('a');
    expect(localStorage.getItem('favoriteDeviceUuid')).toBe('a');
    s.setFavorite('a');
    expect(s.favoriteDeviceUuid).toBeNull();
    expect(localStorage.getItem('favoriteDeviceUuid')).toBeNull();
    s.toggleDeviceMuted('a');
    expect(s.allDevicesMuted).toBe(false);
    s.muteAllDevices();
    expect(s.allDevicesMuted).toBe(true);
    expect(JSON.parse(localStorage.getItem('mutedDeviceUuids')!)).toEqual(['a', 'b']);
    s.unmuteAllDevices();
    expect(s.isMuted('a')).toBe(false);
  });

  it('camera lists from a previous appliance or epoch are ignored', () => {
    const s = new CurrentDeviceStore(() => undefined);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    s.setCurrentDevice('a');
    const epoch = s.bumpDeviceEpoch();
    s.setCameras([{ id: 1 }], epoch - 1, 'a');
    s.setCameras([{ id: 2 }], epoch, 'b');
    expect(warn).toHaveBeenCalledWith(
      '[devicesStore] rejected setCameras from b — current device is a',
    );
    expect(s.cameras).toEqual([]);
    s.setCameras([{ id: 3 }], epoch, 'a', { fromCache: true });
    expect(s.camerasFetched).toBe(false);
    s.setCameras([{ id: 4 }], epoch, 'a');
    expect(s.camerasFetched).toBe(true);
    expect(s.cameras).toEqual([{ id: 4 }]);
    warn.mockRestore();
  });
});

describe('root store', () => {
  it('gives each caller its own fresh stores', () => {
    const a = createRootStore();
    a.appStore.setAuth(true);
    a.devicesStore.setDevices([dev('x', true)]);
    a.currentDeviceStore.setCurrentDevice('x');
    a.toastStore.show('hi');
    const b = createRootStore();
    expect([
      b.appStore.isAuth,
      b.devicesStore.devices,
      b.currentDeviceStore.currentDeviceUuid,
    ]).toEqual([false, [], null]);
    expect(b.toastStore.current).toBeNull();
  });

  it('the current appliance is in error when the account lists it offline', () => {
    const root = createRootStore();
    root.devicesStore.setDevices([dev('on', true), dev('off', false)]);
    root.currentDeviceStore.checkOnlineDevice('on');
    root.currentDeviceStore.checkOnlineDevice('unknown');
    expect(root.currentDeviceStore.deviceError).toBe(false);
    root.currentDeviceStore.checkOnlineDevice('off');
    expect(root.currentDeviceStore.deviceError).toBe(true);
  });

  it('reads what this computer saved when it is created', () => {
    localStorage.setItem('appTheme', 'dark');
    localStorage.setItem('appFontScale', '1.25');
    localStorage.setItem('appDatetimeFormat', 'DD.MM.YYYY HH:mm:ss');
    localStorage.setItem('mutedDeviceUuids', '["a"]');
    const root = createRootStore();
    expect(root.themeStore.isDark).toBe(true);
    expect(root.fontScaleStore.scale).toBe(1.25);
    expect(root.dtStore.pattern).toBe('DD.MM.YYYY HH:mm:ss');
    expect(root.devicesStore.isMuted('a')).toBe(true);
  });
});

describe('permissions', () => {
  it('answers true until codenames arrive, then only for listed ones', () => {
    const p = new PermissionsStore();
    expect(p.has('view_intercom')).toBe(true);
    p.setCodenames(['view_person', 7]);
    expect(p.has('view_intercom')).toBe(false);
    expect(p.hasAny('manage_intercom', 'view_person')).toBe(true);
    expect(p.has('7')).toBe(true);
    p.setCodenames('nonsense');
    expect(p.loaded).toBe(true);
    expect(p.has('view_person')).toBe(false);
    p.reset();
    expect(p.has('anything')).toBe(true);
  });
});

describe('brand', () => {
  it('a new build shows its own version over an older override', () => {
    const base = { ...builtinBrand(), version: '2.0.0' };
    const merged = mergeBrandOverride(
      base,
      JSON.stringify({ version: '1.0.0-custom', versionBase: '1.0.0', appName: 'Acme' }),
    );
    expect(merged.version).toBe('2.0.0');
    expect(merged.appName).toBe('Acme');
    expect('versionBase' in merged).toBe(false);
    const same = mergeBrandOverride(
      base,
      JSON.stringify({ version: '2.0.0-custom', versionBase: '2.0.0' }),
    );
    expect(same.version).toBe('2.0.0-custom');
    expect(mergeBrandOverride(base, '{corrupt')).toEqual(base);
  });

  it.each([
    ['#1E2557', [30, 37, 87]],
    ['aabbcc', [170, 187, 204]],
    ['#abc', null],
    ['red', null],
  ])('colour %s', (text, rgb) => {
    expect(parseColor(text)).toEqual(rgb);
  });

  it('derives style variables per theme', () => {
    const b = {
      ...builtinBrand(),
      accentColor: '#112233',
      backgroundColor: '#FFFFFF',
      backgroundColorDark: '#000000',
      authAccentColor: '#4A5490',
      authBackgroundColor: '#1E2557',
    };
    const light = brandVariables(b, false);
    const dark = brandVariables(b, true);
    expect(light['--chrome-bg']).toBe('#112233');
    expect(dark['--chrome-bg']).toBe('#112233');
    expect(light['--background-basic']).toBe('#ffffff');
    expect(dark['--background-basic']).toBe('#000000');
    expect(light['--surface-card']).toBeNull();
    expect(light['--auth-bg-rgb']).toBe('30, 37, 87');
    expect(light['--auth-bg-mid']).toBe('#343d74');
    expect(nativeBrandingArgs(b)).toEqual([b.appName, '#1e2557', '#0f132c', '#ffffff', '#d8ddf0']);
  });
});

describe('applying the brand', () => {
  it('sets the title and variables, removes unset ones and paints the native sign-in page', async () => {
    const SetBranding = vi.fn(async () => undefined);
    installNative({ SetBranding });
    const store = new BrandStore();
    store.load(
      JSON.stringify({ appName: 'Acme View', accentColor: '#102030', accentColorDark: 'bad' }),
    );
    const style = document.documentElement.style;
    style.setProperty('--surface-card', '#123456');
    store.apply(true);
    expect(document.title).toBe('Acme View');
    expect(style.getPropertyValue('--chrome-bg')).toBe('#102030');
    expect(style.getPropertyValue('--surface-card')).toBe('');
    await vi.waitFor(() =>
      expect(SetBranding).toHaveBeenCalledWith(
        'Acme View',
        '#1e2557',
        '#0f132c',
        '#ffffff',
        '#d8ddf0',
      ),
    );
    removeNative();
  });

  it('an editor-replaced logo stands in for the mark, dark logo and sign', () => {
    const store = new BrandStore();
    store.load(
      JSON.stringify({
        logoDataUrl: 'data:image/png;base64,AAA',
        markDataUrl: 'data:image/png;base64,BBB',
      }),
    );
    expect([store.mark, store.logoDark, store.sign]).toEqual(
      Array(3).fill('data:image/png;base64,AAA'),
    );
    store.load(JSON.stringify({ markDataUrl: 'data:image/png;base64,BBB' }));
    expect(store.sign).toBe('data:image/png;base64,BBB');
  });
});

describe('theme and font scale', () => {
  it('ignores unknown stored themes and marks the document', () => {
    expect(new ThemeStore('purple').theme).toBe('light');
    const t = new ThemeStore('dark');
    t.toggle();
    expect(localStorage.getItem('appTheme')).toBe('light');
    expect(document.documentElement.hasAttribute('data-theme')).toBe(false);
    t.toggle();
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
  });

  it.each([
    [null, 1],
    ['1.25', 1.25],
    ['2', 2],
    ['2.5', 1],
    ['0.5', 1],
    ['abc', 1],
  ])('stored scale %s → %d', (raw, scale) => {
    expect(parseStoredScale(raw)).toBe(scale);
  });
});

describe('date and time', () => {
  it('fills patterns in the appliance zone', () => {
    const s = new DateTimeStore('DD/MM/YYYY h:mm:ssa', null, 'UTC');
    const at = Date.UTC(2025, 2, 2, 13, 5, 9);
    expect(s.formatDateTime(at)).toBe('02/03/2025 1:05:09pm');
    expect(s.formatDate(at)).toBe('02/03/2025');
    expect(s.formatShortTime(at)).toBe('1:05pm');
    s.setAppPattern('YYYY-MM-DD HH:mm:ss');
    expect(s.formatDateTime(at)).toBe('2025-03-02 13:05:09');
    expect(s.formatDateTime(Date.UTC(2025, 0, 1, 0, 0, 0))).toBe('2025-01-01 00:00:00');
    expect(s.formatDateTime('garbage')).toBe('garbage');
    s.setTimezone('Asia/Tokyo');
    expect(s.formatTime(at)).toBe('22:05:09');
    expect(s.formatClock('7:30')).toBe('07:30');
  });

  it('parses typed dates in pattern order within the appliance zone', () => {
    const s = new DateTimeStore('DD.MM.YYYY HH:mm:ss', null, 'Europe/Berlin');
    expect(s.parse('02.03.2025 1:05 pm')?.toISOString()).toBe('2025-03-02T12:05:00.000Z');
    expect(s.parse('02.03.2025 12:00am')?.toISOString()).toBe('2025-03-01T23:00:00.000Z');
    expect(s.parse('15.07.2025')?.toISOString()).toBe('2025-07-14T22:00:00.000Z');
    expect(s.parse('02.13.2025')).toBeNull();
    expect(s.parse('02.03.1969')).toBeNull();
    expect(s.parse('02.03.2025 24:00')).toBeNull();
    const us = new DateTimeStore('MM/DD/YYYY h:mm:ssa', null, 'UTC');
    expect(us.parse('03/02/2025 1:05:09PM')?.toISOString()).toBe('2025-03-02T13:05:09.000Z');
  });

  // Each typed text is read with the pattern "DD.MM.YYYY HH:mm:ss" in UTC.
  it.each([
    ['31.02.2025', null],
    ['29.02.2025', null],
    ['30.02.2024', null],
    ['31.04.2025', null],
    ['00.01.2025', null],
    ['32.01.2025', null],
    ['01.13.2025', null],
    ['01.00.2025', null],
    ['01.01.1969', null],
    ['01.01.2025 24:00', null],
    ['01.01.2025 23:60', null],
    ['01.01.2025 23:59:60', null],
    ['29.02.2024', '2024-02-29T00:00:00.000Z'],
    ['29.02.2000', '2000-02-29T00:00:00.000Z'],
    ['29.02.2100', null],
    ['31.12.2025 23:59:59', '2025-12-31T23:59:59.000Z'],
    ['01.01.1970 00:00', '1970-01-01T00:00:00.000Z'],
    ['30.04.2025 12:00 AM', '2025-04-30T00:00:00.000Z'],
    ['31.01.2025 12:30pm', '2025-01-31T12:30:00.000Z'],
  ])('parse %j → %s', (text, iso) => {
    const s = new DateTimeStore('DD.MM.YYYY HH:mm:ss', null, 'UTC');
    expect(s.parse(text)?.toISOString() ?? null).toBe(iso);
  });

  it('takes a typed wall time in the appliance zone across a daylight-saving change', () => {
    const s = new DateTimeStore('YYYY-MM-DD HH:mm:ss', null, 'America/New_York');
    expect(s.parse('2025-03-08 12:00')?.toISOString()).toBe('2025-03-08T17:00:00.000Z');
    expect(s.parse('2025-03-10 12:00')?.toISOString()).toBe('2025-03-10T16:00:00.000Z');
    expect(s.parse('2025-02-29 12:00')).toBeNull();
    expect(s.formatDateTime(Date.UTC(2025, 2, 9, 7, 0, 0))).toBe('2025-03-09 03:00:00');
  });

  it('reads an unknown zone as local time', () => {
    const s = new DateTimeStore('YYYY-MM-DD HH:mm:ss', null, 'Mars/Olympus');
    expect(s.parse('2025-01-02 03:04:05')?.getTime()).toBe(new Date(2025, 0, 2, 3, 4, 5).getTime());
    expect(s.parse('2025-02-31')).toBeNull();
    expect(s.formatDateTime(new Date(2025, 0, 2, 3, 4, 5))).toBe('2025-01-02 03:04:05');
  });

  it('a pattern without all three date fields parses nothing', () => {
    expect(new DateTimeStore('HH:mm:ss', null, 'UTC').parse('01.02.2025')).toBeNull();
  });

  it('reads the appliance configuration', () => {
    const s = new DateTimeStore(null, null, null);
    s.applyApplianceConfig({ datetime_format: { moment: 'MM.DD.YYYY h:mm:ssa' }, timezone: 'UTC' });
    expect(s.pattern).toBe('MM.DD.YYYY h:mm:ssa');
    expect(localStorage.getItem('applianceTimezone')).toBe('UTC');
  });
});

describe('image cache', () => {
  function memory(): CacheStorage & { data: Map<string, string> } {
    const data = new Map<string, string>();
    return {
      data,
      getItem: (k) => data.get(k) ?? null,
      setItem: (k, v) => {
        data.set(k, v);
      },
      removeItem: (k) => {
        data.delete(k);
      },
    };
  }

  it('refuses entries above 1 MiB', () => {
    const store = memory();
    const cache = new ImageCache(() => store);
    expect(cache.set('preview', 'cam1', 'x'.repeat(Math.round(1.1 * 1024 * 1024)))).toBe(false);
    expect(store.data.size).toBe(0);
  });

  it('evicts the oldest writes to stay within 3 MiB', () => {
    const store = memory();
    let now = 0;
    const cache = new ImageCache(
      () => store,
      () => ++now,
    );
    const entry = 'y'.repeat(500 * 1024);
    for (let i = 0; i < 10; i++) expect(cache.set('preview', `cam${i}`, entry)).toBe(true);
    const index = JSON.parse(store.data.get('imgCache:__index')!) as {
      key: string;
      bytes: number;
    }[];
    const total = index.reduce((n, e) => n + e.bytes, 0);
    expect(total).toBeLessThanOrEqual(3 * 1024 * 1024);
    expect(index.map((e) => e.key)).toEqual(
      [4, 5, 6, 7, 8, 9].map((i) => `imgCache:preview:cam${i}`),
    );
    expect(store.data.has('imgCache:preview:cam0')).toBe(false);
    expect(cache.get('preview', 'cam0')).toBeNull();
    expect(cache.get('preview', 'cam9')).toBe(entry);
  });

  it('lets event snapshots fill only their share, so previews stay', () => {
    const store = memory();
    let now = 0;
    const cache = new ImageCache(
      () => store,
      () => ++now,
    );
    const preview = 'p'.repeat(600 * 1024);
    const snapshot = 'e'.repeat(300 * 1024);
    for (let i = 0; i < 3; i++) expect(cache.set('preview', `cam${i}`, preview)).toBe(true);
    for (let i = 0; i < 8; i++) expect(cache.set('event', `ev${i}`, snapshot)).toBe(true);
    const keys = (JSON.parse(store.data.get('imgCache:__index')!) as { key: string }[]).map(
      (e) => e.key,
    );
    expect(keys).toEqual([
      'imgCache:preview:cam0',
      'imgCache:preview:cam1',
      'imgCache:preview:cam2',
      'imgCache:event:ev5',
      'imgCache:event:ev6',
      'imgCache:event:ev7',
    ]);
    expect(store.data.has('imgCache:event:ev4')).toBe(false);
    expect(cache.get('event', 'ev4')).toBeNull();
    expect(cache.get('preview', 'cam0')).toBe(preview);
  });

  it('a failing write is reported as not cached', () => {
    const store = memory();
    store.setItem = () => {
      throw new Error('QuotaExceededError');
    };
    expect(new ImageCache(() => store).set('event', 'e1', 'data:x')).toBe(false);
  });
});
