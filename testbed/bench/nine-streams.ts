/*
 * Nine live cameras from one simulated appliance for a while (60 s unless given in seconds as the first
 * argument). The appliance runs in a child process so its CPU use is measured apart from the viewers'.
 * Prints the frame rate of every stream, the CPU use of the simulator and its encoders, and the time from
 * offer to first frame on the LAN road and on the cloud road.
 *
 *   npx tsx bench/nine-streams.ts [seconds]
 */
import { spawn } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { startAppliance } from '../src/appliance/index.js';
import { cpuSeconds, percentOfCore } from '../src/appliance/tools/cpu.js';
import { TinyRelay } from '../src/appliance/tools/tiny-relay.js';
import { TestViewer } from '../src/appliance/tools/viewer.js';
import { candidatesOf } from '../src/appliance/webrtc/sdp.js';

const TARGET_FPS = 15;

interface Served {
  restUrl: string;
  uuid: string;
}

async function serve(socketBase: string): Promise<void> {
  const app = await startAppliance({
    port: 0,
    cloud: { socketBase, secret: 'bench' },
    video: { fps: TARGET_FPS },
  });
  await app.appliance.waitCloudConnected();
  process.stdout.write(
    `${JSON.stringify({ restUrl: app.restUrl ?? '', uuid: app.uuid } satisfies Served)}\n`,
  );
  process.stdin.resume();
  process.stdin.on('end', () => void app.stop().then(() => process.exit(0)));
}

function childrenOf(pid: number): number[] {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8')
      .trim()
      .split(/\s+/)
      .filter(Boolean)
      .map(Number);
  } catch {
    return [];
  }
}

async function main(): Promise<void> {
  const seconds = Number(process.argv[2] ?? 60) || 60;
  const relay = new TinyRelay();
  await relay.ready();
  const child = spawn(
    process.execPath,
    ['--import', 'tsx', fileURLToPath(import.meta.url), '--serve', relay.base],
    {
      stdio: ['pipe', 'pipe', 'inherit'],
    },
  );
  const served = await new Promise<Served>((resolve) => {
    createInterface({ input: child.stdout! }).once('line', (line) =>
      resolve(JSON.parse(line) as Served),
    );
  });
  const post = async (path: string, body: unknown, token: string) => {
    const res = await fetch(`${served.restUrl}${path}`, {
      method: 'POST',
      headers: {
        'content-type': 'application/json',
        ...(token ? { authorization: `Bearer ${token}` } : {}),
      },
      body: JSON.stringify(body),
    });
    return (await res.json()) as Record<string, unknown>;
  };
  const { access } = (await post(
    '/api/token/',
    { username: 'admin', password: 'admin-demo' },
    '',
  )) as { access: string };
  const cameras = (await (
    await fetch(`${served.restUrl}/api/camera/`, { headers: { authorization: `Bearer ${access}` } })
  ).json()) as {
    id: number;
    stream_url_auth: string;
  }[];

  const cloudRoad = async (camera: (typeof cameras)[number]) => {
    const viewer = new TestViewer(['127.0.0.1']);
    const t0 = performance.now();
    const answer = await relay.request({
      type: 'offer',
      sdp: await viewer.offer(),
      session_id: randomUUID(),
      device_uuid: served.uuid,
      track_action: { action: 'add', rtsp_url: camera.stream_url_auth, camera_id: camera.id },
    });
    await viewer.answer(String(answer['sdp']));
    await viewer.waitFrames(1);
    return { viewer, firstFrameMs: performance.now() - t0 };
  };
  const lanRoad = async (camera: (typeof cameras)[number]) => {
    const viewer = new TestViewer(['127.0.0.1']);
    const t0 = performance.now();
    const sessionId = randomUUID();
    const offer = await viewer.offer();
    const r = await post(
      '/api/webrtc/live-view/',
      {
        rtspURL: camera.stream_url_auth,
        camera_id: camera.id,
        session_id: sessionId,
        offer: { type: 'offer', sdp: offer },
      },
      access,
    );
    await viewer.answer((r['answer'] as { sdp: string }).sdp);
    for (const c of candidatesOf(offer))
      await post(
        '/api/webrtc/add-candidate/',
        { session_id: sessionId, candidate_init: c },
        access,
      );
    await viewer.waitFrames(1);
    return { viewer, firstFrameMs: performance.now() - t0 };
  };

  const cloudCold = await cloudRoad(cameras[0]!);
  await cloudCold.viewer.close();
  const lan = await Promise.all(cameras.map((camera) => lanRoad(camera)));
  const lanWarm = await lanRoad(cameras[1]!);
  await lanWarm.viewer.close();
  const cloudWarm = await cloudRoad(cameras[2]!);
  await cloudWarm.viewer.close();

  const encoders = childrenOf(child.pid!);
  const before = lan.map((s) => s.viewer.counter.frames);
  const cpu0 = {
    sim: cpuSeconds(child.pid!),
    enc: encoders.reduce((s, p) => s + cpuSeconds(p), 0),
    t: performance.now(),
  };
  console.log(`running nine streams for ${seconds} s …`);
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const wall = (performance.now() - cpu0.t) / 1000;
  const sim = percentOfCore(cpu0.sim, cpuSeconds(child.pid!), wall);
  const enc = percentOfCore(
    cpu0.enc,
    encoders.reduce((s, p) => s + cpuSeconds(p), 0),
    wall,
  );
  const fps = lan.map((s, i) => (s.viewer.counter.frames - before[i]!) / wall);

  console.log(
    `frame rate per stream (target ${TARGET_FPS}): ${fps.map((f) => f.toFixed(1)).join(' ')}`,
  );
  console.log(`lowest frame rate / target: ${(Math.min(...fps) / TARGET_FPS).toFixed(2)}`);
  console.log(
    `CPU, % of one core: simulator ${sim.toFixed(0)}, its ${encoders.length} encoders ${enc.toFixed(0)}, together ${(sim + enc).toFixed(0)}`,
  );
  console.log(
    `offer to first frame, LAN road: ${lanWarm.firstFrameMs.toFixed(0)} ms with the camera already encoding; median ${median(lan.map((s) => s.firstFrameMs)).toFixed(0)} ms for nine at once with their encoders starting`,
  );
  console.log(
    `offer to first frame, cloud road: ${cloudWarm.firstFrameMs.toFixed(0)} ms with the camera already encoding; ${cloudCold.firstFrameMs.toFixed(0)} ms with its encoder starting`,
  );

  await Promise.all(lan.map((s) => s.viewer.close()));
  child.stdin!.end();
  await new Promise((r) => child.once('exit', r));
  relay.close();
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? 0;
}

if (process.argv[2] === '--serve') await serve(process.argv[3]!);
else await main();
