import type { ApplianceContext } from '../context.js';
import { detail, json, readJson, type Route } from '../http/types.js';
import { lacks } from './maintenance.js';

const modes = ['linked', 'keep_snapshots', 'independent'];

export function storageRoutes(ctx: ApplianceContext): Route[] {
  const m = ctx.maintenance;
  const share = () => {
    const volume = m.volume();
    const capacity = volume?.size ?? 0;
    const used = volume?.used ?? 0;
    const video = Math.round(used * 0.9);
    const snaps = used - video;
    const pct = (n: number) => (capacity ? Math.round((n / capacity) * 1000) / 10 : 0);
    const internal = (used_bytes: number) => ({
      path: '/data',
      used_bytes,
      size_bytes: m.internal.size,
      used_percent:
        Math.round(((m.internal.videoUsed + m.internal.snapshotsUsed) / m.internal.size) * 1000) /
        10,
    });
    return {
      internal: {
        video: internal(m.internal.videoUsed + m.internal.snapshotsUsed),
        snapshots: internal(m.internal.videoUsed + m.internal.snapshotsUsed),
      },
      usage: volume
        ? {
            capacity_bytes: capacity,
            video_bytes: video,
            snapshots_bytes: snaps,
            video_percent: pct(video),
            snapshots_percent: pct(snaps),
          }
        : null,
      video_percent: m.share.video_percent,
      snapshots_percent: 100 - m.share.video_percent,
      min_percent: 10,
      max_percent: 90,
      cleanup_mode: m.share.cleanup_mode,
      cleanup_modes: modes,
    };
  };
  return [
    {
      method: 'GET',
      path: '/api/kvtool/system/storage/disks',
      handler: () =>
        m.externalSupport
          ? json(200, { volume: m.volume(), disks: m.diskView() })
          : detail(404, 'Not found'),
    },
    { method: 'GET', path: '/api/kvtool/system/storage/share', handler: () => json(200, share()) },
    {
      method: 'POST',
      path: '/api/kvtool/system/storage/share',
      handler: (route) => {
        const refused = lacks(ctx, route, 'archive_actions');
        if (refused) return refused;
        const body = readJson(route.req) ?? {};
        const v = body['video_percent'];
        if (v !== undefined && (typeof v !== 'number' || v < 10 || v > 90))
          return json(400, { video_percent: ['Must be between 10 and 90.'] });
        const mode = body['cleanup_mode'];
        if (mode !== undefined && !modes.includes(String(mode)))
          return json(400, { cleanup_mode: ['Unknown mode.'] });
        if (typeof v === 'number') m.share.video_percent = Math.round(v);
        if (typeof mode === 'string') m.share.cleanup_mode = mode;
        return json(200, share());
      },
    },
    {
      method: 'POST',
      path: '/api/kvtool/system/storage/disk/format',
      handler: (route) => {
        const refused = lacks(ctx, route, 'archive_actions');
        if (refused) return refused;
        const name = readJson(route.req)?.['name'];
        return typeof name === 'string' && m.format(name)
          ? json(200, { status: 'formatting' })
          : json(400, { name: ['This disk cannot be formatted now.'] });
      },
    },
    {
      method: 'GET',
      path: '/api/system/mount_all_drives/',
      handler: () =>
        json(200, {
          task_id: m.tasks.start({
            name: 'system.tasks.mount_all_drives',
            durationMs: 2000,
            finish: () => structuredClone(m.drives),
          }).id,
        }),
    },
    {
      method: 'POST',
      path: '/api/system/copy_archive/',
      handler: (route) => {
        const refused = lacks(ctx, route, 'archive_actions');
        if (refused) return refused;
        const point = readJson(route.req)?.['mount_point'];
        if (typeof point !== 'string' || !m.drives[point])
          return json(400, { error: 'No such drive' });
        const total = 120;
        const task = m.tasks.start({
          name: 'system.tasks.copy_archive_task',
          durationMs: m.copyMs,
          progress: (f) => ({ task: 'Copying video', current: Math.round(f * total), total }),
          finish: () => ({ success: true }),
        });
        return json(200, { task_id: task.id });
      },
    },
    {
      method: 'POST',
      path: '/api/system/clear_archive/',
      handler: (route) => {
        const refused = lacks(ctx, route, 'archive_actions');
        if (refused) return refused;
        m.clearArchive();
        return json(200, { status: 'cleared' });
      },
    },
    {
      method: 'GET',
      path: '/api/system/cleaner/',
      handler: () => json(200, { retention_limit_days: m.retentionDays }),
    },
    {
      method: 'POST',
      path: '/api/system/cleaner/',
      handler: (route) => {
        const v = readJson(route.req)?.['retention_limit_days'];
        if (v !== null && (typeof v !== 'number' || !Number.isInteger(v) || v < 0))
          return json(400, { retention_limit_days: ['A whole number of days, 0 or more.'] });
        m.retentionDays = v;
        return json(200, { retention_limit_days: v });
      },
    },
  ];
}
