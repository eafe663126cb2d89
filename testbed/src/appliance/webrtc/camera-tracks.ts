import type { RTCPeerConnection } from 'werift';
import { CameraFeed, type FeedOptions } from '../media/camera-feed.js';
import { newVideoTrack } from './peer.js';

/** What a viewer's track reads from: a camera's encoder, or one that never sends a picture. */
export type PacketSource = Pick<CameraFeed, 'subscribe'>;

/** A camera whose stream connects and then stays dark, as a camera with a broken encoder does. */
const silentFeed: PacketSource = {
  subscribe: () => Promise.resolve(() => undefined),
};

export interface FeedSettings {
  fps: number;
  width: number;
  height: number;
  idleStopMs: number;
  ffmpeg: string;
  fontFile: string;
}

/** The encoders of one appliance, one per camera stream (main and substream), made on first use. */
export class CameraFeeds {
  private readonly feeds = new Map<string, CameraFeed>();

  constructor(
    private readonly settings: FeedSettings,
    private readonly silentCameraIds: ReadonlySet<number> = new Set(),
  ) {}

  get(cameraId: number, cameraName: string, substream: boolean): PacketSource {
    if (this.silentCameraIds.has(cameraId)) return silentFeed;
    const key = `${cameraId}:${substream ? 'sub' : 'main'}`;
    let feed = this.feeds.get(key);
    if (!feed) {
      const options: FeedOptions = {
        ...this.settings,
        cameraName: substream ? `${cameraName} (sub)` : cameraName,
        width: substream ? Math.round(this.settings.width / 2) : this.settings.width,
        height: substream ? Math.round(this.settings.height / 2) : this.settings.height,
      };
      feed = new CameraFeed(options);
      this.feeds.set(key, feed);
    }
    return feed;
  }

  all(): CameraFeed[] {
    return [...this.feeds.values()];
  }

  stop(): void {
    for (const feed of this.feeds.values()) feed.stop();
    this.feeds.clear();
  }
}

/**
 * Adds a send-only video track for a camera to a peer whose offer is about to be applied; packets flow
 * once the peer is connected (earlier ones would be lost, and with them the cached keyframe).
 */
export function attachCamera(pc: RTCPeerConnection, feed: PacketSource): () => void {
  const track = newVideoTrack();
  pc.addTransceiver(track, { direction: 'sendonly' });
  let unsubscribe: (() => void) | null = null;
  let detached = false;
  const start = (): void => {
    if (unsubscribe || detached) return;
    unsubscribe = () => undefined;
    void feed
      .subscribe((packet) => {
        try {
          track.writeRtp(packet);
        } catch {
          // A closed track refuses packets; the detach below follows.
        }
      })
      .then((off) => {
        if (detached) off();
        else unsubscribe = off;
      });
  };
  const sub = pc.connectionStateChange.subscribe((state) => {
    if (state === 'connected') start();
    if (state === 'closed' || state === 'failed') detach();
  });
  if (pc.connectionState === 'connected') start();
  function detach(): void {
    if (detached) return;
    detached = true;
    sub.unSubscribe();
    unsubscribe?.();
    track.stop();
  }
  return detach;
}
