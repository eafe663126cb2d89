import { info, urlForLog, warn } from '../core/log';
import { callNative, hasNative, readBodySlot } from '../core/native';
import { fromUtf8, parseJsonOrText } from './bytes';
import type { CloudTokens } from './cloudTokens';
import type { EnvConfig } from './env';

export interface CloudRequest {
  method: string;
  url: string;
  data?: unknown;
  headers?: Record<string, string>;
}

export interface CloudResponse<T = unknown> {
  data: T;
  status: number;
  headers: Record<string, string>;
}

export class CloudApiError extends Error {
  constructor(
    readonly response: { status: number; data: unknown },
    readonly config: CloudRequest,
  ) {
    super(`Request failed with status code ${response.status}`);
    this.name = 'CloudApiError';
  }
}

export type Refresher = () => Promise<'ok' | 'no-token' | 'rejected' | 'failed'>;

export interface CloudApiOptions {
  config: () => EnvConfig;
  tokens: CloudTokens;
  // The account's tokens are gone or refused: whoever shows screens decides what follows.
  onSessionLost: () => void;
}

export class CloudApi {
  defaults = { headers: { common: {} as Record<string, string> } };
  // Set by the session; kept as a hook so the client does not import it.
  refresher: Refresher = async () => 'failed';

  constructor(private readonly opts: CloudApiOptions) {}

  private async once(
    req: CloudRequest,
  ): Promise<{ status: number; body: string; url: string; token: string | null }> {
    if (!hasNative('ApiRequest')) {
      throw new Error(
        'HTTP requests need the desktop bindings (App.ApiRequest); there is no browser fallback.',
      );
    }
    const url = `${this.opts.config().URL.replace(/\/+$/, '')}/${req.url.replace(/^\/+/, '')}`;
    const headers: Record<string, string> = { ...this.defaults.headers.common, ...req.headers };
    const token = await this.opts.tokens.read('accessToken');
    if (token) {
      for (const k of Object.keys(headers))
        if (k.toLowerCase() === 'authorization') delete headers[k];
      headers.Authorization = `Bearer ${token}`;
    }
    let body = '';
    if (req.data !== undefined && req.data !== null) {
      if (typeof req.data === 'string') body = req.data;
      else {
        body = JSON.stringify(req.data);
        if (!Object.keys(headers).some((k) => k.toLowerCase() === 'content-type')) {
          headers['Content-Type'] = 'application/json';
        }
      }
    }
    const method = req.method.toUpperCase();
    const started = Date.now();
    const res = await callNative('ApiRequest', method, url, headers, body);
    info({
      'cloud API': `${method} ${urlForLog(url)} → ${res.status} (${Date.now() - started} ms)`,
    });
    const text = res.bodySlot ? fromUtf8(await readBodySlot(res.bodySlot)) : res.body;
    return { status: res.status, body: text, url, token };
  }

  async request<T = unknown>(req: CloudRequest): Promise<CloudResponse<T>> {
    let res = await this.once(req);
    if (res.status === 401 || res.status === 403) {
      const refreshToken = await this.opts.tokens.read('refreshToken');
      if (!refreshToken) {
        this.opts.onSessionLost();
        throw this.error(res, req);
      }
      const current = await this.opts.tokens.read('accessToken');
      // Somebody else already renewed the tokens while this request was out.
      const renewedMeanwhile = current !== null && current !== res.token;
      if (!renewedMeanwhile) {
        const outcome = await this.refresher();
        if (outcome !== 'ok') {
          warn({ 'refresh failed': outcome });
          if (outcome === 'rejected' || outcome === 'no-token') this.opts.onSessionLost();
          throw this.error(res, req);
        }
        info('api: token refreshed, retrying request');
      }
      res = await this.once(req);
    }
    if (res.status < 200 || res.status >= 300) {
      warn({
        'API non-2xx': {
          status: res.status,
          url: urlForLog(res.url),
          body: res.body.slice(0, 500),
        },
      });
      throw this.error(res, req);
    }
    return { data: parseJsonOrText(res.body) as T, status: res.status, headers: {} };
  }

  private error(
    res: { status: number; body: string; url: string },
    req: CloudRequest,
  ): CloudApiError {
    return new CloudApiError(
      { status: res.status, data: parseJsonOrText(res.body) },
      { ...req, url: res.url },
    );
  }

  get<T = unknown>(path: string, options: { headers?: Record<string, string> } = {}) {
    return this.request<T>({ method: 'GET', url: path, headers: options.headers });
  }
  post<T = unknown>(
    path: string,
    data?: unknown,
    options: { headers?: Record<string, string> } = {},
  ) {
    return this.request<T>({ method: 'POST', url: path, data, headers: options.headers });
  }
  put<T = unknown>(
    path: string,
    data?: unknown,
    options: { headers?: Record<string, string> } = {},
  ) {
    return this.request<T>({ method: 'PUT', url: path, data, headers: options.headers });
  }
  delete<T = unknown>(path: string, options: { headers?: Record<string, string> } = {}) {
    return this.request<T>({ method: 'DELETE', url: path, headers: options.headers });
  }
}
