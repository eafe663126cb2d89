import { useEffect, useState } from 'react';

// Ctrl+B / Cmd+B shows the service-only controls of the screen that uses this hook.
export function useServiceReveal(): boolean {
  const [revealed, setRevealed] = useState(false);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.code === 'KeyB' && (e.ctrlKey || e.metaKey)) {
        e.preventDefault();
        setRevealed((r) => !r);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  return revealed;
}
