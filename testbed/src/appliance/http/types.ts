/** A request as every road delivers it to the route tables: the LAN HTTP server and the data channel. */
export interface ApiRequest {
  method: string;
  path: string;
  query: URLSearchParams;
  /** Header names in lower case. */
  headers: Record<string, string>;
  body: Buffer;
  /** "lan" for the HTTP server, "cloud" for requests that arrived over an authorised peer connection. */
  road: 'lan' | 'cloud';
  /** Scheme and host the caller used, for absolute links such as `next`. */
  origin: string;
}

export interface ApiResponse {
  status: number;
  headers: Record<string, string>;
  body: Buffer;
}

export interface Principal {
  username: string;
  /** The account the cloud vouched for (data channel) rather than a LAN token holder. */
  viaCloud: boolean;
}

export interface RouteContext {
  req: ApiRequest;
  params: Record<string, string>;
  principal: Principal | null;
}

export type RouteHandler = (ctx: RouteContext) => ApiResponse | Promise<ApiResponse>;

export interface Route {
  method: string;
  /** Path pattern; ":name" matches one segment. */
  path: string;
  /** Routes are authenticated unless marked public. */
  public?: boolean;
  handler: RouteHandler;
}

export function json(
  status: number,
  value: unknown,
  headers: Record<string, string> = {},
): ApiResponse {
  return {
    status,
    headers: { 'content-type': 'application/json', ...headers },
    body: Buffer.from(JSON.stringify(value)),
  };
}

export function detail(status: number, text: string): ApiResponse {
  return json(status, { detail: text });
}

export function readJson(req: ApiRequest): Record<string, unknown> | null {
  if (req.body.length === 0) return {};
  try {
    const value: unknown = JSON.parse(req.body.toString('utf8'));
    return value !== null && typeof value === 'object' && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}
