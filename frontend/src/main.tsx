import { createRoot } from 'react-dom/client';
import '@fontsource/montserrat/300.css';
import '@fontsource/montserrat/400.css';
import '@fontsource/montserrat/500.css';
import '@fontsource/montserrat/600.css';
import '@fontsource/montserrat/700.css';
import './core/start.css';
import { StartSpinner } from './core/StartSpinner';

createRoot(document.getElementById('root')!).render(<StartSpinner />);
