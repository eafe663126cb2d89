import { detail, type ApiRequest, type ApiResponse, type Principal, type Route } from './types.js';

interface CompiledRoute extends Route {
  regex: RegExp;
  names: string[];
}

export type Authenticator = (req: ApiRequest) => Promise<Principal | 'invalid' | null>;

function compile(route: Route): CompiledRoute {
  const names: string[] = [];
  const source = route.path
    .split('/')
    .map((segment) => {
      if (segment.startsWith(':')) {
        names.push(segment.slice(1));
        return '([^/]+)';
      }
      return segment.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    })
    .join('/');
  return { ...route, regex: new RegExp(`^${source}$`), names };
}

/**
 * One dispatcher for both roads. Each area of the appliance contributes its own route table, so a new
 * screen adds its endpoints in one file.
 */
export class Router {
  private readonly routes: CompiledRoute[] = [];

  constructor(private readonly authenticate: Authenticator) {}

  add(table: Route[]): void {
    for (const route of table) this.routes.push(compile(route));
  }

  async dispatch(req: ApiRequest): Promise<ApiResponse> {
    const matching = this.routes
      .map((route) => ({ route, match: route.regex.exec(req.path) }))
      .filter((m): m is { route: CompiledRoute; match: RegExpExecArray } => m.match !== null);
    if (matching.length === 0) return detail(404, 'Not found.');
    const hit =
      matching.find((m) => m.route.method === req.method) ??
      (req.method === 'HEAD' ? matching.find((m) => m.route.method === 'GET') : undefined);
    if (!hit) {
      const allowed = [...new Set(matching.map((m) => m.route.method))].join(', ');
      return {
        ...detail(405, `Method "${req.method}" not allowed.`),
        headers: { 'content-type': 'application/json', allow: allowed },
      };
    }
    const params: Record<string, string> = {};
    hit.route.names.forEach((name, i) => {
      params[name] = decodeURIComponent(hit.match[i + 1] ?? '');
    });
    const principal = await this.authenticate(req);
    if (!hit.route.public) {
      if (principal === 'invalid') {
        return {
          ...detail(401, 'Given token not valid for any token type'),
          headers: { 'content-type': 'application/json', 'www-authenticate': 'Bearer realm="api"' },
        };
      }
      if (principal === null) return detail(401, 'Authentication credentials were not provided.');
    }
    try {
      const response = await hit.route.handler({
        req,
        params,
        principal: principal === 'invalid' ? null : principal,
      });
      if (req.method === 'HEAD') return { ...response, body: Buffer.alloc(0) };
      return response;
    } catch (err) {
      return detail(500, `Internal error: ${(err as Error).message}`);
    }
  }
}
