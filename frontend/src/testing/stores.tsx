import { render, type RenderResult } from '@testing-library/react';
import type { ReactElement, ReactNode } from 'react';
import { RootStoreProvider } from '../core/stores/context';
import { createRootStore, type RootStore } from '../core/stores/root';
import { LinkProvider } from '../link/context';
import { createLink, type Link } from '../link/link';

// Renders with the page's stores and link; fresh ones unless the test hands its own in.
export function renderWithStores(
  ui: ReactElement,
  opts: { root?: RootStore; link?: Link } = {},
): RenderResult & { root: RootStore; link: Link } {
  const root = opts.root ?? createRootStore();
  const link = opts.link ?? createLink();
  const wrapper = ({ children }: { children: ReactNode }) => (
    <RootStoreProvider root={root}>
      <LinkProvider link={link}>{children}</LinkProvider>
    </RootStoreProvider>
  );
  return Object.assign(render(ui, { wrapper }), { root, link });
}
