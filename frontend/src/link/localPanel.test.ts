import { beforeEach, describe, expect, it, vi } from 'vitest';
import { SecureStore, memoryBackend } from '../core/storage';
import type { LocalDevice } from '../core/native';
import { bytesToBase64, utf8 } from './bytes';
import { LanSessionStore } from './lanSessions';
import { LocalConnection, type LocalTransport } from './localConnection';
import { LocalPanelModel, type Discover } from './localPanel';

const ok = (body: object) => ({
  status: 200,
  bodyB64: bytesToBase64(utf8(JSON.stringify(body))),
  headers: null,
});

function setup(opts: { devices?: LocalDevice[]; verify?: number; saved?: boolean } = {}) {
  const urls: string[] = [];
  const transport: LocalTransport = async (method, url) => {
    urls.push(`${method} ${url}`);
    if (url.endsWith('/api/verify/'))
      return { status: opts.verify ?? 200, bodyB64: '', headers: null };
    if (url.endsWith('/api/token/refresh/')) return { status: 401, bodyB64: '', headers: null };
    return ok({ access: 'A', refresh: 'R' });
  };
  const sessions = new LanSessionStore(new SecureStore(memoryBackend()));
  const local = new LocalConnection({ transport, probe: null, sessions });
  const discover = vi.fn<Discover>(async () => opts.devices ?? []);
  const toasts: Array<[string, string, number]> = [];
  const panel = new LocalPanelModel(local, 'dev-1', 'SV1', discover, (text, type, ms) =>
    toasts.push([text, type, ms]),
  );
  return { local, sessions, panel, discover, toasts, urls };
}

const appliance: LocalDevice = {
  name: 'other',
  host: 'x.local',
  port: 1883,
  addresses: ['10.0.0.7'],
  txt: { serial: 'SV1' },
};
const ACTIVE = 'Local connection active — data now flows over your network.';

beforeEach(() => {
  localStorage.clear();
});

describe('local-connection panel', () => {
  it('restores a saved session when shown and does not look further', async () => {
    const h = setup();
    await h.sessions.save('dev-1', { ip: '10.0.0.5', username: 'op', access: 'S', refresh: '' });
    const panel = new LocalPanelModel(h.local, 'dev-1', 'SV1', h.discover, () => undefined);
    expect([panel.address, panel.username]).toEqual(['10.0.0.5', 'op']);
    await panel.detect();
    expect(panel.active).toBe(true);
    expect(h.discover).not.toHaveBeenCalled();
  });

  it('a user who chose the cloud is not reconnected, but the appliance is still located', async () => {
    const h = setup({ devices: [appliance] });
    await h.sessions.save('dev-1', { ip: '10.0.0.5', username: 'op', access: 'S', refresh: '' });
    h.local.setPreferRemote('dev-1', true);
    await h.panel.detect();
    expect(h.urls).toEqual([]);
    expect(h.panel.foundAddress).toBe('10.0.0.7');
    expect(h.panel.active).toBe(false);
  });

  it('fills an empty address from discovery', async () => {
    const h = setup({ devices: [appliance] });
    await h.panel.detect();
    expect(h.discover).toHaveBeenCalledWith(4000);
    expect([h.panel.address, h.panel.foundAddress]).toEqual(['10.0.0.7', '10.0.0.7']);
  });

  it('"Use cloud" remembers the choice and ends the session', async () => {
    const h = setup();
    await h.local.login('10.0.0.5', 'op', 'pw', 'dev-1');
    h.panel.useCloud();
    expect(h.local.preferRemoteFor('dev-1')).toBe(true);
    expect(h.panel.active).toBe(false);
    expect(h.toasts).toEqual([['Switched to the cloud connection.', 'success', 2500]]);
  });

  it('"Connect locally" mints tokens at the found address, else opens the form', async () => {
    const h = setup({ devices: [appliance] });
    h.local.setPreferRemote('dev-1', true);
    await h.panel.scan();
    expect(h.toasts.at(-1)).toEqual(['Found at 10.0.0.7', 'success', 2000]);
    await h.panel.connectLocally();
    expect(h.local.preferRemoteFor('dev-1')).toBe(false);
    expect(h.panel.formOpen).toBe(true);
    h.local.setDataChannelTokenProvider(async () => ({ access: 'M', username: 'owner' }));
    h.panel.openForm(false);
    await h.panel.connectLocally();
    expect(h.panel.formOpen).toBe(false);
    expect(h.local.isActiveFor('dev-1')).toBe(true);
    expect(h.local.ip).toBe('10.0.0.7');
    expect(h.toasts.at(-1)).toEqual([ACTIVE, 'success', 2500]);
  });

  it('the form strips blanks, needs every field and clears the password after a login', async () => {
    const h = setup();
    h.panel.openForm(true);
    h.panel.setAddress(' 10.0.0.5 ');
    h.panel.setUsername('op');
    expect(h.panel.canSubmit).toBe(false);
    h.panel.setPassword('pw');
    expect(h.panel.canSubmit).toBe(true);
    await h.panel.submit();
    expect(h.urls[0]).toBe('POST http://10.0.0.5/api/token/');
    expect([h.panel.formOpen, h.panel.password, h.panel.active]).toEqual([false, '', true]);
    expect(h.toasts.at(-1)).toEqual([ACTIVE, 'success', 3000]);
  });

  it('a scan that finds nothing says so', async () => {
    const h = setup({ devices: [{ ...appliance, txt: { serial: 'SV10' } }] });
    await h.panel.scan();
    expect(h.discover).toHaveBeenCalledWith(5000);
    expect(h.toasts).toEqual([['Appliance not found on the local network.', 'danger', 2500]]);
  });
});
