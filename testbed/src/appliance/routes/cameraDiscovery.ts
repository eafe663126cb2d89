import type { ApplianceContext } from '../context.js';
import { detail, json, readJson, type Route } from '../http/types.js';
import { makeCamera } from '../state.js';

/** A camera that answers on the simulated camera network. */
interface SimulatedCamera {
  ip: string;
  manufacturer: string;
  camera_model: string;
  /** Found only when the search asks for the appliance maker's own cameras. */
  own?: boolean;
}

const SUBNET = '10.77.0.';
const HOSTS = Array.from({ length: 8 }, (_, i) => `${SUBNET}${i + 2}`);
const CAMERAS: SimulatedCamera[] = [
  { ip: `${SUBNET}3`, manufacturer: 'Lumen Optics', camera_model: 'LX-200' },
  { ip: `${SUBNET}5`, manufacturer: 'Sentrova', camera_model: 'SC-4', own: true },
  { ip: `${SUBNET}7`, manufacturer: 'Harbor Vision', camera_model: 'HV Dome 2' },
];

interface DiscoveryResult {
  ip: string;
  manufacturer: string;
  camera_model: string;
  error: string;
  updated: string;
  stream_error: string;
}

interface Search {
  in_progress: boolean;
  completed: number;
  hosts_to_scan: string[];
  result: Record<string, DiscoveryResult>;
  error: string;
}

const idle = (): Search => ({
  in_progress: false,
  completed: 0,
  hosts_to_scan: [],
  result: {},
  error: '',
});

const IPV4 = /^(25[0-5]|2[0-4]\d|1?\d?\d)(\.(25[0-5]|2[0-4]\d|1?\d?\d)){3}$/;

/**
 * The appliance's search for cameras on its own network: a simulated subnet of eight hosts, three of
 * them cameras, probed one host every `stepMs`. Cameras found are added to the appliance (or their
 * entry updated when one with that address exists), as a real search does.
 */
export function cameraDiscoveryRoutes(ctx: ApplianceContext, stepMs = 250): Route[] {
  let search = idle();
  let timer: NodeJS.Timeout | null = null;
  const stop = () => {
    if (timer) clearTimeout(timer);
    timer = null;
  };

  const probe = (host: string, password: string, own: boolean) => {
    const camera = CAMERAS.find((c) => c.ip === host && (own || !c.own));
    if (!camera) return;
    const entry: DiscoveryResult = {
      ip: camera.ip,
      manufacturer: camera.manufacturer,
      camera_model: camera.camera_model,
      error: '',
      updated: '0',
      stream_error: '',
    };
    if (!password) {
      entry.error = 'The camera refused the user name or password.';
    } else {
      const existing = ctx.cameras.find((c) => c.stream_url.includes(`//${host}:`));
      if (existing) {
        entry.updated = '1';
      } else {
        const id = Math.max(0, ...ctx.cameras.map((c) => c.id)) + 1;
        const added = makeCamera(
          id,
          `${camera.manufacturer} ${camera.camera_model}`,
          host,
          'found',
        );
        added.added_manually = false;
        ctx.cameras.push(added);
      }
    }
    search.result[host] = entry;
  };

  const step = (password: string, own: boolean) => {
    const host = search.hosts_to_scan[search.completed];
    if (host === undefined) {
      search.in_progress = false;
      timer = null;
      return;
    }
    probe(host, password, own);
    search.completed += 1;
    timer = setTimeout(() => step(password, own), stepMs);
    timer.unref();
  };

  return [
    { method: 'GET', path: '/api/camera/discovery/', handler: () => json(200, search) },
    {
      method: 'POST',
      path: '/api/camera/discovery/',
      handler: ({ req }) => {
        const body = readJson(req);
        if (!body) return detail(400, 'JSON object expected');
        if (search.in_progress) return detail(409, 'A camera search is already running.');
        const username = typeof body['username'] === 'string' ? body['username'] : '';
        const password = typeof body['password'] === 'string' ? body['password'] : '';
        if (!username.trim()) return detail(400, 'Enter the camera user name.');
        const ip = typeof body['ip'] === 'string' ? body['ip'].trim() : '';
        if (ip && !IPV4.test(ip)) return detail(400, `"${ip}" is not an IPv4 address.`);
        stop();
        search = { ...idle(), in_progress: true, hosts_to_scan: ip ? [ip] : [...HOSTS] };
        timer = setTimeout(() => step(password, body['search_sentrova'] === true), stepMs);
        timer.unref();
        return json(202, search);
      },
    },
    {
      method: 'DELETE',
      path: '/api/camera/discovery/',
      handler: () => {
        stop();
        search = idle();
        return { status: 204, headers: {}, body: Buffer.alloc(0) };
      },
    },
  ];
}
