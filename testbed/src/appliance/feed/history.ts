import type { FeedStore, Notice } from '../feed.js';
import type { Camera } from '../state.js';

const DETECTIONS = [
  { notice_type: 'OBJECT_DETECTED', object: 'person', class_id: 0 },
  { notice_type: 'OBJECT_DISAPPEARED', object: 'car', class_id: 2 },
  { notice_type: 'OBJECT_MOTION_DETECTED', object: 'person', class_id: 0 },
  { notice_type: 'OBJECT_MOTION_STOPPED', object: 'bicycle', class_id: 1 },
  { notice_type: 'SCENARIO_DETECTED', object: 'person', class_id: 0 },
  { notice_type: 'OBJECT_DETECTED', object: 'dog', class_id: 16 },
];
const SERVICE = ['CAMERA_OFFLINE', 'CAMERA_ONLINE', 'RECORDING_INTERRUPTED', 'RECORDING_RESTORED'];

/**
 * Fills the feed with `count` past notices, one every `spacingMs` up to `now`, so paging,
 * scrolling thousands of rows and the archives have something real-looking to read. Every
 * tenth is a service message without a picture; the older half is already seen.
 */
export function seedFeedHistory(
  feed: FeedStore,
  cameras: Camera[],
  count: number,
  now: Date,
  spacingMs = 90_000,
): void {
  if (cameras.length === 0) return;
  const seen: number[] = [];
  for (let k = count - 1; k >= 0; k--) {
    const at = now.getTime() - (k + 1) * spacingMs;
    const camera = cameras[k % cameras.length]!;
    let notice: Notice;
    if (k % 10 === 9) {
      notice = feed.add({
        notice_type: SERVICE[k % SERVICE.length],
        datetime: new Date(at).toISOString(),
        importance_level: 0,
        camera: camera.id,
        camera_name: camera.name,
      });
    } else {
      const kind = DETECTIONS[k % DETECTIONS.length]!;
      const rule = camera.rules[k % Math.max(1, camera.rules.length)];
      const first = new Date(at - ((k % 4) + 1) * 4000).toISOString();
      notice = feed.add({
        notice_type: kind.notice_type,
        datetime: new Date(at).toISOString(),
        importance_level: 10,
        camera: camera.id,
        object: kind.object,
        data: {
          camera_id: camera.id,
          camera_name: camera.name,
          rule_id: rule?.id,
          object: kind.object,
          object_class_id: kind.class_id,
          confidence: 0.6 + (k % 40) / 100,
          object_first_seen: first,
          object_last_seen: new Date(at).toISOString(),
          recorded: k % 3 !== 0,
        },
      });
      notice['image'] = `/api/media/events/${notice.id}_bb.jpeg`;
    }
    if (k >= count / 2) seen.push(notice.id);
  }
  feed.setSeen(seen, true);
}
