import { createHash } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { basename } from 'node:path';
import { closeServer, listen, LOOPBACK, sendJson } from '../cloud/http-util.ts';
import { makeZip } from './zip.ts';

/**
 * What the site offers:
 * - "current": the running build, nothing to install;
 * - "newer": a later build whose package holds the executable;
 * - "bad-digest": a later build whose manifest digest does not match the package;
 * - "broken-archive": a later build whose package is not a readable zip (digest matches the broken bytes);
 * - "escaping-entry": a later build whose zip holds an entry leading out of the extraction folder;
 * - "no-executable": a later build whose zip holds no executable at its top level;
 * - "manifest-error": the manifest answers 500.
 */
export type UpdateScenario =
  | 'current'
  | 'newer'
  | 'bad-digest'
  | 'broken-archive'
  | 'escaping-entry'
  | 'no-executable'
  | 'manifest-error';

export const UPDATE_SCENARIOS: readonly UpdateScenario[] = [
  'current',
  'newer',
  'bad-digest',
  'broken-archive',
  'escaping-entry',
  'no-executable',
  'manifest-error',
];

export interface UpdateSiteOptions {
  port?: number;
  /** The executable to package (the current build). */
  executable: string;
  currentBuild?: number;
  version?: string;
  scenario?: UpdateScenario;
  /** Platform keys the manifest lists the package under ("linux-flatpak" gets a ".flatpak" name, same bytes). */
  platforms?: string[];
}

export interface UpdateSite {
  manifestUrl: string;
  setScenario(scenario: UpdateScenario): void;
  /** Number of package downloads served so far. */
  downloads(): number;
  stop(): Promise<void>;
}

interface Package {
  bytes: Buffer;
  sha256: string;
}

const sha256 = (data: Buffer) => createHash('sha256').update(data).digest('hex');

async function buildPackage(scenario: UpdateScenario, executable: string): Promise<Package> {
  const exe = await readFile(executable);
  const name = basename(executable);
  let bytes: Buffer;
  switch (scenario) {
    case 'broken-archive':
      bytes = makeZip([{ name, data: exe, mode: 0o755 }]).subarray(0, 512);
      break;
    case 'escaping-entry':
      bytes = makeZip([
        { name: `../${name}`, data: exe, mode: 0o755 },
        { name, data: exe, mode: 0o755 },
      ]);
      break;
    case 'no-executable':
      bytes = makeZip([{ name: `bin/${name}`, data: exe, mode: 0o755 }]);
      break;
    default:
      bytes = makeZip([{ name, data: exe, mode: 0o755 }]);
  }
  const digest = sha256(bytes);
  return {
    bytes,
    sha256: scenario === 'bad-digest' ? sha256(Buffer.concat([bytes, Buffer.from('x')])) : digest,
  };
}

/** The update site: a manifest and a zip package made from the current build. */
export async function startUpdateSite(options: UpdateSiteOptions): Promise<UpdateSite> {
  let scenario: UpdateScenario = options.scenario ?? 'current';
  const currentBuild = options.currentBuild ?? 220;
  const platforms = options.platforms ?? ['linux', 'linux-flatpak', 'windows'];
  const packages = new Map<UpdateScenario, Promise<Package>>();
  const packageFor = (which: UpdateScenario) => {
    let pending = packages.get(which);
    if (!pending) {
      pending = buildPackage(which, options.executable);
      packages.set(which, pending);
    }
    return pending;
  };
  let downloads = 0;
  const server = createServer();
  const port = await listen(server, options.port ?? 0);
  const base = `http://${LOOPBACK}:${port}`;

  server.on('request', (req, res) => {
    const path = (req.url ?? '/').split('?')[0]!;
    const respond = async () => {
      if (path === '/manifest.json' && req.method === 'GET') {
        if (scenario === 'manifest-error')
          return sendJson(res, 500, { error: 'manifest unavailable' });
        const build = scenario === 'current' ? currentBuild : currentBuild + 1;
        const pkg = await packageFor(scenario);
        const entry = (extension: string) => ({
          url: `${base}/packages/${scenario}/sentrova-desktop-${build}.${extension}`,
          sha256: pkg.sha256,
          build,
        });
        return sendJson(res, 200, {
          version: `${Math.floor(build / 100)}.${build % 100}.0`,
          build,
          notes:
            scenario === 'current'
              ? 'You are up to date.'
              : `Build ${build}: fixes and improvements.`,
          platforms: Object.fromEntries(
            platforms.map((p) => [p, entry(p === 'linux-flatpak' ? 'flatpak' : 'zip')]),
          ),
        });
      }
      const match = /^\/packages\/([a-z-]+)\/[^/]+\.(zip|flatpak)$/.exec(path);
      if (match && req.method === 'GET' && UPDATE_SCENARIOS.includes(match[1] as UpdateScenario)) {
        const pkg = await packageFor(match[1] as UpdateScenario);
        downloads++;
        res.writeHead(200, {
          'Content-Type': 'application/zip',
          'Content-Length': pkg.bytes.length,
        });
        res.end(pkg.bytes);
        return;
      }
      sendJson(res, 404, { error: 'not found' });
    };
    respond().catch((error: unknown) => {
      console.error('update site: request failed', error);
      if (!res.headersSent) sendJson(res, 500, { error: 'server error' });
    });
  });

  return {
    manifestUrl: `${base}/manifest.json`,
    setScenario(next) {
      scenario = next;
    },
    downloads: () => downloads,
    stop: () => closeServer(server),
  };
}
