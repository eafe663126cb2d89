import { useVirtualizer } from '@tanstack/react-virtual';
import { useRef, type ReactNode } from 'react';

// A long list that renders only the rows in view (plus a few on either side), so thousands of
// events or log lines scroll smoothly. Each row tells assistive technology its position in
// the whole list, since most rows are not in the document.
export function VirtualList<T>({
  items,
  rowHeight,
  renderRow,
  rowKey,
  label,
  height = '100%',
  overscan = 6,
  onNearEnd,
}: {
  items: readonly T[];
  // One height for all rows, or one per row (headings between rows, say).
  rowHeight: number | ((item: T, index: number) => number);
  renderRow: (item: T, index: number) => ReactNode;
  rowKey: (item: T, index: number) => string;
  label: string;
  height?: number | string;
  overscan?: number;
  // Called while the user scrolls within 250 px of the end, to fetch the next page.
  onNearEnd?: () => void;
}) {
  const scroller = useRef<HTMLDivElement>(null);
  // The virtualizer hands out fresh values each render; nothing here is memoised by a compiler.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => scroller.current,
    estimateSize: (index) =>
      typeof rowHeight === 'number' ? rowHeight : rowHeight(items[index]!, index),
    getItemKey: (index) => rowKey(items[index], index),
    overscan,
  });
  return (
    <div
      ref={scroller}
      className="virtual-list"
      style={{ height }}
      onScroll={
        onNearEnd
          ? (e) => {
              const el = e.currentTarget;
              if (el.scrollHeight - el.scrollTop - el.clientHeight < 250) onNearEnd();
            }
          : undefined
      }
    >
      <div
        role="list"
        aria-label={label}
        className="virtual-list-inner"
        style={{ height: virtualizer.getTotalSize() }}
      >
        {virtualizer.getVirtualItems().map((row) => (
          <div
            key={row.key}
            role="listitem"
            aria-setsize={items.length}
            aria-posinset={row.index + 1}
            className="virtual-list-row"
            style={{ height: row.size, transform: `translateY(${row.start}px)` }}
          >
            {renderRow(items[row.index], row.index)}
          </div>
        ))}
      </div>
    </div>
  );
}
