import type { ApplianceContext } from '../context.js';
import { json, readJson, type Route } from '../http/types.js';

const message = (status: number, text: string) => json(status, { message: text, detail: text });

export function webrtcRoutes(ctx: ApplianceContext): Route[] {
  return [
    {
      method: 'POST',
      path: '/api/webrtc/live-view/',
      handler: async ({ req }) => {
        const body = readJson(req);
        if (!body) return message(400, 'JSON object expected');
        const camera = ctx.cameraById(Number(body['camera_id']));
        const sessionId = body['session_id'];
        const offer = body['offer'] as { type?: unknown; sdp?: unknown } | undefined;
        if (!camera) return message(404, 'Camera not found');
        if (typeof sessionId !== 'string' || sessionId === '')
          return message(400, 'session_id is required');
        if (!offer || offer.type !== 'offer' || typeof offer.sdp !== 'string')
          return message(400, 'offer is required');
        const substream = body['stream_type'] === 'substream';
        // The appliance pulls only the camera's own streams, never an address chosen by the caller.
        const expected = substream ? camera.substream_url_auth : camera.stream_url_auth;
        if (body['rtspURL'] !== expected)
          return message(400, 'rtspURL does not belong to this camera');
        if (!camera.online) return message(409, 'Camera is offline');
        try {
          const answer = await ctx.liveView.open({
            sessionId,
            cameraId: camera.id,
            cameraName: camera.name,
            substream,
            offerSdp: offer.sdp,
          });
          return json(200, { answer, session_id: sessionId });
        } catch (err) {
          return message(400, `Could not answer the offer: ${(err as Error).message}`);
        }
      },
    },
    {
      method: 'POST',
      path: '/api/webrtc/add-candidate/',
      handler: async ({ req }) => {
        const body = readJson(req);
        const sessionId = body?.['session_id'];
        const init = body?.['candidate_init'];
        if (typeof sessionId !== 'string' || !init || typeof init !== 'object')
          return message(400, 'session_id and candidate_init are required');
        const ok = await ctx.liveView.addCandidate(sessionId, init as { candidate?: string });
        return ok ? json(200, { status: 'ok' }) : message(404, 'Unknown session');
      },
    },
    {
      method: 'GET',
      path: '/api/webrtc/get-candidates/:sessionId/',
      handler: ({ params }) => {
        const items = ctx.liveView.candidates(params['sessionId'] ?? '');
        return items ? json(200, { items }) : message(404, 'Unknown session');
      },
    },
  ];
}
