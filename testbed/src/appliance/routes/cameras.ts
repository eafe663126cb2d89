import type { ApplianceContext } from '../context.js';
import { detail, json, type Route, type RouteContext } from '../http/types.js';
import type { Camera } from '../state.js';

function previewVersion(camera: Camera): number {
  const m = /[?&]v=(\d+)/.exec(camera.preview);
  return m ? Number(m[1]) : 1;
}

export function cameraRoutes(ctx: ApplianceContext): Route[] {
  const find = ({ params }: RouteContext): Camera | undefined =>
    ctx.cameraById(Number(params['id']));
  const image = (thumb: boolean) => async (rc: RouteContext) => {
    const camera = find(rc);
    if (!camera) return detail(404, 'Not found.');
    const jpeg = await ctx.stills.image(camera.name, previewVersion(camera), thumb);
    return {
      status: 200,
      headers: { 'content-type': 'image/jpeg', 'cache-control': 'no-cache' },
      body: jpeg,
    };
  };
  return [
    { method: 'GET', path: '/api/camera/', handler: () => json(200, ctx.cameras) },
    {
      method: 'GET',
      path: '/api/camera/:id/',
      handler: (rc) => {
        const camera = find(rc);
        return camera ? json(200, camera) : detail(404, 'Not found.');
      },
    },
    { method: 'GET', path: '/api/camera/:id/preview/', handler: image(false) },
    { method: 'GET', path: '/api/camera/:id/preview/thumb/', handler: image(true) },
    {
      method: 'POST',
      path: '/api/camera/:id/update-preview/',
      handler: (rc) => {
        const camera = find(rc);
        if (!camera) return detail(404, 'Not found.');
        if (!camera.online) return detail(409, 'Camera is offline.');
        const old = previewVersion(camera);
        const next = old + 1;
        camera.preview = `/api/camera/${camera.id}/preview/?v=${next}`;
        camera.preview_clean = `/api/camera/${camera.id}/preview/thumb/?v=${next}`;
        ctx.stills.forget(camera.name, old);
        return json(200, { status: 'ok' });
      },
    },
  ];
}
