import { useMemo } from 'react';
import { imageDataUrl } from '../../link/imageBody';
import { useConnection } from '../../link/useDevice';
import { useStores } from '../../core/stores/context';
import { EventImages, RefusedImageError } from './eventImage';

const clock = () => Date.now();

// Snapshots of the current appliance, fetched on whichever road its link uses and kept per
// appliance in the page-wide image cache.
export function useEventImages(): EventImages {
  const connection = useConnection();
  const { imageCache, currentDeviceStore } = useStores();
  const uuid = currentDeviceStore.currentDeviceUuid ?? '';
  return useMemo(
    () =>
      new EventImages({
        fetch: async (path) => {
          const res = await connection.get().webRTC.apiRequest('GET', path, undefined, {}, 20000);
          if (res.status === 403 || res.status === 404) throw new RefusedImageError(path);
          if (res.status < 200 || res.status > 299) return null;
          return imageDataUrl(res.bytes);
        },
        sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
        now: clock,
        stored: {
          get: (path) => imageCache.get('event', `${uuid}:${path}`),
          set: (path, url) => void imageCache.set('event', `${uuid}:${path}`, url),
          remove: (path) => imageCache.remove('event', `${uuid}:${path}`),
        },
      }),
    [connection, imageCache, uuid],
  );
}
