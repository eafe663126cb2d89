import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { UpdateStore, type UpdatePort } from '../../core/update/updateStore';
import { renderWithStores } from '../../testing/stores';
import { UpdateSection } from './UpdateSection';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const offer = {
  available: true,
  version: '1.0.1',
  build: 221,
  notes: 'Fixes',
  url: 'https://d.example/p.zip',
  sha256: 'ab',
};

describe('Application update section', () => {
  it('walks from the offer through the download to the installing text', async () => {
    vi.useFakeTimers();
    const poll = () =>
      act(async () => {
        await vi.advanceTimersByTimeAsync(400);
      });
    let native: unknown = { phase: 'downloading', percent: 37 };
    const port: UpdatePort = {
      check: async () => offer,
      apply: () => new Promise(() => undefined),
      progress: async () => native,
    };
    const store = new UpdateStore(() => port, 220);
    renderWithStores(<UpdateSection store={store} />);
    expect(screen.getByText('Version 1.0.0 (220)')).toBeTruthy();
    await act(() => store.check(true));
    expect(screen.getByText('Version 1.0.1 is available — Fixes')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Download and install' }));
    await poll();
    expect(screen.getByText('Downloading… 37%')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Check for updates' })).toBeNull();
    native = { phase: 'verifying', percent: 100 };
    await poll();
    expect(screen.getByText('Installing — the app will restart automatically')).toBeTruthy();
  });

  it.each([
    ['uptodate', { phase: 'uptodate' }, "Version 1.0.0 (220) — you're on the latest version"],
    [
      'manual',
      { phase: 'manual', file: "/home/ann/Downloads/it's.deb" },
      "Version downloaded to /home/ann/Downloads/it's.deb. Close the app and install it with this command in a terminal:",
    ],
    ['error', { phase: 'error', error: 'download HTTP 404' }, 'Update failed: download HTTP 404'],
  ] as const)('%s', (_name, fields, text) => {
    const store = new UpdateStore(() => ({ check: null, apply: null, progress: null }), 220);
    Object.assign(store, fields);
    renderWithStores(<UpdateSection store={store} />);
    expect(screen.getByText(text)).toBeTruthy();
    if (fields.phase === 'manual')
      expect(screen.getByText("sudo apt install '/home/ann/Downloads/it'\\''s.deb'")).toBeTruthy();
  });

  it('shows "Checking…" disabled while a check runs', async () => {
    let answer!: (r: typeof offer) => void;
    const store = new UpdateStore(
      () => ({
        check: () => new Promise((r) => (answer = r)),
        apply: null,
        progress: null,
      }),
      220,
    );
    renderWithStores(<UpdateSection store={store} />);
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    const button = screen.getByRole('button', { name: 'Checking…' }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    await act(async () => answer({ ...offer, available: false }));
    expect(screen.getByRole('button', { name: 'Check for updates' })).toBeTruthy();
  });
});
