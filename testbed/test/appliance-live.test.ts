import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import { startAppliance, type RunningAppliance } from '../src/appliance/index.js';
import { cpuSeconds, percentOfCore } from '../src/appliance/tools/cpu.js';
import { TinyRelay } from '../src/appliance/tools/tiny-relay.js';
import { TestViewer } from '../src/appliance/tools/viewer.js';
import { candidatesOf } from '../src/appliance/webrtc/sdp.js';

/** Browsers refuse an answer whose BUNDLE group names a rejected (port 0) section. */
function assertBrowserAcceptsBundle(sdp: string): void {
  const group = /a=group:BUNDLE (.*)/.exec(sdp)?.[1]?.trim().split(' ') ?? [];
  for (const section of sdp.split(/\r\nm=/).slice(1)) {
    const mid = /a=mid:(\S+)/.exec(section)?.[1];
    if (mid !== undefined && group.includes(mid))
      assert.doesNotMatch(section, /^\S+ 0 /, `section ${mid} rejected inside the bundle`);
  }
}

let app: RunningAppliance;
let relay: TinyRelay;
let token: string;
let cameras: { id: number; stream_url_auth: string; substream_url_auth: string }[];

async function rest(method: string, path: string, body?: unknown) {
  const res = await fetch(`${app.restUrl}${path}`, {
    method,
    headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, json: (await res.json()) as Record<string, unknown> };
}

/** The page's local start: offer, live-view request, answer, candidate exchange both ways. */
async function goLiveOnLan(
  cameraId: number,
  opts: { substream?: boolean } = {},
  audioDirection: 'sendrecv' | 'recvonly' = 'sendrecv',
) {
  const viewer = new TestViewer(['127.0.0.1']);
  try {
    return await startLanViewer(viewer, cameraId, opts, audioDirection);
  } catch (err) {
    // A viewer left open keeps its sockets and timers, and with them this process.
    await viewer.close();
    throw err;
  }
}

async function startLanViewer(
  viewer: TestViewer,
  cameraId: number,
  opts: { substream?: boolean },
  audioDirection: 'sendrecv' | 'recvonly',
) {
  const camera = cameras.find((c) => c.id === cameraId)!;
  // Pages offer audio as well, send-receive or receive-only by engine; the cameras are silent.
  viewer.pc.addTransceiver('audio', { direction: audioDirection });
  const t0 = performance.now();
  const sessionId = randomUUID();
  const offer = await viewer.offer();
  const r = await rest('POST', '/api/webrtc/live-view/', {
    rtspURL: opts.substream ? camera.substream_url_auth : camera.stream_url_auth,
    camera_id: cameraId,
    session_id: sessionId,
    ...(opts.substream ? { stream_type: 'substream' } : {}),
    offer: { type: 'offer', sdp: offer },
  });
  assert.equal(r.status, 200, JSON.stringify(r.json));
  const answer = r.json['answer'] as { type: string; sdp: string };
  assert.equal(answer.type, 'answer');
  assertBrowserAcceptsBundle(answer.sdp);
  await viewer.answer(answer.sdp);
  for (const c of candidatesOf(offer)) {
    const added = await rest('POST', '/api/webrtc/add-candidate/', {
      session_id: sessionId,
      candidate_init: c,
    });
    assert.equal(added.status, 200);
  }
  const polled = await rest('GET', `/api/webrtc/get-candidates/${sessionId}/`);
  assert.equal(polled.status, 200, JSON.stringify(polled.json));
  const items = polled.json['items'] as {
    candidate: string;
    sdpMid: string;
    sdpMLineIndex: number;
  }[];
  assert.ok(items.length > 0);
  for (const item of items) await viewer.pc.addIceCandidate(item).catch(() => undefined);
  return { viewer, t0, sessionId };
}

before(async () => {
  relay = new TinyRelay();
  await relay.ready();
  app = await startAppliance({ port: 0, cloud: { socketBase: relay.base, secret: 's' } });
  const login = await fetch(`${app.restUrl}/api/token/`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ username: 'admin', password: 'admin-demo' }),
  });
  token = ((await login.json()) as { access: string }).access;
  cameras = (await rest('GET', '/api/camera/')).json as unknown as typeof cameras;
  assert.ok(await app.appliance.waitCloudConnected());
});

after(async () => {
  await app.stop();
  relay.close();
});

describe('live video', () => {
  test('LAN live view: the first packets a viewer gets start a keyframe, and frames keep coming', async () => {
    const { viewer, t0 } = await goLiveOnLan(1, {}, 'recvonly');
    try {
      await viewer.waitFrames(1);
      const firstFrameMs = performance.now() - t0;
      await viewer.waitFrames(20);
      assert.equal(viewer.counter.startedOnKeyframe, true);
      assert.ok(viewer.counter.keyframes >= 1);
      console.log(`LAN road: offer to first frame ${firstFrameMs.toFixed(0)} ms`);
    } finally {
      await viewer.close();
    }
  });

  test('LAN live view refuses what is not one of its cameras', async () => {
    const viewer = new TestViewer(['127.0.0.1']);
    const offer = { type: 'offer', sdp: await viewer.offer() };
    await viewer.close();
    const cases = [
      {
        name: 'foreign stream address',
        body: { rtspURL: 'rtsp://10.0.0.9/evil', camera_id: 1, session_id: 'a', offer },
        status: 400,
      },
      {
        name: 'unknown camera',
        body: { rtspURL: cameras[0]!.stream_url_auth, camera_id: 99, session_id: 'b', offer },
        status: 404,
      },
      {
        name: 'no offer',
        body: { rtspURL: cameras[0]!.stream_url_auth, camera_id: 1, session_id: 'c' },
        status: 400,
      },
      {
        name: 'no session',
        body: { rtspURL: cameras[0]!.stream_url_auth, camera_id: 1, offer },
        status: 400,
      },
    ];
    for (const c of cases) {
      const r = await rest('POST', '/api/webrtc/live-view/', c.body);
      assert.equal(r.status, c.status, c.name);
      assert.equal(typeof r.json['message'], 'string', c.name);
      assert.equal(r.json['answer'], undefined, c.name);
    }
    assert.equal((await rest('GET', '/api/webrtc/get-candidates/nope/')).status, 404);
  });

  test('cloud road: a data-channel peer renegotiated with a track action receives the camera', async () => {
    const viewer = new TestViewer(['127.0.0.1'], { video: false, data: true });
    const sessionId = randomUUID();
    try {
      const first = await relay.request({
        type: 'offer',
        sdp: await viewer.offer(),
        session_id: sessionId,
        device_uuid: app.uuid,
      });
      await viewer.answer(String(first['sdp']));
      await viewer.waitChannelOpen();
      viewer.pc.addTransceiver('video', { direction: 'recvonly' });
      viewer.pc.addTransceiver('audio', { direction: 'recvonly' });
      const t0 = performance.now();
      const second = await relay.request({
        type: 'offer',
        sdp: await viewer.offer(),
        session_id: sessionId,
        device_uuid: app.uuid,
        track_action: { action: 'add', rtsp_url: cameras[2]!.stream_url_auth, camera_id: 3 },
      });
      assert.equal(second['type'], 'answer', JSON.stringify(second));
      assertBrowserAcceptsBundle(String(second['sdp']));
      assert.match(String(second['sdp']), /a=rtpmap:\d+ H264\/90000/i);
      await viewer.answer(String(second['sdp']));
      await viewer.waitFrames(1);
      console.log(`cloud road: offer to first frame ${(performance.now() - t0).toFixed(0)} ms`);
      await viewer.waitFrames(20);
      assert.equal(viewer.counter.startedOnKeyframe, true);

      const refused = await relay.request({
        type: 'offer',
        sdp: await viewer.offer(),
        session_id: sessionId,
        device_uuid: app.uuid,
        track_action: { action: 'add', rtsp_url: 'rtsp://elsewhere/stream', camera_id: 3 },
      });
      assert.equal(refused['type'], 'error');
      assert.equal((refused['data'] as Record<string, unknown>)['session_id'], sessionId);
    } finally {
      await viewer.close();
    }
  });

  test('nine live cameras at once for ten seconds', { timeout: 90_000 }, async () => {
    const started = await Promise.allSettled(cameras.map((c) => goLiveOnLan(c.id)));
    const sessions = started.flatMap((r) => (r.status === 'fulfilled' ? [r.value] : []));
    try {
      for (const r of started) if (r.status === 'rejected') throw r.reason;
      await Promise.all(sessions.map((s) => s.viewer.waitFrames(1)));
      const before = sessions.map((s) => s.viewer.counter.frames);
      const encoders = app.appliance.feeds
        .all()
        .map((f) => f.encoderPid)
        .filter((p): p is number => p !== undefined);
      assert.equal(encoders.length, 9, 'one encoder per camera, shared by its viewers');
      const cpu0 = {
        node: process.cpuUsage(),
        ffmpeg: encoders.reduce((s, p) => s + cpuSeconds(p), 0),
        t: performance.now(),
      };
      await new Promise((r) => setTimeout(r, 10_000));
      const wall = (performance.now() - cpu0.t) / 1000;
      const nodeCpu = process.cpuUsage(cpu0.node);
      const ffmpegCpu = encoders.reduce((s, p) => s + cpuSeconds(p), 0);
      const fps = sessions.map((s, i) => (s.viewer.counter.frames - before[i]!) / wall);
      console.log(`nine streams: fps per stream ${fps.map((f) => f.toFixed(1)).join(' ')}`);
      console.log(
        `nine streams: CPU of one core, this process (appliance and viewers) ${percentOfCore(0, (nodeCpu.user + nodeCpu.system) / 1e6, wall).toFixed(0)} %, encoders ${percentOfCore(cpu0.ffmpeg, ffmpegCpu, wall).toFixed(0)} %`,
      );
      for (const [i, s] of sessions.entries()) {
        assert.equal(s.viewer.counter.startedOnKeyframe, true, `camera ${i + 1}`);
        assert.ok(fps[i]! > 0, `camera ${i + 1} kept sending`);
      }
    } finally {
      await Promise.all(sessions.map((s) => s.viewer.close()));
    }
  });
});
