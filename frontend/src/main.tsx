import { createRoot } from 'react-dom/client';
import './core/ui/theme.css';
import './core/shell/shell.css';
import './core/start.css';
import { installFonts } from './core/ui/fonts';
import './core/theme';
import './core/brand';
import { prepare } from './app/bootstrap';
import { App } from './app/App';

installFonts();
prepare();
createRoot(document.getElementById('root')!).render(<App />);
