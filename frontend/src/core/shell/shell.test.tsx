import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createRootStore, type RootStore } from '../stores/root';
import { renderWithStores } from '../../testing/stores';
import { dashboardTarget, initials, navGroups } from './navRules';
import { Sidebar } from './Sidebar';
import { ConfirmHost, ToastHost } from './Toasts';
import { noticeVisible, parseDismissedBuild, shouldRunBackgroundCheck } from './updateNotice';

let root: RootStore;
beforeEach(() => {
  localStorage.clear();
  root = createRootStore();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('toasts', () => {
  it('shows one toast at a time; duration 0 hides after 2 s; a new toast restarts the timer', () => {
    vi.useFakeTimers();
    renderWithStores(<ToastHost />, { root });
    act(() => root.toastStore.show('Saved', 'success', 0));
    expect(document.querySelector('.toast.toast-success')?.textContent).toBe('Saved');
    act(() => vi.advanceTimersByTime(1500));
    act(() => root.toastStore.show('Failed', 'danger', 1000));
    expect(document.querySelectorAll('.toast')).toHaveLength(1);
    expect(document.querySelector('.toast-danger svg')).not.toBeNull();
    act(() => vi.advanceTimersByTime(900));
    expect(screen.getByRole('alert').textContent).toBe('Failed');
    act(() => vi.advanceTimersByTime(100));
    expect(document.querySelector('.toast')).toBeNull();
  });

  it('defaults to a primary toast of 2 s', () => {
    root.toastStore.show('Hello');
    expect(root.toastStore.current).toMatchObject({ type: 'primary', duration: 2000 });
  });
});

describe('confirm dialog', () => {
  it('a second request resolves the first with false the moment it is shown', async () => {
    renderWithStores(<ConfirmHost />, { root });
    let first: Promise<boolean> = Promise.resolve(true);
    act(() => {
      first = root.confirmStore.ask('Delete camera?', { danger: true });
    });
    expect(screen.getByRole('button', { name: 'OK' }).className).toContain('btn-danger');
    let second: Promise<boolean> = Promise.resolve(false);
    act(() => {
      second = root.confirmStore.ask('Restart appliance?', {
        okLabel: 'Restart',
        cancelLabel: 'Keep running',
      });
    });
    expect(await first).toBe(false);
    expect(screen.getByText('Restart appliance?')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Keep running' })).toBeTruthy();
    act(() => fireEvent.click(screen.getByRole('button', { name: 'Restart' })));
    expect(await second).toBe(true);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it.each([
    { how: 'Enter', answerWith: () => userEvent.keyboard('{Enter}'), expected: true },
    {
      how: 'Enter outside the buttons',
      answerWith: async () => fireEvent.keyDown(screen.getByRole('alertdialog'), { key: 'Enter' }),
      expected: true,
    },
    { how: 'Escape', answerWith: () => userEvent.keyboard('{Escape}'), expected: false },
    {
      how: 'a press on the backdrop',
      answerWith: async () => fireEvent.pointerDown(screen.getByTestId('confirm-backdrop')),
      expected: false,
    },
    {
      how: 'Cancel',
      answerWith: () => userEvent.click(screen.getByRole('button', { name: 'Cancel' })),
      expected: false,
    },
  ])('$how answers $expected', async ({ answerWith, expected }) => {
    renderWithStores(<ConfirmHost />, { root });
    let answer: Promise<boolean> = Promise.resolve(!expected);
    act(() => {
      answer = root.confirmStore.ask('Sure?');
    });
    await act(async () => {
      await answerWith();
    });
    expect(await answer).toBe(expected);
  });

  it('takes focus to the answer button and gives it back when answered', async () => {
    renderWithStores(
      <>
        <button type="button">Delete</button>
        <ConfirmHost />
      </>,
      { root },
    );
    const opener = screen.getByRole('button', { name: 'Delete' });
    opener.focus();
    let answer: Promise<boolean> = Promise.resolve(true);
    act(() => {
      answer = root.confirmStore.ask('Delete camera?', { danger: true });
    });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'OK' }));
    expect(screen.getByRole('alertdialog', { name: 'Delete camera?' })).toBeTruthy();
    await act(() => userEvent.keyboard('{Escape}'));
    expect(await answer).toBe(false);
    await waitFor(() => expect(document.activeElement).toBe(opener));
  });
});

describe('navigation rules', () => {
  it.each([
    ['', '', 'ana@x.io', 'AX'],
    ['  ', 'john_smith', '', 'JS'],
    ['Mary Ann', 'mary', '', 'MA'],
    ['Ana', '', '', 'AN'],
    ['', '', '', '?'],
    ['é', '', '', 'É'],
    ['jean-luc', '', '', 'JL'],
  ])('initials of %j/%j/%j → %s', (first, user, email, expected) => {
    expect(initials(first, user, email)).toBe(expected);
  });

  it.each([
    ['cur', 'pick', '/device/cur'],
    [null, 'pick', '/device/pick'],
    [null, null, '/devices'],
  ])('dashboard target %s/%s → %s', (current, startup, target) => {
    expect(dashboardTarget(current, startup)).toBe(target);
  });

  it.each([
    ['/device/abc', 'dashboard'],
    ['/camera/3', 'dashboard'],
    ['/events', 'dashboard'],
    ['/devices/search', 'appliances'],
    ['/about', 'system'],
    ['/network/wifi/wlan0', 'network'],
    ['/archive/actions', 'system'],
  ])('%s marks %s active', (path, id) => {
    const active = navGroups.flatMap((g) => g.items).filter((i) => i.isActive(path));
    expect(active.map((i) => i.id)).toEqual([id]);
  });
});

function Where() {
  return <span data-testid="where">{useLocation().pathname}</span>;
}

function renderSidebar(path = '/support') {
  return renderWithStores(
    <MemoryRouter initialEntries={[path]}>
      <Sidebar />
      <Routes>
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
    { root },
  );
}

describe('sidebar', () => {
  it('starts collapsed only for a stored "1" and persists the toggle', () => {
    localStorage.setItem('sidebarCollapsed', 'yes');
    renderSidebar();
    const toggle = screen.getByRole('button', { name: 'Collapse menu' });
    expect(toggle.getAttribute('aria-expanded')).toBe('true');
    fireEvent.click(toggle);
    expect(localStorage.getItem('sidebarCollapsed')).toBe('1');
    cleanup();
    renderSidebar();
    expect(screen.getByRole('button', { name: 'Expand menu' }).getAttribute('aria-expanded')).toBe(
      'false',
    );
    expect(document.querySelectorAll('.nav-group-label')).toHaveLength(0);
    expect(document.querySelectorAll('hr.nav-rule')).toHaveLength(3);
  });

  it('dashboard without any appliance leads to the appliance list; the user button shows the profile', () => {
    root.devicesStore.setDevices([]);
    root.currentDeviceStore.setCurrentDevice(null);
    root.userStore.setUser({ email: 'ana@example.com', first_name: 'Ana Maria' });
    renderSidebar('/support');
    expect(screen.getByRole('button', { name: /Support/ }).getAttribute('aria-current')).toBe(
      'page',
    );
    fireEvent.click(screen.getByRole('button', { name: /Dashboard/ }));
    expect(screen.getByTestId('where').textContent).toBe('/devices');
    expect(document.querySelector('.avatar')?.textContent).toBe('AM');
    fireEvent.click(screen.getByRole('button', { name: /Profile & sign out/ }));
    expect(screen.getByTestId('where').textContent).toBe('/profile');
  });

  it('hides intercom without permission and conference while unavailable', () => {
    const { permissionsStore } = root;
    permissionsStore.setCodenames(['view_person']);
    renderSidebar();
    expect(screen.queryByRole('button', { name: /Intercom/ })).toBeNull();
    expect(screen.queryByRole('button', { name: /Conference/ })).toBeNull();
    cleanup();
    act(() => permissionsStore.setCodenames(['manage_intercom']));
    renderSidebar();
    expect(screen.getByRole('button', { name: /Intercom/ })).toBeTruthy();
  });

  it('hides the network settings without the right to configure the network', () => {
    const { permissionsStore } = root;
    permissionsStore.setCodenames(['view_camera']);
    renderSidebar();
    expect(screen.queryByRole('button', { name: /^Network$/ })).toBeNull();
    expect(screen.getByRole('button', { name: /^Users$/ })).toBeTruthy();
    cleanup();
    act(() => permissionsStore.setCodenames(['network']));
    renderSidebar();
    expect(screen.getByRole('button', { name: /^Network$/ })).toBeTruthy();
  });
});

describe('update notice rules', () => {
  it.each([
    ['available', 231, 230, true],
    ['available', 230, 230, false],
    ['available', 0, 0, false],
    ['idle', 231, 0, false],
  ])('phase %s, offered %d, dismissed %d → %s', (phase, offered, dismissed, shown) => {
    expect(noticeVisible(phase, offered, dismissed)).toBe(shown);
  });

  it.each([
    [null, 0],
    ['230', 230],
    ['x', 0],
    ['', 0],
  ])('dismissed build %j → %d', (raw, n) => {
    expect(parseDismissedBuild(raw)).toBe(n);
  });

  it('background checks skip busy and offered states', () => {
    expect(shouldRunBackgroundCheck({ busy: false, phase: 'idle' })).toBe(true);
    expect(shouldRunBackgroundCheck({ busy: true, phase: 'idle' })).toBe(false);
    expect(shouldRunBackgroundCheck({ busy: false, phase: 'manual' })).toBe(false);
    expect(shouldRunBackgroundCheck({ busy: false, phase: 'available' })).toBe(false);
  });
});
