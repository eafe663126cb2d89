// What the bridge's media element is told a fetched file is, from its path alone: the
// appliance's own headers do not survive the data channel.
export function contentTypeFor(url: string): string {
  const path = (url.split('?')[0] ?? '').toLowerCase();
  if (path.endsWith('.m3u8')) return 'application/vnd.apple.mpegurl';
  if (path.endsWith('.ts')) return 'video/mp2t';
  if (path.endsWith('.mp4') || path.endsWith('.m4s')) return 'video/mp4';
  return 'application/octet-stream';
}
