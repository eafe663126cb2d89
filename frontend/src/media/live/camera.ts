import { rtspUrl } from './engine';

// The camera fields live view reads; the appliance sends many more.
export interface LiveCamera {
  id: number | string;
  name?: unknown;
  online?: unknown;
  stream_url?: unknown;
  substream_url?: unknown;
  stream_url_auth?: unknown;
  substream_url_auth?: unknown;
  source?: unknown;
  hardware_id?: unknown;
}

export const cameraId = (camera: LiveCamera): number => Number(camera.id);
export const cameraName = (camera: LiveCamera): string =>
  typeof camera.name === 'string' && camera.name ? camera.name : `#${String(camera.id)}`;

export interface LiveSource {
  url: string;
  substream: boolean;
}

// What a session asks the appliance to pull. The card, `canGoLive` and both start paths use
// this one answer, so a card never offers a stream that the start would then refuse.
export function liveSource(camera: LiveCamera, preferSubstream: boolean): LiveSource | null {
  const main = rtspUrl(camera.stream_url_auth) ? camera.stream_url_auth : null;
  const sub = rtspUrl(camera.substream_url_auth) ? camera.substream_url_auth : null;
  if (preferSubstream && sub) return { url: sub, substream: true };
  if (main) return { url: main, substream: false };
  return sub ? { url: sub, substream: true } : null;
}

export function canGoLive(camera: LiveCamera): boolean {
  return liveSource(camera, false) !== null;
}

export function isIntercomCamera(camera: LiveCamera): boolean {
  return typeof camera.hardware_id === 'string' && camera.hardware_id.startsWith('intercom:');
}
