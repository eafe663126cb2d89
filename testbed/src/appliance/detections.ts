import type { Camera } from './state.js';

const KINDS = [
  { notice_type: 'OBJECT_DETECTED', object: 'person' },
  { notice_type: 'OBJECT_MOTION_DETECTED', object: 'person' },
  { notice_type: 'OBJECT_DETECTED', object: 'car' },
  { notice_type: 'OBJECT_DISAPPEARED', object: 'car' },
  { notice_type: 'SCENARIO_DETECTED', object: 'person' },
  { notice_type: 'OBJECT_MOTION_STOPPED', object: 'bicycle' },
];

/** The n-th simulated detection: cameras and kinds in turn, a span that ends now. */
export function detectionNotice(
  n: number,
  cameras: Camera[],
  now: Date,
): Record<string, unknown> | null {
  const online = cameras.filter((c) => c.online && c.active);
  if (online.length === 0) return null;
  const camera = online[n % online.length]!;
  const kind = KINDS[n % KINDS.length]!;
  const rule = camera.rules[n % camera.rules.length];
  const lastSeen = now.toISOString();
  const firstSeen = new Date(
    now.getTime() -
      (kind.notice_type.endsWith('STOPPED') || kind.notice_type.endsWith('DISAPPEARED') ? 8000 : 0),
  ).toISOString();
  const data = {
    camera_id: camera.id,
    camera_name: camera.name,
    rule_id: rule?.id,
    object_first_seen: firstSeen,
    object_last_seen: lastSeen,
    recorded: true,
  };
  return {
    notice_type: kind.notice_type,
    datetime: lastSeen,
    importance_level: 10,
    camera: camera.id,
    camera_name: camera.name,
    rule: rule?.id,
    object: kind.object,
    recorded: true,
    object_first_seen: firstSeen,
    object_last_seen: lastSeen,
    data,
  };
}

/** Publishes simulated detections at a steady rate. */
export class DetectionSimulator {
  private timer: NodeJS.Timeout | null = null;
  private n = 0;

  constructor(
    private readonly cameras: () => Camera[],
    private readonly emit: (fields: Record<string, unknown>) => void,
  ) {}

  start(intervalMs: number): void {
    this.stop();
    if (intervalMs > 0) this.timer = setInterval(() => this.once(), intervalMs);
  }

  once(): void {
    const notice = detectionNotice(this.n++, this.cameras(), new Date());
    if (notice) this.emit(notice);
  }

  stop(): void {
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
  }
}
