import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { IntercomTile } from './IntercomTile';
import {
  callStatusKey,
  canMute,
  mirrorCamera,
  type CallView,
  type InlineCall,
} from './intercomCall';

afterEach(cleanup);

const call: InlineCall = {
  callId: 'c1',
  deviceId: 'p7',
  deviceName: 'Front door',
  outgoing: false,
  panelCameraId: null,
};
const view: CallView = { state: 'active', error: null, muted: false, hasVideo: true, remote: null };

describe('inline call model', () => {
  const cams = [{ id: 1 }, { id: 2, hardware_id: 'intercom:p7' }, { id: 3 }];
  it('finds the mirror camera by its hardware id first, else by the panel camera', () => {
    expect(mirrorCamera(cams, { deviceId: 'p7', panelCameraId: 3 })?.id).toBe(2);
    expect(mirrorCamera(cams, { deviceId: 'p9', panelCameraId: 3 })?.id).toBe(3);
    expect(mirrorCamera(cams, { deviceId: 'p9', panelCameraId: null })).toBeUndefined();
  });

  it.each([
    [{ callId: '', outgoing: true }, 'connecting', 'ic_calling'],
    [{ callId: 'c', outgoing: true }, 'active', 'ic_active'],
    [{ callId: 'c', outgoing: false }, 'ended', 'ic_idle'],
    [{ callId: 'c', outgoing: false }, 'connecting', 'ic_ringing'],
    [{ callId: '', outgoing: false }, 'idle', 'ic_ringing'],
  ] as const)('%o in state %s reads %s', (c, state, key) => {
    expect(callStatusKey(c, state)).toBe(key);
  });

  it.each([
    ['idle', false],
    ['connecting', true],
    ['active', true],
    ['ended', false],
  ] as const)('mute in state %s: %s', (state, allowed) => {
    expect(canMute(state)).toBe(allowed);
  });
});

function renderTile(over: Partial<CallView> = {}, overCall: Partial<InlineCall> = {}) {
  const props = {
    onToggleEnlarge: vi.fn(),
    onToggleMute: vi.fn(),
    onHangup: vi.fn(),
    openDoor: vi.fn(() => Promise.resolve()),
    confirm: vi.fn(() => Promise.resolve(true)),
    toast: vi.fn(),
  };
  render(
    <IntercomTile
      call={{ ...call, ...overCall }}
      view={{ ...view, ...over }}
      enlarged={false}
      {...props}
    />,
  );
  return props;
}

describe('inline call tile', () => {
  it('names the panel and the call state; mute follows the state', () => {
    renderTile({ state: 'ended' }, { deviceName: '  ' });
    expect(screen.getByText(/☏ Door panel · Call ended/)).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Mute' })).toHaveProperty('disabled', true);
  });

  it('shows a spinner until video arrives, and the session error over the picture', () => {
    renderTile({ hasVideo: false, error: 'The panel did not answer.' });
    expect(screen.getAllByRole('status', { name: 'In call' }).length).toBe(1);
    expect(screen.getByText('The panel did not answer.')).toBeTruthy();
  });

  it('opens the door only after the question, and says whether it worked', async () => {
    const first = renderTile();
    fireEvent.click(screen.getByRole('button', { name: 'Open door' }));
    await waitFor(() =>
      expect(first.toast).toHaveBeenCalledWith('Door open command sent.', 'success', 3000),
    );
    expect(first.confirm).toHaveBeenCalledWith('Open the door at Front door?');
    cleanup();

    const refused = renderTile();
    refused.confirm.mockResolvedValue(false);
    fireEvent.click(screen.getByRole('button', { name: 'Open door' }));
    await waitFor(() => expect(refused.confirm).toHaveBeenCalled());
    expect(refused.openDoor).not.toHaveBeenCalled();
    cleanup();

    const failing = renderTile();
    failing.openDoor.mockRejectedValue(new Error('HTTP 503'));
    fireEvent.click(screen.getByRole('button', { name: 'Open door' }));
    await waitFor(() =>
      expect(failing.toast).toHaveBeenCalledWith(
        'Could not open the door: HTTP 503',
        'danger',
        4000,
      ),
    );
  });

  it('hangs up and mutes through the call session', () => {
    const p = renderTile({ muted: true });
    fireEvent.click(screen.getByRole('button', { name: 'Unmute' }));
    fireEvent.click(screen.getByRole('button', { name: 'Hang up' }));
    expect(p.onToggleMute).toHaveBeenCalledOnce();
    expect(p.onHangup).toHaveBeenCalledOnce();
  });
});
