import { act, cleanup, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SignInScreen } from '../../screens/signin/SignInScreen';
import { SupportScreen } from '../../screens/support/SupportScreen';
import { removeNative } from '../../testing/nativeStub';
import { renderWithStores } from '../../testing/stores';
import { createRootStore, type RootStore } from '../stores/root';
import { OpenByHandHost } from './OpenByHand';

type Listener = (payload: unknown) => void;

// A binding whose shell cannot start a browser: every window.open comes back as the event the
// desktop shell sends when its open command fails.
function installBrowserlessShell(program: string) {
  const listeners = new Map<string, Set<Listener>>();
  (window as unknown as { lumeno: unknown }).lumeno = {
    App: {},
    EventsOn: (name: string, cb: Listener) => {
      const set = listeners.get(name) ?? new Set<Listener>();
      set.add(cb);
      listeners.set(name, set);
      return () => set.delete(cb);
    },
  };
  const opened: string[] = [];
  vi.spyOn(window, 'open').mockImplementation((url) => {
    opened.push(String(url));
    const payload = {
      url: String(url),
      program,
      error: `failed to start ${program}: No such file or directory`,
    };
    act(() => listeners.get('openUrlFailed')?.forEach((cb) => cb(payload)));
    return null;
  });
  return opened;
}

let root: RootStore;
beforeEach(() => {
  localStorage.clear();
  root = createRootStore();
});
afterEach(() => {
  cleanup();
  removeNative();
  vi.restoreAllMocks();
});

const noBrowser =
  'No web browser is set up to open links on this computer: the xdg-open command is missing and the BROWSER environment variable is not set.';

describe('a link no browser could open', () => {
  it.each([
    {
      what: 'a Support tile',
      screen: <SupportScreen />,
      control: () => screen.getByRole('button', { name: /Security advisories/ }),
      url: () => root.brandStore.fields.supportAdvisoriesUrl,
    },
    {
      what: 'Forgot password?',
      screen: <SignInScreen />,
      control: () => screen.getByRole('button', { name: 'Forgot password?' }),
      url: () => expect.stringContaining('/login-actions/reset-credentials?client_id=account'),
    },
    {
      what: 'Create an account',
      screen: <SignInScreen />,
      control: () => screen.getByRole('button', { name: 'Create an account' }),
      url: () => expect.stringContaining('/protocol/openid-connect/registrations?'),
    },
  ])(
    'from $what says what failed and shows the address',
    async ({ screen: page, control, url }) => {
      const opened = installBrowserlessShell('xdg-open');
      renderWithStores(
        <MemoryRouter>
          {page}
          <OpenByHandHost />
        </MemoryRouter>,
        { root },
      );
      await userEvent.click(control());
      expect(opened).toEqual([url()]);
      const dialog = await screen.findByRole('dialog', { name: "Couldn't open a web browser" });
      expect(dialog.textContent).toContain(noBrowser);
      expect(dialog.textContent).not.toContain('failed to start');
      const field = screen.getByRole<HTMLInputElement>('textbox', { name: 'Address' });
      expect(field.value).toBe(opened[0]);
      expect(field.readOnly).toBe(true);
    },
  );

  it('names the BROWSER command when that one failed', async () => {
    installBrowserlessShell('/opt/firefox/firefox');
    renderWithStores(
      <MemoryRouter>
        <SupportScreen />
        <OpenByHandHost />
      </MemoryRouter>,
      { root },
    );
    await userEvent.click(screen.getByRole('button', { name: /Contact support/ }));
    expect((await screen.findByRole('dialog')).textContent).toContain(
      'The browser command “/opt/firefox/firefox” could not be started.',
    );
  });

  it('copies the address, and selects it for Ctrl+C when the clipboard refuses', async () => {
    const user = userEvent.setup();
    installBrowserlessShell('xdg-open');
    renderWithStores(
      <MemoryRouter>
        <SupportScreen />
        <OpenByHandHost />
      </MemoryRouter>,
      { root },
    );
    await user.click(screen.getByRole('button', { name: /Device Recovery/ }));
    await user.click(await screen.findByRole('button', { name: 'Copy' }));
    expect(await navigator.clipboard.readText()).toBe(root.brandStore.fields.supportRecoveryUrl);
    expect(screen.getByRole('button', { name: 'Copied' })).toBeTruthy();

    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    await user.click(screen.getByRole('button', { name: /Device Recovery/ }));
    vi.spyOn(navigator.clipboard, 'writeText').mockRejectedValue(new Error('denied'));
    // jsdom has no execCommand, so the selection copy fails too.
    await user.click(await screen.findByRole('button', { name: 'Copy' }));
    expect(screen.getByRole('alert').textContent).toBe(
      "Couldn't copy the address. It is selected: press Ctrl+C to copy it.",
    );
    const field = screen.getByRole<HTMLInputElement>('textbox', { name: 'Address' });
    await waitFor(() =>
      expect(field.selectionEnd! - field.selectionStart!).toBe(field.value.length),
    );
  });
});
