import * as RadixTabs from '@radix-ui/react-tabs';
import type { ReactNode } from 'react';

// Tabs in the usual keyboard pattern: one tab stop for the row, arrow keys move between tabs
// and select them, Home and End jump to the ends.
export function Tabs<T extends string>({
  value,
  tabs,
  onChange,
  label,
}: {
  value: T;
  tabs: ReadonlyArray<{ value: T; label: string; content: ReactNode }>;
  onChange: (v: T) => void;
  label: string;
}) {
  return (
    <RadixTabs.Root
      className="tabs-root"
      value={value}
      onValueChange={(next) => onChange(next as T)}
      activationMode="automatic"
    >
      <RadixTabs.List className="tabs" aria-label={label}>
        {tabs.map((tab) => (
          <RadixTabs.Trigger key={tab.value} value={tab.value} className="tab">
            {tab.label}
          </RadixTabs.Trigger>
        ))}
      </RadixTabs.List>
      {tabs.map((tab) => (
        <RadixTabs.Content key={tab.value} value={tab.value} className="tab-panel">
          {tab.content}
        </RadixTabs.Content>
      ))}
    </RadixTabs.Root>
  );
}
