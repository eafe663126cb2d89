import { createContext, useContext, type ReactNode } from 'react';
import type { FeedService } from './feedService';

const FeedContext = createContext<FeedService | null>(null);

export function FeedProvider({ feed, children }: { feed: FeedService; children: ReactNode }) {
  return <FeedContext.Provider value={feed}>{children}</FeedContext.Provider>;
}

export function useFeed(): FeedService {
  const feed = useContext(FeedContext);
  if (!feed) throw new Error('useFeed() needs a FeedProvider above it');
  return feed;
}
