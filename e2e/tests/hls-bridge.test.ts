import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import { connect, type AddressInfo, type Socket } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startApp, stopDisplay, type RunningApp } from '../lib/app.ts';

// The page's view of the binding.
interface Lumeno {
  App: Record<string, (...args: unknown[]) => Promise<unknown>>;
  EventsOn(name: string, callback: (payload: unknown) => void): () => void;
}
type Box = typeof globalThis & { lumeno: Lumeno; relayTest: Record<string, unknown> };

after(() => stopDisplay());

// A recording the engine's own media element can play without an HLS player.
function makeClip(dir: string): Buffer {
  const file = join(dir, 'clip.mp4');
  execFileSync('ffmpeg', [
    '-hide_banner',
    '-loglevel',
    'error',
    '-f',
    'lavfi',
    '-i',
    'testsrc=duration=4:size=320x240:rate=25',
    '-c:v',
    'libx264',
    '-preset',
    'ultrafast',
    '-profile:v',
    'baseline',
    '-pix_fmt',
    'yuv420p',
    '-movflags',
    '+faststart',
    file,
  ]);
  return readFileSync(file);
}

describe('the relays in the real window', () => {
  let app: RunningApp;
  let appliance: Server;
  let port = 0;
  let dir = '';
  const seen: { path: string; auth: string }[] = [];

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'relay-e2e-'));
    const clip = makeClip(dir);
    // Stand-in appliance: recordings under /rec/ want the bearer token; /open/ is what the
    // page reaches over its own link in the cloud case (plain XHR here, so CORS is allowed).
    appliance = createServer((req: IncomingMessage, res: ServerResponse) => {
      const path = (req.url ?? '').split('?')[0];
      seen.push({ path, auth: req.headers.authorization ?? '' });
      res.setHeader('Access-Control-Allow-Origin', '*');
      const authorised = path.startsWith('/open/') || req.headers.authorization === 'Bearer tok';
      if (!authorised) {
        res.writeHead(401).end();
      } else if (path.endsWith('/clip.mp4')) {
        res.writeHead(200, { 'Content-Type': 'application/octet-stream' }).end(clip);
      } else {
        res.writeHead(404).end();
      }
    });
    await new Promise<void>((ready) => appliance.listen(0, '127.0.0.1', ready));
    port = (appliance.address() as AddressInfo).port;
    app = await startApp();
  });

  after(async () => {
    await app?.close();
    // The bridge's HTTP engine keeps its connections for reuse; close() alone would wait on them.
    appliance?.closeAllConnections();
    await new Promise((done) => appliance?.close(done));
    rmSync(dir, { recursive: true, force: true });
  });

  // Points a muted <video> at the URL and reports how far it played within the time limit.
  const playFor = (url: string) =>
    app.page.evaluate(async (src: string) => {
      const video = document.createElement('video');
      video.muted = true;
      video.src = src;
      document.body.appendChild(video);
      // No named inner functions: the test runner's transpiler would wrap them in a helper
      // that does not exist in the page.
      const outcome = await new Promise<{ currentTime: number; width: number; error: string }>(
        (resolve) => {
          const timer = setTimeout(
            () =>
              resolve({
                currentTime: video.currentTime,
                width: video.videoWidth,
                error: 'timed out',
              }),
            20000,
          );
          video.addEventListener('timeupdate', () => {
            if (video.currentTime > 1) {
              clearTimeout(timer);
              resolve({ currentTime: video.currentTime, width: video.videoWidth, error: '' });
            }
          });
          video.addEventListener('error', () => {
            clearTimeout(timer);
            resolve({
              currentTime: video.currentTime,
              width: video.videoWidth,
              error: `media error ${video.error?.code ?? 0}`,
            });
          });
          void video.play().catch(() => undefined);
        },
      );
      video.remove();
      return outcome;
    }, url);

  test('a LAN session plays a recording through the bridge with the bearer token added', async () => {
    const url = await app.page.evaluate(async (applianceBase: string) => {
      const { App } = (globalThis as Box).lumeno;
      const base = (await App.HlsBridgeStart()) as string;
      const again = (await App.HlsBridgeStart()) as string;
      if (again !== base) throw new Error(`second start gave ${again}`);
      const sid = (await App.HlsBridgeRegisterLocal(applianceBase, 'tok')) as string;
      return `${base}/hls/${sid}/clip.mp4`;
    }, `http://127.0.0.1:${port}/rec`);
    assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/hls\/[0-9a-f]{32}\/clip\.mp4$/);
    const played = await playFor(url);
    // The app's own log says what the bridge did when the player gives up.
    if (played.error) {
      const native = await app.page.evaluate(() => (globalThis as Box).lumeno.App.GetGoLogs());
      assert.fail(`${played.error}; native log:\n${JSON.stringify(native).slice(-4000)}`);
    }
    assert.ok(played.currentTime > 1, `played ${played.currentTime} s`);
    assert.equal(played.width, 320);
    const fetched = seen.filter((s) => s.path === '/rec/clip.mp4');
    assert.ok(fetched.length > 0);
    assert.ok(fetched.every((s) => s.auth === 'Bearer tok'));
  });

  test('a cloud session plays what the page fetched and delivered', async () => {
    const url = await app.page.evaluate(async (openBase: string) => {
      const box = globalThis as Box;
      const { App } = box.lumeno;
      const asked: string[] = [];
      box.relayTest = { asked };
      box.lumeno.EventsOn('hls:bridge:fetch', (payload) => {
        const { reqId, url } = payload as { reqId: string; url: string };
        asked.push(url);
        const xhr = new XMLHttpRequest();
        xhr.open('GET', url.replace('http://localhost/rec/', openBase));
        xhr.responseType = 'arraybuffer';
        xhr.onload = () => {
          const bytes = new Uint8Array(xhr.response as ArrayBuffer);
          let text = '';
          for (let i = 0; i < bytes.length; i += 0x8000) {
            text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
          }
          void App.HlsBridgeDeliver(reqId, xhr.status, 'video/mp4', btoa(text));
        };
        xhr.onerror = () => void App.HlsBridgeDeliver(reqId, 0, '', '');
        xhr.send();
      });
      const base = (await App.HlsBridgeStart()) as string;
      const sid = (await App.HlsBridgeRegisterCloud('http://localhost/rec')) as string;
      return `${base}/hls/${sid}/clip.mp4`;
    }, `http://127.0.0.1:${port}/open/`);
    const played = await playFor(url);
    // The app's own log says what the bridge did when the player gives up.
    if (played.error) {
      const native = await app.page.evaluate(() => (globalThis as Box).lumeno.App.GetGoLogs());
      assert.fail(`${played.error}; native log:\n${JSON.stringify(native).slice(-4000)}`);
    }
    assert.ok(played.currentTime > 1, `played ${played.currentTime} s`);
    const asked = await app.page.evaluate(() => (globalThis as Box).relayTest.asked as string[]);
    assert.ok(asked.length > 0);
    assert.ok(
      asked.every((u) => u === 'http://localhost/rec/clip.mp4'),
      asked.join(', '),
    );
  });

  test('registration refuses a public address with the exact text', async () => {
    const message = await app.page.evaluate(async () => {
      try {
        await (globalThis as Box).lumeno.App.HlsBridgeRegisterLocal('http://8.8.8.8/rec/', 'tok');
        return 'accepted';
      } catch (e) {
        return (e as Error).message;
      }
    });
    assert.equal(message, 'host "8.8.8.8" is not a LAN address');
  });

  test('the conference tunnel relays bytes both ways and reports the local close', async () => {
    const address = await app.page.evaluate(async () => {
      const box = globalThis as Box;
      const events: { op: string; sid: string; data?: string }[] = [];
      box.relayTest = { events };
      box.lumeno.EventsOn('conf:tunnel', (payload) => {
        const event = payload as { op: string; sid: string; data?: string };
        events.push(event);
        // Echo every chunk back in upper case, in order.
        if (event.op === 'data') {
          void box.lumeno.App.ConferenceTunnelWrite(
            event.sid,
            btoa(atob(event.data!).toUpperCase()),
          );
        }
      });
      return (await box.lumeno.App.ConferenceTunnelListen()) as string;
    });
    assert.match(address, /^127\.0\.0\.1:\d+$/);
    const [host, portText] = address.split(':');
    const socket: Socket = connect(Number(portText), host);
    const echoed = await new Promise<string>((resolve, reject) => {
      let text = '';
      socket.on('data', (chunk) => {
        text += chunk.toString('latin1');
        if (text.length >= 11) resolve(text);
      });
      socket.on('error', reject);
      socket.write('hello there');
    });
    assert.equal(echoed, 'HELLO THERE');
    socket.end();
    const events = await app.page.evaluate(async () => {
      const events = (globalThis as Box).relayTest.events as { op: string; sid: string }[];
      for (let i = 0; i < 100 && !events.some((e) => e.op === 'close'); i++) {
        await new Promise((r) => setTimeout(r, 50));
      }
      return events;
    });
    assert.equal(events[0].op, 'open');
    assert.equal(events.at(-1)?.op, 'close');
    assert.ok(events.every((e) => e.sid === events[0].sid));
    assert.deepEqual(
      events.slice(1, -1).map((e) => e.op),
      events.slice(1, -1).map(() => 'data'),
    );
  });
});
