import { createRoot } from 'react-dom/client';
import './core/ui/theme.css';
import './core/shell/shell.css';
import './core/start.css';
import { installFonts } from './core/ui/fonts';
import { createRootStore } from './core/stores/root';
import { createLink } from './link/link';
import { prepare } from './app/bootstrap';
import { App } from './app/App';
import { exposeTestHooks } from './app/testHooks';
import { connectionHooks } from './app/connectionHooks';
import { createConnection } from './link/connection';
import { createFeed } from './app/feed';
import { createLiveRuntime, type LiveRuntime } from './media/live/runtime';

installFonts();
const root = createRootStore();
const link = createLink();
const feed = createFeed(root, () => connection.get().webRTC);
let live: LiveRuntime | null = null;
const connection = createConnection(
  root,
  link,
  connectionHooks(root, feed, () => live),
  { feedSink: root.allFeedStore },
);
live = createLiveRuntime(root, link, connection);
prepare(root, link);
exposeTestHooks(root, link, window, connection);
createRoot(document.getElementById('root')!).render(
  <App root={root} link={link} connection={connection} feed={feed} live={live} />,
);
