import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { logRing } from '../../core/log';
import { installNative, removeNative } from '../../testing/nativeStub';
import { renderWithStores } from '../../testing/stores';
import { LogControls } from './LogControls';

afterEach(() => {
  cleanup();
  removeNative();
});

describe('log export controls', () => {
  it('saves through the native side and offers to reveal the archive', async () => {
    logRing.push('INFO', 'something happened');
    const RevealPath = vi.fn(async () => undefined);
    installNative({ SaveLogs: async () => '/tmp/Desktop_x.tar.gz', RevealPath });
    const { root } = renderWithStores(<LogControls />);
    const button = screen.getByRole('button', { name: /Download logs \(\d+\)/ });
    expect(button.getAttribute('title')).toMatch(/^Download \d+ log entries as a tar\.gz$/);
    fireEvent.click(button);
    await screen.findByText('/tmp/Desktop_x.tar.gz');
    expect(root.toastStore.current).toMatchObject({
      text: 'Saved to /tmp/Desktop_x.tar.gz',
      type: 'success',
      duration: 5000,
    });
    fireEvent.click(screen.getByRole('button', { name: 'Show in folder' }));
    await waitFor(() => expect(RevealPath).toHaveBeenCalledWith('/tmp/Desktop_x.tar.gz'));
  });

  it.each([
    [undefined, 'App.SaveLogs binding not available', 4000],
    [async () => '', 'SaveLogs returned empty path', 5000],
    [async () => Promise.reject(new Error('no space')), 'Test save failed: no space', 5000],
  ])('test save reports %#', async (impl, text, duration) => {
    installNative(impl ? { SaveLogs: impl } : {});
    const { root } = renderWithStores(<LogControls />);
    fireEvent.click(screen.getByRole('button', { name: 'Test save' }));
    await waitFor(() =>
      expect(root.toastStore.current).toMatchObject({ text, type: 'danger', duration }),
    );
  });
});
