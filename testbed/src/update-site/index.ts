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
  /** Spread each package download over about this many seconds, so its progress can be watched. */
  downloadSeconds?: number;
  /** A portable zip made by the build, offered as the "newer" package instead of one made here. */
  portableZip?: string;
  /** A Debian package made by the build, offered under "linux-deb" (installations updated by hand). */
  debPackage?: string;
  currentBuild?: number;
  version?: string;
  scenario?: UpdateScenario;
  /**
   * Platform keys the manifest lists the package under ("linux-flatpak" gets a ".flatpak" name, same bytes;
   * "linux-deb", listed by default when `debPackage` is given, offers the Debian package).
   */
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

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const sha256 = (data: Buffer) => createHash('sha256').update(data).digest('hex');

// The scenario's flaw applied to a package made elsewhere (the Debian package, a built zip).
async function servedAsIs(scenario: UpdateScenario, file: string): Promise<Package> {
  const whole = await readFile(file);
  const bytes = scenario === 'broken-archive' ? whole.subarray(0, 512) : whole;
  return withDigest(scenario, bytes);
}

function withDigest(scenario: UpdateScenario, bytes: Buffer): Package {
  return {
    bytes,
    sha256:
      scenario === 'bad-digest' ? sha256(Buffer.concat([bytes, Buffer.from('x')])) : sha256(bytes),
  };
}

async function buildPackage(
  scenario: UpdateScenario,
  executable: string,
  portableZip: string | undefined,
): Promise<Package> {
  if (portableZip && scenario === 'newer') return servedAsIs(scenario, portableZip);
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
  return withDigest(scenario, bytes);
}

/** The update site: a manifest and a zip package made from the current build. */
export async function startUpdateSite(options: UpdateSiteOptions): Promise<UpdateSite> {
  let scenario: UpdateScenario = options.scenario ?? 'current';
  const currentBuild = options.currentBuild ?? 220;
  const platforms = options.platforms ?? [
    'linux',
    'linux-flatpak',
    'windows',
    ...(options.debPackage ? ['linux-deb'] : []),
  ];
  const packages = new Map<string, Promise<Package>>();
  const packageFor = (which: UpdateScenario, kind: 'zip' | 'flatpak' | 'deb') => {
    const key = `${which}/${kind === 'deb' ? 'deb' : 'zip'}`;
    let pending = packages.get(key);
    if (!pending) {
      pending =
        kind === 'deb'
          ? options.debPackage
            ? servedAsIs(which, options.debPackage)
            : Promise.reject(new Error('no Debian package to serve'))
          : buildPackage(which, options.executable, options.portableZip);
      packages.set(key, pending);
    }
    return pending;
  };
  const extensionOf = (platform: string) =>
    platform === 'linux-flatpak' ? 'flatpak' : platform === 'linux-deb' ? 'deb' : 'zip';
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
        const entry = async (platform: string) => {
          const extension = extensionOf(platform);
          const pkg = await packageFor(scenario, extension);
          return {
            url: `${base}/packages/${scenario}/sentrova-desktop-${build}.${extension}`,
            sha256: pkg.sha256,
            build,
          };
        };
        const entries = await Promise.all(platforms.map(async (p) => [p, await entry(p)]));
        return sendJson(res, 200, {
          version: `${Math.floor(build / 100)}.${build % 100}.0`,
          build,
          notes:
            scenario === 'current'
              ? 'You are up to date.'
              : `Build ${build}: fixes and improvements.`,
          platforms: Object.fromEntries(entries),
        });
      }
      const match = /^\/packages\/([a-z-]+)\/[^/]+\.(zip|flatpak|deb)$/.exec(path);
      if (match && req.method === 'GET' && UPDATE_SCENARIOS.includes(match[1] as UpdateScenario)) {
        const kind = match[2] as 'zip' | 'flatpak' | 'deb';
        const pkg = await packageFor(match[1] as UpdateScenario, kind);
        downloads++;
        res.writeHead(200, {
          'Content-Type':
            kind === 'deb' ? 'application/vnd.debian.binary-package' : 'application/zip',
          'Content-Length': pkg.bytes.length,
        });
        const pieces = options.downloadSeconds ? 40 : 1;
        const step = Math.ceil(pkg.bytes.length / pieces);
        for (let at = 0; at < pkg.bytes.length; at += step) {
          if (at > 0) await sleep(((options.downloadSeconds ?? 0) * 1000) / pieces);
          if (res.destroyed) return;
          res.write(pkg.bytes.subarray(at, at + step));
        }
        res.end();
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
