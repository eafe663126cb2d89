import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, beforeAll, afterAll, describe, expect, it } from 'vitest';
import { DataTable } from './DataTable';
import { Dialog } from './Dialog';
import { Button } from './kit';
import { SettingsRow } from './SettingsRow';
import { Tabs } from './Tabs';
import { VirtualList } from './VirtualList';

afterEach(cleanup);

function DialogHarness({ withField = false }: { withField?: boolean }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      <button type="button">Elsewhere</button>
      {open && (
        <Dialog
          title="Rename camera"
          onClose={() => setOpen(false)}
          footer={<Button onClick={() => setOpen(false)}>Save</Button>}
        >
          {withField && <input aria-label="Name" autoFocus />}
        </Dialog>
      )}
    </>
  );
}

describe('dialog', () => {
  it('moves focus in, keeps it in on Tab and Shift+Tab, and gives it back on Escape', async () => {
    const user = userEvent.setup();
    render(<DialogHarness />);
    const opener = screen.getByRole('button', { name: 'Open' });
    await user.click(opener);
    const dialog = screen.getByRole('dialog', { name: 'Rename camera' });
    expect(dialog.contains(document.activeElement)).toBe(true);
    const inside = within(dialog);
    const close = inside.getByRole('button', { name: 'Close' });
    const save = inside.getByRole('button', { name: 'Save' });
    expect(document.activeElement).toBe(close);
    await user.tab();
    expect(document.activeElement).toBe(save);
    await user.tab();
    expect(document.activeElement).toBe(close);
    await user.tab({ shift: true });
    expect(document.activeElement).toBe(save);
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(document.activeElement).toBe(opener));
  });

  it('leaves focus on a field that asks for it', async () => {
    const user = userEvent.setup();
    render(<DialogHarness withField />);
    await user.click(screen.getByRole('button', { name: 'Open' }));
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Name' }));
  });

  it.each([
    { how: 'the close button', close: () => userEvent.click(screen.getByLabelText('Close')) },
    { how: 'a press outside', close: () => userEvent.click(screen.getByTestId('dialog-backdrop')) },
    {
      how: 'an action in the footer',
      close: () => userEvent.click(screen.getByRole('button', { name: 'Save' })),
    },
  ])('closes by $how and returns focus to the opener', async ({ close }) => {
    render(<DialogHarness />);
    const opener = screen.getByRole('button', { name: 'Open' });
    await userEvent.click(opener);
    expect(screen.getByRole('dialog')).toBeTruthy();
    await close();
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(document.activeElement).toBe(opener));
  });
});

function TabsHarness() {
  const [value, setValue] = useState<'live' | 'archive' | 'events'>('live');
  return (
    <Tabs
      label="Camera views"
      value={value}
      onChange={setValue}
      tabs={[
        { value: 'live', label: 'Live', content: <p>Live view</p> },
        { value: 'archive', label: 'Archive', content: <p>Archive view</p> },
        { value: 'events', label: 'Events', content: <p>Events view</p> },
      ]}
    />
  );
}

describe('tabs', () => {
  it.each([
    { keys: '{ArrowRight}', selected: 'Archive' },
    { keys: '{ArrowRight}{ArrowRight}{ArrowRight}', selected: 'Live' },
    { keys: '{ArrowLeft}', selected: 'Events' },
    { keys: '{End}', selected: 'Events' },
    { keys: '{End}{Home}', selected: 'Live' },
  ])(
    '$keys from the first tab selects $selected and shows its panel',
    async ({ keys, selected }) => {
      const user = userEvent.setup();
      render(<TabsHarness />);
      expect(screen.getByRole('tablist', { name: 'Camera views' })).toBeTruthy();
      await user.tab();
      expect(document.activeElement).toBe(screen.getByRole('tab', { name: 'Live' }));
      await user.keyboard(keys);
      const tab = screen.getByRole('tab', { name: selected });
      expect(document.activeElement).toBe(tab);
      expect(tab.getAttribute('aria-selected')).toBe('true');
      expect(screen.getByRole('tabpanel').textContent).toBe(`${selected} view`);
      expect(screen.getByRole('tabpanel').getAttribute('aria-labelledby')).toBe(tab.id);
    },
  );

  it('is one tab stop: Tab from the selected tab goes to its panel', async () => {
    const user = userEvent.setup();
    render(<TabsHarness />);
    await user.tab();
    await user.tab();
    expect(document.activeElement).toBe(screen.getByRole('tabpanel'));
  });
});

describe('settings row', () => {
  it('labels and describes its control with the name and the hint', () => {
    render(
      <SettingsRow
        label="Dark theme"
        hint="Replaces white surfaces with dark gray"
        control={({ labelledBy, describedBy }) => (
          <input type="checkbox" aria-labelledby={labelledBy} aria-describedby={describedBy} />
        )}
      />,
    );
    const box = screen.getByRole('checkbox', { name: 'Dark theme' });
    expect(document.getElementById(box.getAttribute('aria-describedby')!)?.textContent).toBe(
      'Replaces white surfaces with dark gray',
    );
  });
});

describe('data table', () => {
  const columns = [
    { key: 'name', header: 'Name', cell: (r: { name: string; n: number }) => r.name },
    { key: 'n', header: 'Cameras', align: 'end' as const, cell: (r: { n: number }) => r.n },
  ];

  it('renders a captioned table with column headers and one row per item', () => {
    render(
      <DataTable
        caption="Appliances"
        columns={columns}
        rows={[
          { name: 'Front office', n: 4 },
          { name: 'Warehouse', n: 12 },
        ]}
        rowKey={(r) => r.name}
      />,
    );
    const table = screen.getByRole('table', { name: 'Appliances' });
    expect(
      within(table)
        .getAllByRole('columnheader')
        .map((h) => h.textContent),
    ).toEqual(['Name', 'Cameras']);
    const rows = within(table).getAllByRole('row').slice(1);
    expect(
      rows.map((r) =>
        within(r)
          .getAllByRole('cell')
          .map((c) => c.textContent),
      ),
    ).toEqual([
      ['Front office', '4'],
      ['Warehouse', '12'],
    ]);
  });

  it('shows the empty text across all columns when there are no rows', () => {
    render(
      <DataTable
        caption="Appliances"
        columns={columns}
        rows={[]}
        rowKey={(r) => r.name}
        empty="None yet"
      />,
    );
    const cell = screen.getByRole('cell', { name: 'None yet' });
    expect(cell.getAttribute('colspan')).toBe('2');
  });
});

describe('virtual list', () => {
  // jsdom lays nothing out: give every element the size of the list's viewport.
  const viewport = 400;
  beforeAll(() => {
    Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
      configurable: true,
      get: () => viewport,
    });
    Object.defineProperty(HTMLElement.prototype, 'clientWidth', {
      configurable: true,
      get: () => 600,
    });
  });
  afterAll(() => {
    // The element's own sizes come back from Element.prototype.
    Reflect.deleteProperty(HTMLElement.prototype, 'clientHeight');
    Reflect.deleteProperty(HTMLElement.prototype, 'clientWidth');
  });

  const items = Array.from({ length: 5000 }, (_, i) => `Event ${i + 1}`);
  const renderList = () =>
    render(
      <VirtualList
        label="Events"
        items={items}
        rowHeight={40}
        overscan={3}
        height={viewport}
        rowKey={(item) => item}
        renderRow={(item) => <span>{item}</span>}
      />,
    );

  it('renders only the rows in view, each telling its place in the whole list', () => {
    renderList();
    const list = screen.getByRole('list', { name: 'Events' });
    const rows = within(list).getAllByRole('listitem');
    // 400 px of 40 px rows, plus the overscan below.
    expect(rows.map((r) => r.textContent)).toEqual(items.slice(0, 13));
    expect(rows[0].getAttribute('aria-setsize')).toBe('5000');
    expect(rows[12].getAttribute('aria-posinset')).toBe('13');
    expect(list.style.height).toBe(`${5000 * 40}px`);
  });

  it('renders the rows around the scroll position after scrolling', async () => {
    renderList();
    const list = screen.getByRole('list', { name: 'Events' });
    const scroller = list.parentElement!;
    act(() => {
      scroller.scrollTop = 100_000;
      scroller.dispatchEvent(new Event('scroll'));
    });
    await waitFor(() =>
      expect(within(list).getAllByRole('listitem')[0].textContent).toBe('Event 2498'),
    );
    const rows = within(list).getAllByRole('listitem');
    expect(rows.map((r) => r.textContent)).toEqual(items.slice(2497, 2513));
    expect(rows[3].style.transform).toBe(`translateY(${2500 * 40}px)`);
  });
});
