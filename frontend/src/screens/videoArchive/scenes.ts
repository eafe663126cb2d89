import { noticeField, type Notice } from '../../core/stores/feedEntry';
import { readScene } from '../../media/feed/archiveQuery';
import { pagePath, readPage } from '../../media/feed/feedService';
import type { ApiRequest } from '../../media/playback/requestFn';

export const SCENE_PAGE_SIZE = 200;
export const SCENE_PAGES = 10;
const SCENES_TIMEOUT_MS = 20_000;
// Scenes of one class closer than this belong to one stretch of activity.
export const RUN_GAP_MS = 15_000;
// A single scene still needs to be seen and clicked on the strip.
export const RUN_MIN_MS = 2_000;

export interface SceneMark {
  at: Date;
  classIds: number[];
}

export interface Run {
  group: number;
  from: Date;
  to: Date;
}

// Per object class, scene times merged into runs when less than 15 s apart; each run is at
// least 2 s wide.
export function sceneRuns(scenes: readonly SceneMark[]): Run[] {
  const byClass = new Map<number, number[]>();
  for (const s of scenes) {
    const at = s.at.getTime();
    if (!Number.isFinite(at)) continue;
    for (const id of new Set(s.classIds)) byClass.set(id, [...(byClass.get(id) ?? []), at]);
  }
  const runs: Run[] = [];
  for (const [group, times] of byClass) {
    times.sort((a, b) => a - b);
    let from = times[0]!;
    let last = from;
    const close = () =>
      runs.push({ group, from: new Date(from), to: new Date(Math.max(last, from + RUN_MIN_MS)) });
    for (const at of times.slice(1)) {
      if (at - last < RUN_GAP_MS) {
        last = at;
        continue;
      }
      close();
      from = at;
      last = at;
    }
    close();
  }
  return runs.sort((a, b) => a.from.getTime() - b.from.getTime() || a.group - b.group);
}

const timeOf = (v: unknown): number => (typeof v === 'string' ? Date.parse(v) : NaN);

// Notices drawn from the moment the object was first seen until it was last seen.
export function noticeRuns(notices: readonly Notice[], rule: string): Run[] {
  const out: Run[] = [];
  for (const n of notices) {
    const ruleId = noticeField(n, 'rule_id');
    if (rule && String(ruleId ?? '') !== rule) continue;
    const at = timeOf(n.datetime);
    const first = timeOf(noticeField(n, 'object_first_seen'));
    const last = timeOf(noticeField(n, 'object_last_seen'));
    const from = Number.isFinite(first) ? first : at;
    const to = Number.isFinite(last) ? last : at;
    if (!Number.isFinite(from)) continue;
    out.push({
      group: Number(ruleId) || 0,
      from: new Date(from),
      to: new Date(Math.max(Number.isFinite(to) ? to : from, from + RUN_MIN_MS)),
    });
  }
  return out.sort((a, b) => a.from.getTime() - b.from.getTime());
}

// Ticks of a played span: every 15 minutes up to three hours, else every hour.
export function spanTicks(start: Date, end: Date): Date[] {
  const step = end.getTime() - start.getTime() <= 3 * 3600_000 ? 15 * 60_000 : 3600_000;
  const out: Date[] = [];
  for (let t = Math.ceil(start.getTime() / step) * step; t <= end.getTime(); t += step)
    out.push(new Date(t));
  return out;
}

// The scene reports of a camera in a span, 200 a page, at most ten pages.
export async function loadScenes(
  api: ApiRequest,
  cameraId: number | string,
  span: { start: Date; end: Date },
): Promise<SceneMark[]> {
  const q = new URLSearchParams({
    camera_id: String(cameraId),
    time_min: span.start.toISOString(),
    time_max: span.end.toISOString(),
    page_size: String(SCENE_PAGE_SIZE),
  });
  let path: string | null = `/api/report/?${q.toString()}`;
  const out: SceneMark[] = [];
  for (let n = 0; path && n < SCENE_PAGES; n++) {
    const r = await api('GET', path, undefined, {}, SCENES_TIMEOUT_MS);
    if (r.status === 500) break;
    if (r.status < 200 || r.status > 299) throw new Error(`HTTP ${r.status}`);
    const page = readPage(r.data);
    for (const raw of page.notices) {
      const scene = readScene(raw);
      if (scene) out.push({ at: new Date(scene.time), classIds: scene.classes.map((c) => c.id) });
    }
    path = page.next ? pagePath(page.next) : null;
  }
  return out;
}
