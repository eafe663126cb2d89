import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { observable } from 'mobx';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { UpdateNotice, type UpdateSource } from './updateNotice';

type Mutable<T> = { -readonly [K in keyof T]: T[K] };

const spies = { backgroundCheck: vi.fn(async () => undefined), install: vi.fn() };

function source(fields: Partial<UpdateSource>): Mutable<UpdateSource> {
  spies.backgroundCheck.mockClear();
  spies.install.mockClear();
  return observable({
    busy: false,
    phase: 'idle',
    offeredBuild: 0,
    offeredVersion: '',
    notes: '',
    backgroundCheck: () => spies.backgroundCheck(),
    install: () => spies.install(),
    ...fields,
  });
}

function show(src: UpdateSource) {
  return render(
    <MemoryRouter initialEntries={['/devices']}>
      <UpdateNotice source={src} />
      <Routes>
        <Route path="/profile" element={<p>profile screen</p>} />
        <Route path="*" element={null} />
      </Routes>
    </MemoryRouter>,
  );
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('update notice', () => {
  it('"Later" hides build 230 until a later build is offered', () => {
    const src = source({
      phase: 'available',
      offeredBuild: 230,
      offeredVersion: '1.2.0',
      notes: 'Faster live view',
    });
    show(src);
    expect(screen.getByText('Version 1.2.0 is available — Faster live view')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(localStorage.getItem('update:dismissedBuild')).toBe('230');
    expect(screen.queryByText('Update available')).toBeNull();
    act(() => {
      src.offeredBuild = 231;
    });
    expect(screen.getByText('Update available')).toBeTruthy();
  });

  it('"Update" opens the profile and starts the installation', () => {
    const src = source({ phase: 'available', offeredBuild: 240, offeredVersion: '1.3.0' });
    show(src);
    fireEvent.click(screen.getByRole('button', { name: 'Update' }));
    expect(spies.install).toHaveBeenCalledTimes(1);
    expect(screen.getByText('profile screen')).toBeTruthy();
  });

  it('checks in the background 8 s after mounting, then every 6 hours, unless busy', () => {
    vi.useFakeTimers();
    const src = source({});
    show(src);
    act(() => vi.advanceTimersByTime(7999));
    expect(spies.backgroundCheck).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(spies.backgroundCheck).toHaveBeenCalledTimes(1);
    act(() => {
      src.busy = true;
    });
    act(() => vi.advanceTimersByTime(6 * 60 * 60 * 1000));
    expect(spies.backgroundCheck).toHaveBeenCalledTimes(1);
  });
});
