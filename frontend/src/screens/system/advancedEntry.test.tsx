import { cleanup, fireEvent, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';
import { renderWithStores } from '../../testing/stores';
import { AdvancedEntry } from './SystemScreen';

function setup(unlocked: boolean) {
  const view = renderWithStores(
    <MemoryRouter initialEntries={['/system']}>
      <Routes>
        <Route path="/system" element={<AdvancedEntry />} />
        <Route path="/connections" element={<p>service screen</p>} />
      </Routes>
    </MemoryRouter>,
  );
  view.root.appStore.setServiceUnlocked(unlocked);
  return view;
}

const ctrlB = () => fireEvent.keyDown(window, { code: 'KeyB', ctrlKey: true });

afterEach(cleanup);

describe('the advanced settings entry', () => {
  it('is hidden until Ctrl+B and hidden again by it', () => {
    setup(false);
    expect(screen.queryByText('SERVICE')).toBeNull();
    ctrlB();
    expect(screen.getByText('SERVICE')).toBeTruthy();
    ctrlB();
    expect(screen.queryByText('SERVICE')).toBeNull();
  });

  it('asks for the service password first', () => {
    setup(false);
    ctrlB();
    fireEvent.click(screen.getByRole('button', { name: 'Advanced settings' }));
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(screen.queryByText('service screen')).toBeNull();
  });

  it('opens the service screen at once once unlocked in this run', () => {
    setup(true);
    ctrlB();
    fireEvent.click(screen.getByRole('button', { name: 'Advanced settings' }));
    expect(screen.getByText('service screen')).toBeTruthy();
  });
});
