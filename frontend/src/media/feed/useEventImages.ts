import { useMemo } from 'react';
import { useConnection } from '../../link/useDevice';
import { EventImages, RefusedImageError } from './eventImage';

const clock = () => Date.now();

// Snapshots of the current appliance, fetched on whichever road its link uses.
export function useEventImages(): EventImages {
  const connection = useConnection();
  return useMemo(
    () =>
      new EventImages({
        fetch: async (path) => {
          const res = await connection.get().webRTC.apiRequest('GET', path, undefined, {}, 20000);
          if (res.status === 403 || res.status === 404) throw new RefusedImageError(path);
          if (res.status < 200 || res.status > 299 || !res.bytes) return null;
          const type = res.headers['content-type'] ?? 'image/jpeg';
          return new Blob([new Uint8Array(res.bytes)], { type });
        },
        sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
        now: clock,
        toUrl: (blob) => URL.createObjectURL(blob),
        revoke: (url) => URL.revokeObjectURL(url),
      }),
    [connection],
  );
}
