import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createRootStore, type RootStore } from '../../core/stores/root';
import { checkServicePassword, constantTimeEqual } from '../../core/servicePassword';
import { fakeSecrets, installNative } from '../../testing/nativeStub';
import { builtinEnv } from '../../link/env';
import { createLink, type Link } from '../../link/link';
import { renderWithStores } from '../../testing/stores';
import { SignInScreen } from './SignInScreen';
import { browserSignInError, passwordSignInError } from './signInErrors';

type Reply = { status: number; body: string };

function setup(
  opts: { token?: (form: URLSearchParams) => Reply; authorize?: () => Promise<Reply> } = {},
) {
  const secrets = fakeSecrets();
  const forms: URLSearchParams[] = [];
  const cancel = vi.fn(async () => undefined);
  installNative({
    ...secrets.impl,
    KeycloakTokenRequest: async (_u: string, _r: string, form: string) => {
      const f = new URLSearchParams(form);
      forms.push(f);
      return opts.token
        ? opts.token(f)
        : {
            status: 401,
            body: '{"error":"invalid_grant","error_description":"Invalid user credentials"}',
          };
    },
    KeycloakAuthorize: opts.authorize ?? (() => new Promise<Reply>(() => undefined)),
    KeycloakAuthorizeCancel: cancel,
    KeycloakUserInfo: async () => ({
      status: 200,
      body: '{"email":"a@b.c","name":"Ana","preferred_username":"ana"}',
    }),
  });
  renderWithStores(
    <MemoryRouter initialEntries={['/login']}>
      <Routes>
        <Route path="/login" element={<SignInScreen />} />
        <Route path="/connections" element={<p>service screen</p>} />
      </Routes>
    </MemoryRouter>,
    { root, link },
  );
  return { secrets: secrets.values, forms, cancel };
}

const user = () => screen.getByPlaceholderText('Enter Email');
const pass = () => screen.getByPlaceholderText('Enter password');
const submit = () => fireEvent.click(screen.getByRole('button', { name: /Log In/ }));
const errorText = () =>
  screen
    .getAllByRole('alert')
    .map((e) => e.textContent)
    .join('');

let root: RootStore;
let link: Link;
beforeEach(() => {
  localStorage.clear();
  root = createRootStore();
  link = createLink();
  link.envStore.set({ ...builtinEnv(), KEYCLOAK_CLIENT_SECRET: '' });
});
afterEach(() => cleanup());

describe('password sign-in', () => {
  it('asks for credentials when the password is empty and sends a blank password as typed', async () => {
    const t = setup();
    fireEvent.change(user(), { target: { value: '  ana@example.com ' } });
    submit();
    expect(errorText()).toBe('Enter your email and password.');
    expect(t.forms).toHaveLength(0);
    fireEvent.change(pass(), { target: { value: '   ' } });
    submit();
    await waitFor(() => expect(errorText()).toBe('Wrong email or password.'));
    expect(t.forms[0].get('username')).toBe('ana@example.com');
    expect(t.forms[0].get('password')).toBe('   ');
    expect(t.forms[0].get('scope')).toBe('openid');
    expect(t.forms[0].has('client_secret')).toBe(false);
  });

  it('signs in, stores the tokens and loads the profile', async () => {
    link.envStore.set({ ...builtinEnv(), KEYCLOAK_CLIENT_SECRET: 's3' });
    const t = setup({
      token: () => ({
        status: 200,
        body: '{"access_token":"A","refresh_token":"R","expires_in":300}',
      }),
    });
    fireEvent.change(user(), { target: { value: 'ana' } });
    fireEvent.change(pass(), { target: { value: 'pw' } });
    submit();
    await waitFor(() => expect(root.appStore.isAuth).toBe(true));
    expect(Object.fromEntries(t.secrets)).toEqual({
      accessToken: 'A',
      refreshToken: 'R',
      tokenExpiresIn: '300',
    });
    expect(t.forms[0].get('client_secret')).toBe('s3');
    expect(root.userStore.firstName).toBe('Ana');
    expect(root.userStore.username).toBe('ana');
  });
});

describe('browser sign-in', () => {
  it("a cancelled attempt's late time-out never reaches the screen", async () => {
    const outcomes: Array<(r: Reply) => void> = [];
    const failures: Array<(e: Error) => void> = [];
    const t = setup({
      authorize: () =>
        new Promise<Reply>((resolve, reject) => {
          outcomes.push(resolve);
          failures.push(reject);
        }),
    });
    fireEvent.click(screen.getByRole('button', { name: 'Sign in via browser instead' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Cancel browser sign-in' }));
    await waitFor(() => expect(t.cancel).toHaveBeenCalledTimes(1));
    fireEvent.click(screen.getByRole('button', { name: 'Sign in via browser instead' }));
    await screen.findByRole('button', { name: 'Cancel browser sign-in' });
    await act(async () => failures[0](new Error('login timed out')));
    expect(errorText()).not.toContain('timed out');
    expect(screen.getByRole('button', { name: 'Cancel browser sign-in' })).toBeTruthy();
    await act(async () =>
      outcomes[1]({
        status: 200,
        body: '{"access_token":"A2","refresh_token":"R2","expires_in":60}',
      }),
    );
    await waitFor(() => expect(root.appStore.isAuth).toBe(true));
  });

  it('shows the server-settings hint for an unknown realm', async () => {
    setup({ authorize: () => Promise.reject(new Error('Realm "x" not found (404)')) });
    fireEvent.click(screen.getByRole('button', { name: 'Sign in via browser instead' }));
    await waitFor(() => expect(errorText()).toContain('Realm "x" not found (404)'));
    expect(errorText()).toContain('Server settings can be adjusted');
  });
});

describe('error mapping', () => {
  it.each([
    ['invalid_grant', 'Wrong email or password.'],
    ['Invalid user credentials', 'Wrong email or password.'],
    ['unauthorized_client', 'This server requires browser sign-in — use the button below.'],
    [
      'Client not allowed for direct access grants',
      'This server requires browser sign-in — use the button below.',
    ],
    ['Unknown Keycloak error', 'Unknown Keycloak error'],
  ])('password: %s', (message, text) => {
    expect(passwordSignInError(message)).toBe(text);
  });

  it.each([
    ['login canceled by user', null],
    ['authorization CANCELLED', null],
    [
      'Timed out waiting for callback',
      'Login timed out — no response from the browser within 5 minutes.',
    ],
    ['State mismatch', 'Login aborted (state mismatch). Please try again.'],
    ['connection refused', 'connection refused'],
  ])('browser: %s', (message, text) => {
    expect(browserSignInError(message)).toBe(text);
  });
});

describe('service password', () => {
  it('opens Advanced settings after Ctrl+B and the right password', async () => {
    setup();
    expect(screen.queryByText(/Advanced settings/)).toBeNull();
    fireEvent.keyDown(window, { code: 'KeyB', ctrlKey: true });
    fireEvent.click(screen.getByRole('button', { name: /Advanced settings/ }));
    const field = screen.getByPlaceholderText('Service password');
    fireEvent.change(field, { target: { value: 'wrong' } });
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    await screen.findByText('Wrong password');
    fireEvent.change(field, { target: { value: 'lumeno-service' } });
    expect(screen.queryByText('Wrong password')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    await screen.findByText('service screen', {}, { timeout: 5000 });
    expect(root.appStore.serviceUnlocked).toBe(true);
  });

  it('checks PBKDF2-SHA-256 digests of the trimmed text', async () => {
    const config = {
      saltHex: '000102030405060708090a0b0c0d0e0f',
      digestHex: '',
    };
    const key = await crypto.subtle.importKey(
      'raw',
      new TextEncoder().encode('open sesame'),
      'PBKDF2',
      false,
      ['deriveBits'],
    );
    const bits = await crypto.subtle.deriveBits(
      {
        name: 'PBKDF2',
        hash: 'SHA-256',
        salt: new Uint8Array([...Array(16).keys()]),
        iterations: 150000,
      },
      key,
      256,
    );
    config.digestHex = Array.from(new Uint8Array(bits), (b) => b.toString(16).padStart(2, '0'))
      .join('')
      .toUpperCase();
    expect(await checkServicePassword('  open sesame ', config)).toBe(true);
    expect(await checkServicePassword('open sesam', config)).toBe(false);
    expect(await checkServicePassword('   ', config)).toBe(false);
    expect(await checkServicePassword('open sesame', config, null)).toBe(false);
    expect(await checkServicePassword('open sesame', { ...config, saltHex: 'zz' })).toBe(false);
    expect(constantTimeEqual('abc', 'abd')).toBe(false);
    expect(constantTimeEqual('abc', 'abcd')).toBe(false);
  });
});
