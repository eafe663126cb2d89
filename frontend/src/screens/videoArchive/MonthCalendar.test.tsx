import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CalendarPopover, MonthCalendar } from './MonthCalendar';

afterEach(cleanup);

const day = (d: string) => screen.getByRole('button', { name: new RegExp(`^${d}`) });

describe('month calendar', () => {
  it('marks recorded days, refuses days after the last, and moves by keys across months', async () => {
    const onPick = vi.fn();
    render(
      <MonthCalendar
        value="2024-03-30"
        marked={new Set(['2024-03-29', '2024-04-01'])}
        markedLabel="Recorded"
        max="2024-04-02"
        onPick={onPick}
      />,
    );
    expect(day('2024-03-29').getAttribute('aria-label')).toBe('2024-03-29, Recorded');
    expect(day('2024-03-28').getAttribute('aria-label')).toBe('2024-03-28');
    expect((day('2024-04-03') as HTMLButtonElement).disabled).toBe(true);
    expect(document.activeElement).toBe(day('2024-03-30'));
    const user = userEvent.setup();
    await user.keyboard('{ArrowRight}{ArrowRight}');
    expect(document.activeElement).toBe(day('2024-04-01'));
    // Down a week would pass the last day: the focus stops there.
    await user.keyboard('{ArrowDown}');
    expect(document.activeElement).toBe(day('2024-04-02'));
    await user.keyboard('{Enter}');
    expect(onPick).toHaveBeenCalledWith('2024-04-02');
    expect(screen.getByRole('grid').getAttribute('aria-label')).toMatch(/2024/);
  });

  it('takes a typed day, says when it cannot, and closes on Escape', async () => {
    const onPick = vi.fn();
    const user = userEvent.setup();
    render(
      <CalendarPopover
        label="Date"
        buttonText="30.03.2024"
        value="2024-03-30"
        marked={new Set()}
        markedLabel="Recorded"
        onPick={onPick}
        typed={{
          text: '30.03.2024',
          pattern: 'DD.MM.YYYY',
          parse: (text) => {
            const m = /^(\d\d)\.(\d\d)\.(\d{4})$/.exec(text);
            return m ? `${m[3]}-${m[2]}-${m[1]}` : null;
          },
          invalid: 'Enter a past date as DD.MM.YYYY.',
        }}
      />,
    );
    await user.click(screen.getByRole('button', { name: 'Date: 30.03.2024' }));
    const input = screen.getByRole('textbox');
    await user.clear(input);
    await user.type(input, '31.02');
    expect(screen.getByText('Enter a past date as DD.MM.YYYY.')).toBeTruthy();
    await user.keyboard('{Enter}');
    expect(onPick).not.toHaveBeenCalled();
    await user.clear(input);
    await user.type(input, '12.03.2024{Enter}');
    expect(onPick).toHaveBeenCalledWith('2024-03-12');
    expect(screen.queryByRole('dialog')).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Date: 30.03.2024' }));
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
