// Links leave the app through the system browser: the desktop shell hands every new-window
// request to it, so the page itself never navigates away.
export function openExternal(url: string): void {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return;
  }
  if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:') return;
  window.open(parsed.href, '_blank');
}
